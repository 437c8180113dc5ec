// SPDX-License-Identifier: LGPL-2.1-or-later
// The Win32 backend's pane surface: a DIB section in a memory DC, filled with StretchDIBits in
// COLORONCOLOR mode and copied to the control with BitBlt.
#include <windows.h>
// After windows.h, which it needs.
#include <commctrl.h>

#include <cstring>
#include <map>
#include <vector>

#include "viewer/platform/pane_surface.h"
#include "viewer/platform/win32/win32_dialog.h"

namespace zep3d::viewer::ui {
namespace {

constexpr UINT_PTR kSubclassId = 1;

// The surfaces attached now, by control (user-interface thread only).
std::map<HWND, const PaneSurface*>& AttachedSurfaces() {
    static std::map<HWND, const PaneSurface*> surfaces;
    return surfaces;
}

// DIB rows are padded to four bytes.
std::size_t DibStride(int width) { return (static_cast<std::size_t>(width) * 3 + 3) / 4 * 4; }

}  // namespace

struct PaneSurface::Native {
    explicit Native(Rgb colour)
        : background(
              CreateSolidBrush(RGB(colour >> 16 & 0xFF, colour >> 8 & 0xFF, colour & 0xFF))) {}
    ~Native() {
        Detach();
        DropBitmap();
        DeleteObject(background);
    }

    void Detach() {
        if (control != nullptr && IsWindow(control)) {
            RemoveWindowSubclass(control, &PaneProcedure, kSubclassId);
        }
        AttachedSurfaces().erase(control);
        control = nullptr;
    }

    void DropBitmap() {
        if (memoryDc != nullptr) {
            SelectObject(memoryDc, previous);
            DeleteDC(memoryDc);
        }
        if (bitmap != nullptr) {
            DeleteObject(bitmap);
        }
        memoryDc = nullptr;
        bitmap = nullptr;
        bits = nullptr;
        bitmapSize = {};
    }

    // The off-screen bitmap at the control's client size: 32-bit, top-down.
    bool MakeBitmap(Size size) {
        BITMAPINFO info{};
        info.bmiHeader.biSize = sizeof info.bmiHeader;
        info.bmiHeader.biWidth = size.width;
        info.bmiHeader.biHeight = -size.height;
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 32;
        info.bmiHeader.biCompression = BI_RGB;
        void* pixels = nullptr;
        bitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &pixels, nullptr, 0);
        memoryDc = CreateCompatibleDC(nullptr);
        if (bitmap == nullptr || memoryDc == nullptr) {
            DropBitmap();
            return false;
        }
        previous = SelectObject(memoryDc, bitmap);
        bits = static_cast<const std::uint32_t*>(pixels);
        bitmapSize = size;
        return true;
    }

    // Copies the bitmap (or the background) into `dc` at the client area's origin.
    void PaintInto(HDC dc, const RECT& client) {
        if (memoryDc != nullptr) {
            BitBlt(dc, 0, 0, bitmapSize.width, bitmapSize.height, memoryDc, 0, 0, SRCCOPY);
        } else {
            FillRect(dc, &client, background);
        }
    }

    static LRESULT CALLBACK PaneProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam,
                                          UINT_PTR, DWORD_PTR data) {
        auto* self = reinterpret_cast<Native*>(data);
        switch (message) {
            case WM_ERASEBKGND:
                return 1;  // WM_PAINT covers the whole client area: no flicker
            case WM_PAINT: {
                PAINTSTRUCT paint;
                HDC dc = BeginPaint(window, &paint);
                RECT client;
                GetClientRect(window, &client);
                self->PaintInto(dc, client);
                EndPaint(window, &paint);
                return 0;
            }
            case WM_NCDESTROY:
                RemoveWindowSubclass(window, &PaneProcedure, kSubclassId);
                AttachedSurfaces().erase(window);
                self->control = nullptr;
                break;
            default:
                break;
        }
        return DefSubclassProc(window, message, wParam, lParam);
    }

    HBRUSH background;
    HWND control = nullptr;
    HDC memoryDc = nullptr;
    HBITMAP bitmap = nullptr;
    HGDIOBJ previous = nullptr;
    const std::uint32_t* bits = nullptr;
    Size bitmapSize;
    long long draws = 0;                   // pictures stretched since the surface was made
    std::vector<std::uint8_t> paddedRows;  // for pictures whose rows are not DIB-aligned
};

PaneSurface::PaneSurface(Rgb background) : native_(std::make_unique<Native>(background)) {}

PaneSurface::~PaneSurface() = default;

bool PaneSurface::Attach(CDialog& dialog, int id) {
    auto& window = static_cast<Win32DialogWindow&>(dialog.Window());
    HWND control = window.HasControl(id) ? window.Control(id) : nullptr;
    if (control == nullptr) {
        return false;
    }
    native_->Detach();
    native_->control = control;
    SetWindowSubclass(control, &Native::PaneProcedure, kSubclassId,
                      reinterpret_cast<DWORD_PTR>(native_.get()));
    AttachedSurfaces()[control] = this;
    return true;
}

Size PaneSurface::ClientSize() const {
    RECT client{};
    if (native_->control == nullptr || !GetClientRect(native_->control, &client)) {
        return {};
    }
    return {client.right - client.left, client.bottom - client.top};
}

bool PaneSurface::StretchPicture(const picture::ConstBgrPicture& picture) {
    const Size client = ClientSize();
    if (client.width <= 0 || client.height <= 0 || !picture.IsComplete()) {
        return false;
    }
    Native& native = *native_;
    if (native.memoryDc == nullptr && !native.MakeBitmap(client)) {
        return false;  // no memory for it: the pane stays empty, the next draw tries again
    }
    const std::uint8_t* rows = picture.pixels;
    const std::size_t stride = DibStride(picture.width);
    if (picture.stride != stride) {
        // The rows are copied only when their length is not a multiple of four bytes.
        native.paddedRows.resize(stride * static_cast<std::size_t>(picture.height));
        for (int row = 0; row < picture.height; ++row) {
            std::memcpy(native.paddedRows.data() + stride * row,
                        picture.pixels + picture.stride * row,
                        static_cast<std::size_t>(picture.width) * 3);
        }
        rows = native.paddedRows.data();
    }
    BITMAPINFO source{};
    source.bmiHeader.biSize = sizeof source.bmiHeader;
    source.bmiHeader.biWidth = picture.width;
    source.bmiHeader.biHeight = picture.height;  // positive: bottom-up, drawn the right way up
    source.bmiHeader.biPlanes = 1;
    source.bmiHeader.biBitCount = 24;
    source.bmiHeader.biCompression = BI_RGB;
    SetStretchBltMode(native.memoryDc, COLORONCOLOR);
    if (StretchDIBits(native.memoryDc, 0, 0, native.bitmapSize.width, native.bitmapSize.height, 0,
                      0, picture.width, picture.height, rows, &source, DIB_RGB_COLORS,
                      SRCCOPY) == 0) {
        return false;
    }
    // Straight onto the control; WM_PAINT repaints from the same bitmap later.
    if (HDC dc = GetDC(native.control)) {
        RECT clientRect{0, 0, client.width, client.height};
        native.PaintInto(dc, clientRect);
        ReleaseDC(native.control, dc);
    }
    ++native.draws;
    return true;
}

void PaneSurface::DropBitmap() { native_->DropBitmap(); }

long long PaneSurface::DrawCount() const { return native_->draws; }

PixelImage PaneSurface::BitmapPixels() const {
    PixelImage image;
    if (native_->bits == nullptr) {
        return image;
    }
    GdiFlush();
    image.size = native_->bitmapSize;
    const std::size_t count = static_cast<std::size_t>(image.size.width) * image.size.height;
    image.pixels.assign(native_->bits, native_->bits + count);
    for (Rgb& pixel : image.pixels) {
        pixel &= 0xFFFFFFu;  // BGRA in memory is 0x00RRGGBB as a number
    }
    return image;
}

PixelImage PanePixelsOfControl(HWND control) {
    const auto found = AttachedSurfaces().find(control);
    return found == AttachedSurfaces().end() ? PixelImage{} : found->second->BitmapPixels();
}

long long PaneDrawsOfControl(HWND control) {
    const auto found = AttachedSurfaces().find(control);
    return found == AttachedSurfaces().end() ? 0 : found->second->DrawCount();
}

}  // namespace zep3d::viewer::ui
