// Image geometry: line and image sizes with their padding, and the image's data while attached.
#include "vazi/stream.h"

#include <limits>

namespace {
// Bytes in one line: the pixels' bits rounded up to whole bytes, then the padding, which is
// already in bytes. Five pixels of 12 bits are 60 bits, (60 + 7) / 8 = 8 bytes, and with a padding
// of 2 the line takes 10. The width is widened to 64 bits first, as width times bits can pass 32
// bits.
std::uint64_t line_bytes(std::uint32_t width, PvPixelType type, std::uint16_t padding_x) {
    return (std::uint64_t{width} * PvGetPixelBitCount(type) + 7) / 8 + padding_x;
}
} // namespace

void PvImage::set(const Geometry& g) {
    width_ = g.width;
    height_ = g.height;
    offset_x_ = g.offset_x;
    offset_y_ = g.offset_y;
    padding_x_ = g.padding_x;
    padding_y_ = g.padding_y;
    pixel_type_ = g.pixel_type;
}

std::uint32_t PvImage::GetLineSize() const {
    // Worked out in 64 bits so that a size past 32 bits is seen and given as 0 rather than cut
    // short.
    const std::uint64_t n = line_bytes(width_, pixel_type_, padding_x_);
    return n > std::numeric_limits<std::uint32_t>::max() ? 0 : static_cast<std::uint32_t>(n);
}

std::uint32_t PvImage::GetImageSize() const {
    // The line padding counts once a line, the image padding once at the end: lines of 10 bytes, a
    // height of 4 and a padding_y of 6 make 46 bytes.
    const std::uint64_t n =
        line_bytes(width_, pixel_type_, padding_x_) * height_ + std::uint64_t{padding_y_};
    return n > std::numeric_limits<std::uint32_t>::max() ? 0 : static_cast<std::uint32_t>(n);
}

std::uint8_t* PvImage::GetDataPointer() {
    return attached_ != nullptr ? attached_ : buffer_->GetDataPointer();
}

const std::uint8_t* PvImage::GetDataPointer() const {
    return attached_ != nullptr ? attached_ : buffer_->GetDataPointer();
}

std::uint32_t PvImage::GetDataSize() const {
    if (attached_ != nullptr)
        return attached_size_;
    // Without attached memory the acquired size goes first; while it is 0 the buffer's full size
    // stands in.
    return buffer_->GetAcquiredSize() != 0 ? buffer_->GetAcquiredSize() : buffer_->GetSize();
}

PvResult PvImage::Alloc(std::uint32_t width, std::uint32_t height, PvPixelType type,
                        std::uint16_t padding_x, std::uint16_t padding_y) {
    if (PvGetPixelBitCount(type) == 0)
        return {PvResult::Code::INVALID_PARAMETER, "a pixel type without a size"};
    // Attached memory is let go before the size check, so the image is detached even when the
    // allocation then fails.
    Detach();
    const std::uint64_t size = line_bytes(width, type, padding_x) * height + padding_y;
    if (size > std::numeric_limits<std::uint32_t>::max())
        return {PvResult::Code::OUT_OF_MEMORY, "an image past 4 GiB"};
    // The buffer only grows: one that is already large enough is kept, with its memory.
    if (buffer_->GetSize() < size) {
        PvResult r = buffer_->Alloc(static_cast<std::uint32_t>(size));
        if (!r.IsOK())
            return r;
    }
    set({width, height, 0, 0, padding_x, padding_y, type});
    // Without this, GetDataSize would go on giving an earlier acquired size, or the whole of a
    // larger reused buffer.
    buffer_->SetAcquired(static_cast<std::uint32_t>(size));
    return {};
}

PvResult PvImage::Attach(void* data, std::uint32_t width, std::uint32_t height, PvPixelType type,
                         std::uint16_t padding_x, std::uint16_t padding_y,
                         std::uint32_t data_size) {
    if (data == nullptr)
        return {PvResult::Code::INVALID_PARAMETER, "no memory to attach"};
    // The same sum as GetImageSize, for the geometry asked for. A data_size of 0 means the caller
    // gives no size, so only the 32-bit limit is checked.
    const std::uint64_t needed = line_bytes(width, type, padding_x) * height + padding_y;
    if (needed > std::numeric_limits<std::uint32_t>::max() ||
        (data_size != 0 && data_size < needed))
        return {PvResult::Code::BUFFER_TOO_SMALL, "the memory does not hold the image"};
    // Only the first attach saves the geometry. A second one without a Detach between would
    // otherwise save the first attachment's geometry, and Detach could not bring back the buffer's
    // own.
    if (attached_ == nullptr)
        delivered_ = {width_, height_, offset_x_, offset_y_, padding_x_, padding_y_, pixel_type_};
    attached_ = static_cast<std::uint8_t*>(data);
    attached_size_ = data_size != 0 ? data_size : static_cast<std::uint32_t>(needed);
    set({width, height, 0, 0, padding_x, padding_y, type});
    return {};
}

// Goes back to the buffer and to the geometry saved by the first Attach. With nothing attached it
// must do nothing, since delivered_ then holds no current geometry.
void PvImage::Detach() {
    if (attached_ == nullptr)
        return;
    attached_ = nullptr;
    attached_size_ = 0;
    set(delivered_);
}
