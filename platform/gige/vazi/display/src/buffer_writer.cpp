// Writing buffers to BMP, raw and TIFF files through the image-file library and the atomic writer.
#include "vazi/buffer_writer.h"

#include <FreeImage.h>

#include "platform/atomic_file.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>

namespace {

// Each writer's constructor calls this. The once flag keeps a second writer from initialising the
// library again, and a concurrent caller waits until the first call has finished. TRUE limits
// FreeImage to its built-in formats, with no external plugins loaded.
void library() {
    static std::once_flag once;
    std::call_once(once, [] { FreeImage_Initialise(TRUE); });
}

// Ties the FreeImage handle to a unique_ptr, so each early return below frees the bitmap.
struct BitmapDeleter {
    void operator()(FIBITMAP* b) const { FreeImage_Unload(b); }
};
using Bitmap = std::unique_ptr<FIBITMAP, BitmapDeleter>;

// A bitmap of the BGRa8 image, 24-bit (FreeImage's own pixel layout is BGR on little-endian).
Bitmap colour_bitmap(const PvImage& img) {
    // The source rows are read as packed, w * 4 bytes each with no line padding: row 2 of a
    // 640-pixel-wide image starts at byte 5120.
    const std::uint32_t w = img.GetWidth(), h = img.GetHeight();
    Bitmap b(FreeImage_Allocate(static_cast<int>(w), static_cast<int>(h), 24));
    if (!b)
        return b;
    for (std::uint32_t y = 0; y < h; ++y) {
        const std::uint8_t* s = img.GetDataPointer() + std::size_t{y} * w * 4;
        // FreeImage stores the bottom line first.
        BYTE* d = FreeImage_GetScanLine(b.get(), static_cast<int>(h - 1 - y));
        // The source advances by four bytes and the target by three, which drops the alpha byte.
        for (std::uint32_t x = 0; x < w; ++x, s += 4, d += 3) {
            d[FI_RGBA_BLUE] = s[0];
            d[FI_RGBA_GREEN] = s[1];
            d[FI_RGBA_RED] = s[2];
        }
    }
    return b;
}

// 8- or 16-bit grey as received; null for other images.
Bitmap grey_bitmap(const PvImage& img, std::uint64_t available) {
    // A null result is no error for Store(): it then takes the colour path through the converter.
    const PvPixelType t = img.GetPixelType();
    const bool eight = t == PvPixelMono8;
    // These samples go into 16 bits unscaled, so a full-scale Mono10 pixel stays 1023 in the file.
    const bool sixteen =
        t == PvPixelMono10 || t == PvPixelMono12 || t == PvPixelMono14 || t == PvPixelMono16;
    // The size check keeps the row copies below from reading past the end of a short buffer.
    if ((!eight && !sixteen) || available < img.GetImageSize())
        return nullptr;
    const std::uint32_t w = img.GetWidth(), h = img.GetHeight();
    Bitmap b(eight ? FreeImage_Allocate(static_cast<int>(w), static_cast<int>(h), 8)
                   : FreeImage_AllocateT(FIT_UINT16, static_cast<int>(w), static_cast<int>(h)));
    if (!b)
        return b;
    if (eight) {
        // An 8-bit bitmap stores palette indices; the identity palette makes index i mean grey
        // level i.
        RGBQUAD* palette = FreeImage_GetPalette(b.get());
        for (int i = 0; i < 256; ++i)
            palette[i].rgbRed = palette[i].rgbGreen = palette[i].rgbBlue = static_cast<BYTE>(i);
    }
    const std::size_t bytes = std::size_t{w} * (eight ? 1 : 2);
    // Rows are copied one by one because the two strides differ: the source's may include padding,
    // while FreeImage aligns its lines to four bytes.
    for (std::uint32_t y = 0; y < h; ++y)
        std::memcpy(FreeImage_GetScanLine(b.get(), static_cast<int>(h - 1 - y)),
                    img.GetDataPointer() + y * std::size_t{img.GetLineSize()}, bytes);
    return b;
}

// Through a temporary file renamed over the target.
PvResult write(const std::string& path, const std::uint8_t* data, std::size_t size,
               std::uint32_t* bytes) {
    // Exceptions end here and become a result carrying their text; the byte count is set only
    // after a successful write.
    try {
        platform::write_file_atomically(path, {reinterpret_cast<const char*>(data), size});
    } catch (const std::exception& e) {
        return {PvResult::Code::CANNOT_WRITE_FILE, e.what()};
    }
    if (bytes != nullptr)
        *bytes = static_cast<std::uint32_t>(size);
    return {};
}

struct MemoryDeleter {
    void operator()(FIMEMORY* m) const { FreeImage_CloseMemory(m); }
};

} // namespace

PvBufferWriter::PvBufferWriter() {
    library();
}

PvBufferWriter::~PvBufferWriter() = default;

PvResult PvBufferWriter::Store(const PvBuffer* buffer, const PvString& path,
                               PvBufferFormatType format, std::uint32_t* bytes_written) {
    // Cleared before the checks, so a failed call leaves 0 rather than a stale count.
    if (bytes_written != nullptr)
        *bytes_written = 0;
    if (buffer == nullptr || buffer->GetPayloadType() != PvPayloadTypeImage ||
        buffer->GetImage()->GetWidth() == 0 || buffer->GetImage()->GetHeight() == 0)
        return {PvResult::Code::INVALID_DATA, "the buffer holds no image"};
    if (path.IsEmpty())
        return {PvResult::Code::INVALID_PARAMETER, "no file name"};
    const PvImage& img = *buffer->GetImage();
    // An attached image reports the size of its own memory; otherwise the buffer's size says how
    // many bytes are there.
    const std::uint64_t available = img.IsAttached() ? img.GetDataSize() : buffer->GetSize();
    // Raw output is the image bytes as held, with no header and no conversion, cut to what the
    // buffer has.
    if (format == PvBufferFormatRaw)
        return write(
            path.str(), img.GetDataPointer(),
            static_cast<std::size_t>(std::min<std::uint64_t>(img.GetDataSize(), available)),
            bytes_written);
    if (format != PvBufferFormatBMP && format != PvBufferFormatTIFF)
        return {PvResult::Code::INVALID_PARAMETER, "no such file format"};

    Bitmap bitmap;
    // Only TIFF tries to keep the grey samples as received. BMP, colour images and grey ones
    // refused above are converted and stored as 24-bit colour.
    if (format == PvBufferFormatTIFF)
        bitmap = grey_bitmap(img, available);
    if (!bitmap) {
        PvResult r = converter_.Convert(buffer, &converted_);
        if (!r.IsOK())
            return r;
        bitmap = colour_bitmap(*converted_.GetImage());
    }
    if (!bitmap)
        return {PvResult::Code::OUT_OF_MEMORY, "no memory for the bitmap"};
    const FREE_IMAGE_FORMAT fif = format == PvBufferFormatBMP ? FIF_BMP : FIF_TIFF;
    std::unique_ptr<FIMEMORY, MemoryDeleter> memory(FreeImage_OpenMemory());
    BYTE* bytes = nullptr;
    DWORD size = 0;
    // The order matters: the stream must exist before saving, and AcquireMemory only lends a
    // pointer into it. The stream therefore has to outlive the write below.
    if (!memory || !FreeImage_SaveToMemory(fif, bitmap.get(), memory.get(), 0) ||
        !FreeImage_AcquireMemory(memory.get(), &bytes, &size))
        return {PvResult::Code::GENERIC_ERROR, "the image library could not encode the image"};
    return write(path.str(), bytes, size, bytes_written);
}
