// The launcher of a packaged e-book: loads the start-up window and serves it. Everything else
// happens in the windows' handlers; the extraction run ends the process itself.
//
// Exit status: 0 when the viewer was started, 1 on a failure (a damaged book, a folder or file
// that could not be made or written, a viewer that could not be started), 2 when the reader
// left (Exit, the close box, or the end of input at the password prompt).
#include "ui/Art.h"
#include "launcher/frmTermsOfUse.h"
#include "platform/Error.h"
#include "platform/File.h"
#include "ui/Headless.h"
#include "ui/Ui.h"

namespace {

// A line typed on the terminal is UTF-8, as the window's text is; the password window compares
// it with the stored password in the book's form.
bool ReadPasswordLine(const std::string& Prompt, std::string& Line) {
    return ui::headless::ReadLine(Prompt, true, Line);
}

int RunLauncher() {
    // Extracted files are the reader's own: files 0600, folders 0700 (POSIX).
    platform::SetPrivateCreation(true);
    ui::InitAuto();
    ui::SetAppTitle(launcher::kAppTitle);

    // Lives until the process ends; the run ends it without unload processing.
    auto& windows = *new launcher::LauncherWindows;
    // The artwork only where windows show it: on the terminal its pixels would be decoded and
    // held for nothing.
    if (!ui::headless::ConsoleMode()) {
        platform::ResumeNext(
            [&] { windows.Progress.SetBackgroundPicture(ui::BackgroundPicture()); });
        platform::ResumeNext([&] { windows.TermsOfUse.SetIcon(ui::WindowIcon()); });
    }

    windows.Start();
    if (ui::headless::ConsoleMode())
        windows.TermsOfUse.ServeConsole(ReadPasswordLine);
    else
        ui::RunMessageLoop();
    // Here only when the windows were closed (every other way out ends the process itself).
    return windows.TermsOfUse.ExitStatus();
}

}  // namespace

// Also the entry of the Windows GUI-subsystem build (mingw's start-up calls main).
int main() {
    return RunLauncher();
}
