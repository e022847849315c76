// Buffers taken from streams, images with their own or borrowed data, and image files.
#include "internal.h"

#include <cmath>
#include <vector>

namespace VZCameraDLL {

VZBuffer::VZBuffer() = default;
VZBuffer::~VZBuffer() = default;

// Gives null until a frame has been set, so bytes still being filled in after Prepare() are not
// handed out.
const std::uint8_t* VZBuffer::GetRawData() const {
    return hasImage_ && !data_.empty() ? data_.data() : nullptr;
}

// The caller fills the returned memory and then calls SetFrame(), which makes the frame visible.
// Resizing may move the storage, so images obtained earlier from GetImage() must not be used after
// this.
std::uint8_t* VZBuffer::Prepare(std::size_t size) {
    data_.resize(size);
    hasImage_ = false;
    return data_.data();
}

void VZBuffer::SetFrame(vzPixelType type, std::uint32_t width, std::uint32_t height,
                        std::uint64_t frameCounter, std::uint64_t timestamp, bool corrupted) {
    pixelType_ = type;
    width_ = width;
    height_ = height;
    frameCounter_ = frameCounter;
    timestamp_ = timestamp;
    corrupted_ = corrupted;
    hasImage_ = true;
}

void VZBuffer::Clear() {
    data_.clear();
    hasImage_ = false;
    corrupted_ = false;
}

// The image only borrows the pixels: it must not be used after the buffer is prepared again,
// cleared or destroyed, and writing through it changes the buffer itself. GetImageCopy() gives an
// independent image.
VZResult VZBuffer::GetImage(VZImage& image) const {
    if (GetRawData() == nullptr)
        return detail::kImageNotInitialised;
    image.SetView(pixelType_, const_cast<std::uint8_t*>(data_.data()), data_.size(), width_,
                  height_);
    return 0;
}

VZResult VZBuffer::GetImageCopy(VZImage& image) const {
    if (GetRawData() == nullptr)
        return detail::kImageNotInitialised;
    image.Allocate(pixelType_, data_.size(), width_, height_);
    std::memcpy(image.GetImageData(), data_.data(), data_.size());
    return 0;
}

VZImage::VZImage() = default;

VZImage::VZImage(const VZImage& other) {
    *this = other;
}

// The four unnamed integers are accepted but have no effect.
VZImage::VZImage(vzPixelType type, std::uint64_t size, std::uint32_t width, std::uint32_t height,
                 int, int, int, int) {
    Allocate(type, size, width, height);
}

VZImage& VZImage::operator=(const VZImage& other) {
    if (this == &other)
        return *this;
    // ReleaseImage() resets the dimensions, so type and geometry are taken over after it. The
    // result is an image without data that still describes its format.
    if (other.data_ == nullptr) {
        ReleaseImage();
        type_ = other.type_;
        width_ = other.width_;
        height_ = other.height_;
        return *this;
    }
    // The copy is completed before the old storage is replaced, because the other image may be a
    // view into this image's storage. Copying a view in this way gives an image that owns its
    // pixels.
    std::vector<std::uint8_t> copy(other.data_, other.data_ + other.size_);
    storage_ = std::move(copy);
    data_ = storage_.data();
    size_ = other.size_;
    width_ = other.width_;
    height_ = other.height_;
    type_ = other.type_;
    return *this;
}

VZImage::~VZImage() = default;

// Swapping out the capacity as well gives the memory back, which clear() alone would not do. The
// pixel type is kept.
void VZImage::ReleaseImage() {
    storage_.clear();
    storage_.shrink_to_fit();
    data_ = nullptr;
    size_ = 0;
    width_ = height_ = 0;
}

// The image does not take ownership, so the data must outlive its use here.
void VZImage::SetView(vzPixelType type, std::uint8_t* data, std::uint64_t size, std::uint32_t width,
                      std::uint32_t height) {
    storage_.clear();
    data_ = data;
    size_ = size;
    width_ = width;
    height_ = height;
    type_ = type;
}

void VZImage::Allocate(vzPixelType type, std::uint64_t size, std::uint32_t width,
                       std::uint32_t height) {
    // The new pixels start as zeros, and the old ones are lost even if the size is unchanged. A
    // size of 0 leaves the data pointer null, so the image counts as not initialised.
    storage_.assign(size, 0);
    data_ = size != 0 ? storage_.data() : nullptr;
    size_ = size;
    width_ = width;
    height_ = height;
    type_ = type;
}

namespace {

// Works on a copy so that saving leaves the image's own pixels unchanged.
std::vector<std::uint8_t> swapped_red_blue(const std::uint8_t* rgb, std::uint64_t pixels) {
    std::vector<std::uint8_t> bgr(rgb, rgb + pixels * 3);
    for (std::uint64_t i = 0; i < pixels; ++i)
        std::swap(bgr[3 * i], bgr[3 * i + 2]);
    return bgr;
}

} // namespace

VZResult VZImage::SaveToFile(const char* path, vzImageFileType type) const {
    if (path == nullptr)
        return detail::kWrongParameters;
    if (data_ == nullptr)
        return detail::kImageNotInitialised;
    // The size tests make sure that the buffer covers the whole geometry before a writer reads it.
    // An image that is too short is reported as an unsupported conversion for BMP and PNG, while
    // raw saving needs neither test.
    const std::uint64_t pixels = static_cast<std::uint64_t>(width_) * height_;
    const bool mono8 = type_ == vzPixelMono8 && size_ >= pixels;
    const bool rgb8 = type_ == vzPixelRGB8 && size_ >= pixels * 3;
    switch (type) {
    case vzImageFileRaw:
        // The writer takes a 32-bit size, so a larger buffer is refused instead of being truncated
        // by the cast.
        if (size_ > 0xFFFFFFFFu)
            return detail::kWrongParameters;
        return vzSaveToBinary(data_, static_cast<std::uint32_t>(type_),
                              static_cast<std::uint32_t>(size_), path);
    case vzImageFileBmp:
        if (!mono8 && !rgb8)
            return detail::kConversionNotSupported;
        if (mono8)
            return vzSaveToBmp(path, width_, height_, 8, data_);
        // A BMP stores its colour pixels blue first.
        return vzSaveToBmp(path, width_, height_, 24, swapped_red_blue(data_, pixels).data());
    case vzImageFilePng:
        if (!mono8 && !rgb8)
            return detail::kConversionNotSupported;
        // PNG stores red first, so the colour pixels go out without the swap that BMP needs.
        return vzSaveToPNG(path, width_, height_, 8, mono8 ? 0 : 2, data_);
    }
    return detail::kWrongParameters;
}

} // namespace VZCameraDLL
