// SPDX-License-Identifier: LGPL-2.1-or-later
// The PNG writer of the Windows build, which has no libpng: the system's imaging component (WIC)
// encodes into memory, and the replace-by-rename write puts the bytes in place.
#include <wincodec.h>
#include <windows.h>

#include <new>

#include "png_file.h"
#include "files/replace_file.h"

namespace zep3d::picture {
namespace {

// Releases a COM interface when it goes.
template <typename Interface>
class Held {
public:
    Held() = default;
    ~Held() {
        if (pointer_ != nullptr) pointer_->Release();
    }
    Held(const Held&) = delete;
    Held& operator=(const Held&) = delete;
    Interface** Out() { return &pointer_; }
    Interface* operator->() const { return pointer_; }
    Interface* Get() const { return pointer_; }

private:
    Interface* pointer_ = nullptr;
};

// COM for this thread while it lives, unless the thread has it already.
class ComScope {
public:
    ComScope() : result_(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)) {}
    ~ComScope() {
        if (SUCCEEDED(result_)) CoUninitialize();
    }
    ComScope(const ComScope&) = delete;
    ComScope& operator=(const ComScope&) = delete;
    // A thread of the other apartment kind can still create the in-process factory.
    bool Usable() const { return SUCCEEDED(result_) || result_ == RPC_E_CHANGED_MODE; }

private:
    HRESULT result_;
};

// Writes the picture's rows, top row first, into the frame.
bool WriteRows(IWICBitmapFrameEncode& frame, const ConstBgrPicture& picture) {
    const UINT rowBytes = 3 * static_cast<UINT>(picture.width);
    for (int y = 0; y < picture.height; ++y) {
        // Bottom-up in memory: the top image row is the last one.
        const std::uint8_t* row =
            picture.pixels + static_cast<std::size_t>(picture.height - 1 - y) * picture.stride;
        if (FAILED(frame.WritePixels(1, rowBytes, rowBytes, const_cast<BYTE*>(row)))) return false;
    }
    return true;
}

// The PNG file's bytes in `stream`, or false.
bool Encode(IWICImagingFactory& factory, IStream& stream, const ConstBgrPicture& picture) {
    Held<IWICBitmapEncoder> encoder;
    Held<IWICBitmapFrameEncode> frame;
    Held<IPropertyBag2> options;
    if (FAILED(factory.CreateEncoder(GUID_ContainerFormatPng, nullptr, encoder.Out())) ||
        FAILED(encoder->Initialize(&stream, WICBitmapEncoderNoCache)) ||
        FAILED(encoder->CreateNewFrame(frame.Out(), options.Out())) ||
        FAILED(frame->Initialize(options.Get())) ||
        FAILED(
            frame->SetSize(static_cast<UINT>(picture.width), static_cast<UINT>(picture.height)))) {
        return false;
    }
    WICPixelFormatGUID format = GUID_WICPixelFormat24bppBGR;
    if (FAILED(frame->SetPixelFormat(&format)) ||
        !IsEqualGUID(format, GUID_WICPixelFormat24bppBGR)) {
        return false;  // the encoder wants another layout: no conversion here
    }
    return WriteRows(*frame.Get(), picture) && SUCCEEDED(frame->Commit()) &&
           SUCCEEDED(encoder->Commit());
}

}  // namespace

bool SavePng(const std::string& path, const ConstBgrPicture& picture) {
    if (!picture.IsComplete()) return false;
    ComScope com;
    Held<IWICImagingFactory> factory;
    Held<IStream> stream;
    if (!com.Usable() ||
        FAILED(CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER,
                                IID_IWICImagingFactory, reinterpret_cast<void**>(factory.Out()))) ||
        FAILED(CreateStreamOnHGlobal(nullptr, TRUE, stream.Out())) ||
        !Encode(*factory.Get(), *stream.Get(), picture)) {
        return false;
    }
    STATSTG status{};
    HGLOBAL memory = nullptr;
    if (FAILED(stream->Stat(&status, STATFLAG_NONAME)) ||
        FAILED(GetHGlobalFromStream(stream.Get(), &memory))) {
        return false;
    }
    const auto* bytes = static_cast<const std::uint8_t*>(GlobalLock(memory));
    if (bytes == nullptr) return false;
    const auto size = static_cast<std::size_t>(status.cbSize.QuadPart);
    bool written = false;
    try {
        written =
            files::ReplaceFileThrough(path, [&](const files::ByteWriter& write) { return write(bytes, size); }).Ok();
    } catch (const std::bad_alloc&) {
        written = false;
    }
    GlobalUnlock(memory);
    return written;
}

}  // namespace zep3d::picture
