// The viewer of a book whose author has pages, not a program (Windows): stored in the book as
// its viewer, it asks the shell to open the page named at the end of its own file
// (opener/PageMark.h), which lies beside it, with the reader's default program for that kind of
// file, and ends. When the shell cannot, a message box gives the shell's reason and the path.
//
// Win32 calls only: no C++ runtime, so that every book made this way stays small.
// clang-format off
#include <windows.h>
#include <objbase.h>
#include <shellapi.h>
// clang-format on

#include "opener/PageMark.h"
#include "opener/Verdict.h"

namespace {

constexpr DWORD kPathChars = 32768;
wchar_t self[kPathChars];
wchar_t page[kPathChars];
wchar_t text[kPathChars + 2048];
const wchar_t kTitle[] = L"Opening the book";

// Appends from to text, cut at its end.
void Add(const wchar_t* from) {
    DWORD at = 0;
    while (text[at] != 0) ++at;
    while (*from != 0 && at + 1 < sizeof text / sizeof text[0]) text[at++] = *from++;
    text[at] = 0;
}

// The same for words of the openers (opener/Verdict.h), which are ASCII.
void Add(const char* from) {
    wchar_t wide[256];
    DWORD n = 0;
    while (from[n] != 0 && n + 1 < sizeof wide / sizeof wide[0]) {
        wide[n] = static_cast<wchar_t>(static_cast<unsigned char>(from[n]));
        ++n;
    }
    wide[n] = 0;
    Add(wide);
}

// The box that says why the page was not opened: the reason and the file concerned; with
// whatToDo, the words that tell the reader to open that file some other way.
int Refuse(const wchar_t* reason, const wchar_t* path, bool whatToDo = false) {
    text[0] = 0;
    Add(opener::kNotOpenedText);
    Add(L"\n\n");
    Add(reason);
    Add(L"\n");
    if (whatToDo) {
        Add(opener::kWhatToDoText);
        Add(L"\n");
    }
    Add(path);
    MessageBoxW(nullptr, text, kTitle, MB_OK | MB_ICONSTOP);
    return opener::kToldReader;
}

// The system's text for an error number, in reason (without its line end).
void ReasonOf(DWORD error, wchar_t* reason, DWORD size) {
    DWORD n = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                             error, 0, reason, size, nullptr);
    while (n > 0 && (reason[n - 1] == L'\n' || reason[n - 1] == L'\r' || reason[n - 1] == L' '))
        --n;
    if (n == 0) {
        const wchar_t unknown[] = L"The shell gave no reason.";
        for (; unknown[n] != 0 && n + 1 < size; ++n) reason[n] = unknown[n];
    }
    reason[n] = 0;
}

// The page's stored name from the end of the file at path (the book's code page); its length,
// 0 when there is none.
unsigned long StoredPage(const wchar_t* path, char* name) {
    const HANDLE file = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE,
                                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return 0;
    unsigned char tail[opener::kLongestMark];
    unsigned long length = 0;
    LARGE_INTEGER size;
    DWORD got = 0;
    if (GetFileSizeEx(file, &size)) {
        const DWORD take = size.QuadPart < static_cast<LONGLONG>(opener::kLongestMark)
                               ? static_cast<DWORD>(size.QuadPart)
                               : static_cast<DWORD>(opener::kLongestMark);
        LARGE_INTEGER at;
        at.QuadPart = size.QuadPart - take;
        if (SetFilePointerEx(file, at, nullptr, FILE_BEGIN) &&
            ReadFile(file, tail, take, &got, nullptr) && got == take) {
            const long start = opener::PageNameStart(tail, take, length);
            if (start < 0) length = 0;
            for (unsigned long i = 0; i < length; ++i) name[i] = static_cast<char>(tail[start + i]);
        }
    }
    CloseHandle(file);
    return length;
}

}  // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
    const DWORD n = GetModuleFileNameW(nullptr, self, kPathChars);
    if (n == 0 || n >= kPathChars) {
        return Refuse(L"This program cannot find its own file.", L"");
    }
    char stored[opener::kLongestPage];
    const unsigned long length = StoredPage(self, stored);
    if (length == 0) {
        return Refuse(L"No page to open is recorded in this program:", self);
    }
    if (!opener::StaysBelow(reinterpret_cast<const unsigned char*>(stored), length)) {
        return Refuse(L"The page recorded in this program lies outside the book's folder:", self);
    }
    // The page lies beside this program; its name is in the system's ANSI code page, as the
    // launcher wrote it when it extracted the book.
    DWORD folder = n;
    while (folder > 0 && self[folder - 1] != L'\\') --folder;
    for (DWORD i = 0; i < folder; ++i) page[i] = self[i];
    const int wide = MultiByteToWideChar(CP_ACP, 0, stored, static_cast<int>(length), page + folder,
                                         static_cast<int>(kPathChars - folder - 1));
    if (wide <= 0) {
        return Refuse(L"Its name has no form on this system.", self);
    }
    page[folder + static_cast<DWORD>(wide)] = 0;
    self[folder] = 0;  // now the folder the page is opened from

    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
    const INT_PTR answer = reinterpret_cast<INT_PTR>(
        ShellExecuteW(nullptr, L"open", page, nullptr, self, SW_SHOWNORMAL));
    if (answer > 32) return 0;
    // The shell's own reason, from its answer: an error number below 32, or one of its own.
    DWORD error = static_cast<DWORD>(answer);
    if (answer == SE_ERR_NOASSOC || answer == SE_ERR_ASSOCINCOMPLETE) error = ERROR_NO_ASSOCIATION;
    if (answer == SE_ERR_SHARE) error = ERROR_SHARING_VIOLATION;
    if (answer == SE_ERR_DDETIMEOUT || answer == SE_ERR_DDEFAIL || answer == SE_ERR_DDEBUSY)
        error = ERROR_DDE_FAIL;
    if (answer == SE_ERR_DLLNOTFOUND) error = ERROR_DLL_NOT_FOUND;
    if (answer == 0) error = ERROR_OUTOFMEMORY;
    static wchar_t reason[1024];
    ReasonOf(error, reason, sizeof reason / sizeof reason[0]);
    return Refuse(reason, page, true);
}
