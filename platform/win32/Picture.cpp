// Win32: pictures through OleLoadPicture, rendered into a 32-bit DIB for their pixels.
//
// This file must contain only Win32 code.
#include "platform/win32/Win32.h"

#include <ole2.h>
#include <olectl.h>

#include <cstring>

#include "platform/Picture.h"

namespace platform {

namespace {

// COM for the duration of one load, when the thread has not set it up already.
class ComScope {
  public:
    ComScope() : hr_(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)) {}
    ~ComScope() {
        if (SUCCEEDED(hr_)) CoUninitialize();
    }
    ComScope(const ComScope&) = delete;
    ComScope& operator=(const ComScope&) = delete;

  private:
    HRESULT hr_;
};

template <class T>
struct Releaser {
    T* p = nullptr;
    ~Releaser() {
        if (p) p->Release();
    }
};

int HimetricToPixels(OLE_XSIZE_HIMETRIC v) {
    return MulDiv(v, 96, 2540);  // 2540 HIMETRIC units per inch, 96 pixels per inch
}

std::unique_ptr<Picture> Render(IPicture* pic) {
    OLE_XSIZE_HIMETRIC hmWidth = 0;
    OLE_YSIZE_HIMETRIC hmHeight = 0;
    if (FAILED(pic->get_Width(&hmWidth)) || FAILED(pic->get_Height(&hmHeight))) return nullptr;
    int width = HimetricToPixels(hmWidth);
    int height = HimetricToPixels(hmHeight);
    SHORT type = PICTYPE_UNINITIALIZED;
    OLE_HANDLE handle = 0;
    if (SUCCEEDED(pic->get_Type(&type)) && type == PICTYPE_BITMAP &&
        SUCCEEDED(pic->get_Handle(&handle))) {
        BITMAP bm{};
        if (GetObjectW(reinterpret_cast<HGDIOBJ>(static_cast<uintptr_t>(handle)), sizeof bm, &bm) ==
            sizeof bm) {
            width = bm.bmWidth;  // a bitmap's own pixel size, exact
            height = bm.bmHeight;
        }
    }
    if (width <= 0 || height <= 0 || width > 32768 || height > 32768) return nullptr;

    BITMAPINFO bi{};
    bi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    bi.bmiHeader.biWidth = width;
    bi.bmiHeader.biHeight = -height;  // top row first
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 32;
    bi.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    HDC dc = CreateCompatibleDC(nullptr);
    if (!dc) return nullptr;
    HBITMAP dib = CreateDIBSection(dc, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (!dib || !bits) {
        DeleteDC(dc);
        return nullptr;
    }
    HGDIOBJ old = SelectObject(dc, dib);
    const size_t bytes = static_cast<size_t>(width) * static_cast<size_t>(height) * 4;
    std::memset(bits, 0xFF, bytes);  // transparent parts of a picture show as white
    const HRESULT hr =
        pic->Render(dc, 0, 0, width, height, 0, hmHeight, hmWidth, -hmHeight, nullptr);
    GdiFlush();
    std::unique_ptr<Picture> out;
    if (SUCCEEDED(hr)) {
        out = std::make_unique<Picture>();
        out->Width = width;
        out->Height = height;
        out->Rgba.resize(bytes);
        const uint8_t* src = static_cast<const uint8_t*>(bits);
        for (size_t i = 0; i < bytes; i += 4) {
            out->Rgba[i] = src[i + 2];
            out->Rgba[i + 1] = src[i + 1];
            out->Rgba[i + 2] = src[i];
            out->Rgba[i + 3] = 255;
        }
    }
    SelectObject(dc, old);
    DeleteObject(dib);
    DeleteDC(dc);
    return out;
}

}  // namespace

// A bitmap whose headers or declared size run past the data: some picture loaders read on
// past the stream and return a picture made of whatever memory follows, so refuse it here.
static bool TruncatedBitmap(const uint8_t* data, size_t size) {
    if (size < 2 || data[0] != 'B' || data[1] != 'M') return false;
    if (size < 14 + 12) return true;  // file header + the smallest info header
    const uint32_t declared =
        data[2] | (data[3] << 8) | (data[4] << 16) | (uint32_t(data[5]) << 24);
    return declared > size;
}

std::unique_ptr<Picture> LoadPicture(const uint8_t* data, size_t size) {
    if (!data || size == 0 || size > 0x7FFFFFFF) return nullptr;
    if (TruncatedBitmap(data, size)) return nullptr;
    ComScope com;
    HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, size);
    if (!memory) return nullptr;
    void* p = GlobalLock(memory);
    if (!p) {
        GlobalFree(memory);
        return nullptr;
    }
    std::memcpy(p, data, size);
    GlobalUnlock(memory);
    Releaser<IStream> stream;
    if (FAILED(CreateStreamOnHGlobal(memory, TRUE, &stream.p))) {  // the stream frees the memory
        GlobalFree(memory);
        return nullptr;
    }
    CLSID iidPicture;  // IID_IPicture
    if (FAILED(CLSIDFromString(const_cast<LPOLESTR>(L"{7BF80980-BF32-101A-8BBB-00AA00300CAB}"),
                               &iidPicture)))
        return nullptr;
    Releaser<IPicture> picture;
    if (FAILED(OleLoadPicture(stream.p, static_cast<LONG>(size), FALSE, iidPicture,
                              reinterpret_cast<void**>(&picture.p))) ||
        !picture.p)
        return nullptr;
    return Render(picture.p);
}

}  // namespace platform
