// Guarded loads through the image-file library.
#include "image_load.h"

#include <memory>

#include "image_screen.h"

namespace orv3d {

namespace {

// The library reports decoding problems (a cut stream, a strip that does not decode) only as
// messages and may still return the partly filled bitmap; a load counts them on its own thread.
thread_local int* t_messages = nullptr;

class MessageWatch {
public:
    MessageWatch() : outer_(t_messages) { t_messages = &count_; }
    ~MessageWatch() { t_messages = outer_; }
    MessageWatch(const MessageWatch&) = delete;
    MessageWatch& operator=(const MessageWatch&) = delete;
    bool clean() const { return count_ == 0; }

private:
    int count_ = 0;
    int* outer_;
};

struct Unloader {
    void operator()(FIBITMAP* bitmap) const noexcept { FreeImage_Unload(bitmap); }
};
using UniqueBitmap = std::unique_ptr<FIBITMAP, Unloader>;

// Whether the header-only bitmap claims no more than the payload can hold. A format whose reader
// cannot read the header alone is let through: its reader takes its sizes from the data.
template <class LoadHeader>
bool ClaimFits(FREE_IMAGE_FORMAT fif, uint64_t payload_bytes, int flags, LoadHeader load) {
    if (!FreeImage_FIFSupportsNoPixels(fif))
        return true;
    UniqueBitmap header(load(flags | FIF_LOAD_NOPIXELS));
    if (header == nullptr)
        return false;
    const uint64_t claimed =
        uint64_t{FreeImage_GetPitch(header.get())} * FreeImage_GetHeight(header.get());
    return claimed / kMaxBitmapBytesPerPayloadByte <= payload_bytes;
}

template <class Load>
FIBITMAP* LoadWatched(Load load, int flags) {
    MessageWatch watch;
    UniqueBitmap bitmap(load(flags));
    return watch.clean() ? bitmap.release() : nullptr;
}

} // namespace

void NoteImageLibraryMessage() {
    if (t_messages != nullptr)
        ++*t_messages;
}

FIBITMAP* LoadImageBytes(FREE_IMAGE_FORMAT fif, const std::string& bytes, int flags) {
    // The library's memory streams hold at most 2^32 - 1 bytes.
    if (bytes.empty() || bytes.size() > UINT32_MAX)
        return nullptr;
    const auto* data = reinterpret_cast<const uint8_t*>(bytes.data());
    std::unique_ptr<FIMEMORY, decltype(&FreeImage_CloseMemory)> memory(
        FreeImage_OpenMemory(const_cast<BYTE*>(data), static_cast<DWORD>(bytes.size())),
        &FreeImage_CloseMemory);
    if (memory == nullptr)
        throw std::bad_alloc();
    return LoadImageMemory(fif, memory.get(), data, bytes.size(), flags);
}

FIBITMAP* LoadImageMemory(FREE_IMAGE_FORMAT fif, FIMEMORY* memory, const uint8_t* bytes,
                          size_t size, int flags) {
    if (!ImageHeaderIsSound(fif, bytes, size))
        return nullptr;
    auto load = [&](int f) {
        FreeImage_SeekMemory(memory, 0, SEEK_SET);
        return FreeImage_LoadFromMemory(fif, memory, f);
    };
    if (!ClaimFits(fif, size, flags, load))
        return nullptr;
    return LoadWatched(load, flags);
}

} // namespace orv3d
