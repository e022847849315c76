// Pixel conversions and Kroval decoding of images, on the flat library's kernels.
#include "internal.h"

#include "vzKroval/vzKroval.h"

#include <cmath>

namespace VZCameraDLL {

namespace {

using detail::kConversionNotSupported;
using detail::kWrongParameters;

// The width is widened to 64 bits before the multiplication, so a product past 32 bits is kept
// instead of wrapping; the size checks in convert() and ConvertTo() depend on that.
std::uint64_t pixels_of(const VZImage& image) {
    return static_cast<std::uint64_t>(image.GetWidth()) * image.GetHeight();
}

// Bytes a frame of this type and geometry takes (packed formats rounded up).
std::uint64_t bytes_needed(vzPixelType type, std::uint64_t pixels) {
    // The size per pixel may be a fraction, hence the floating-point product and the ceil: at 1.5
    // bytes per pixel, 3 pixels come to 4.5 and take 5 bytes.
    const double per_pixel = vzGetPixelSizeBytes(static_cast<std::uint32_t>(type));
    return static_cast<std::uint64_t>(std::ceil(per_pixel * static_cast<double>(pixels)));
}

// Views the bytes as 16-bit samples. Nothing here checks the type or size, so the image must hold
// two bytes for each sample the caller goes on to read or write.
const std::uint16_t* words(const VZImage& image) {
    return reinterpret_cast<const std::uint16_t*>(image.GetImageData());
}
std::uint16_t* words(VZImage& image) {
    return reinterpret_cast<std::uint16_t*>(image.GetImageData());
}

using Unpack = std::uint32_t (*)(const std::uint8_t*, std::uint16_t*, std::uint32_t, std::uint32_t,
                                 std::uint32_t);
using Shift = std::uint32_t (*)(const std::uint16_t*, std::uint8_t*, std::uint32_t);

// A null result means the type is not packed, and convert() uses it as that test. Bayer types
// share the mono kernels because unpacking only widens the samples and leaves the mosaic as it is.
// A type added here also needs a case in unpacked_type(), or its conversion ends as unsupported.
Unpack unpacker(vzPixelType type) {
    switch (type) {
    case vzPixelMono10p:
        return vzUnpackMono10p;
    case vzPixelMono10Packed:
    case vzPixelBayerGB10Packed:
    case vzPixelBayerRG10Packed:
        return vzUnpackMono10Packed;
    case vzPixelMono12p:
        return vzUnpackMono12p;
    case vzPixelMono12Packed:
    case vzPixelBayerGB12Packed:
    case vzPixelBayerRG12Packed:
        return vzUnpackMono12Packed;
    default:
        return nullptr;
    }
}

// Bayer types keep their own pattern here, although they share a kernel with mono, because the
// debayering step later takes the pattern from the type.
vzPixelType unpacked_type(vzPixelType type) {
    switch (type) {
    case vzPixelMono10p:
    case vzPixelMono10Packed:
        return vzPixelMono10;
    case vzPixelMono12p:
    case vzPixelMono12Packed:
        return vzPixelMono12;
    case vzPixelBayerGB10Packed:
        return vzPixelBayerGB10;
    case vzPixelBayerRG10Packed:
        return vzPixelBayerRG10;
    case vzPixelBayerGB12Packed:
        return vzPixelBayerGB12;
    case vzPixelBayerRG12Packed:
        return vzPixelBayerRG12;
    default:
        return vzPixelUnknown;
    }
}

// Looks only at the source type; convert() must also check that the target is Mono8, so that
// Mono12 can still go on to the Mono10 branch.
Shift to_mono8(vzPixelType type) {
    switch (type) {
    case vzPixelMono10:
        return vzMono10ToMono8;
    case vzPixelMono12:
        return vzMono12ToMono8;
    case vzPixelMono16:
        return vzMono16ToMono8;
    default:
        return nullptr;
    }
}

bool is_bayer8(vzPixelType t) {
    return t == vzPixelBayerRG8 || t == vzPixelBayerGB8;
}
bool is_bayer10(vzPixelType t) {
    return t == vzPixelBayerRG10 || t == vzPixelBayerGB10;
}
bool is_bayer12(vzPixelType t) {
    return t == vzPixelBayerRG12 || t == vzPixelBayerGB12;
}

// The destination is untyped because the samples written are 8 or 16 bits wide, depending on the
// output type. A filter value other than nearest neighbour selects the bilinear kernel.
std::uint32_t debayer10(const std::uint16_t* src, void* dst, std::uint32_t w, std::uint32_t h,
                        vzPixelType type, vzPixelType out, vzBayerFilterType filter) {
    const auto t = static_cast<std::uint32_t>(type), o = static_cast<std::uint32_t>(out);
    return filter == vzBayerNearestNeighbor ? vzDebayerNearestNeighbor10(src, dst, w, h, t, o)
                                            : vzDebayerBilinear10(src, dst, w, h, t, o);
}

// Returns 0 or an error code, and calls itself for conversions that need a middle format. The two
// images must be different objects, since allocating the output would destroy the input's pixels
// before they are read. A kernel that fails after that allocation leaves the output already
// replaced.
std::uint32_t convert(const VZImage& in, VZImage& out, vzPixelType target,
                      vzBayerFilterType filter) {
    const vzPixelType type = in.GetPixelType();
    const std::uint32_t w = in.GetWidth(), h = in.GetHeight();
    const std::uint64_t n = pixels_of(in);
    // The kernels take a 32-bit pixel count, so a larger image is refused rather than cut short:
    // 65536 x 65536 is 4294967296 pixels, one more than fits.
    if (n > 0xFFFFFFFFu)
        return kWrongParameters;
    const auto count = static_cast<std::uint32_t>(n);

    if (Unpack unpack = unpacker(type)) {
        const vzPixelType wide = unpacked_type(type);
        VZImage unpacked;
        // Unpacked samples take 16 bits each, hence two bytes per pixel.
        unpacked.Allocate(wide, n * 2, w, h);
        if (const std::uint32_t r = unpack(in.GetImageData(), words(unpacked), w, h, count))
            return r;
        // The assignment makes a deep copy, so the result stays valid after the local image is
        // gone.
        if (target == wide) {
            out = unpacked;
            return 0;
        }
        // The unpacked type has no unpacker, so the nested call cannot enter this branch again.
        // BayerRG12Packed to RGB8 takes three calls: unpack to BayerRG12, narrow to BayerRG10,
        // then debayer.
        return convert(unpacked, out, target, filter);
    }
    if (Shift shift = to_mono8(type); shift != nullptr && target == vzPixelMono8) {
        out.Allocate(vzPixelMono8, n, w, h);
        return shift(words(in), out.GetImageData(), count);
    }
    if (type == vzPixelMono12 && target == vzPixelMono10) {
        out.Allocate(vzPixelMono10, n * 2, w, h);
        return vzMono12ToMono10(words(in), words(out), count);
    }
    if (is_bayer8(type)) {
        if (target != vzPixelRGB8)
            return detail::kDebayerNotSupported;
        out.Allocate(vzPixelRGB8, n * 3, w, h);
        const auto t = static_cast<std::uint32_t>(type);
        return filter == vzBayerNearestNeighbor
                   ? vzDebayerNearestNeighbor8(in.GetImageData(), out.GetImageData(), w, h, t)
                   : vzDebayerBilinear8(in.GetImageData(), out.GetImageData(), w, h, t);
    }
    if (is_bayer10(type)) {
        if (target != vzPixelRGB8 && target != vzPixelRGB10)
            return detail::kDebayerNotSupported;
        // RGB8 takes three bytes per pixel, RGB10 three 16-bit samples and so six bytes.
        out.Allocate(target, n * (target == vzPixelRGB8 ? 3 : 6), w, h);
        return debayer10(words(in), out.GetImageData(), w, h, type, target, filter);
    }
    if (is_bayer12(type)) {
        // The kernels take 10-bit samples: 12-bit data loses its two lowest bits on the way
        // and RGB12 gets them back as zeros.
        if (target != vzPixelRGB8 && target != vzPixelRGB12)
            return detail::kDebayerNotSupported;
        // Only the sample depth changes; the Bayer pattern must stay the same or the colours would
        // be assigned to the wrong sites.
        const vzPixelType as10 = type == vzPixelBayerRG12 ? vzPixelBayerRG10 : vzPixelBayerGB10;
        VZImage narrow;
        narrow.Allocate(as10, n * 2, w, h);
        // The mono kernel can be used on a mosaic because it narrows each sample without regard to
        // its colour.
        if (const std::uint32_t r = vzMono12ToMono10(words(in), words(narrow), count))
            return r;
        if (target == vzPixelRGB8)
            return convert(narrow, out, vzPixelRGB8, filter);
        VZImage rgb10;
        // The 10-bit colours go to a local image first, so a failure up to this point leaves the
        // caller's output untouched.
        if (const std::uint32_t r = convert(narrow, rgb10, vzPixelRGB10, filter))
            return r;
        out.Allocate(vzPixelRGB12, n * 6, w, h);
        const std::uint16_t* from = words(rgb10);
        std::uint16_t* to = words(out);
        // Runs over samples, three per pixel. A full-scale 1023 becomes 4092, three short of the
        // 12-bit maximum of 4095.
        for (std::uint64_t i = 0; i < n * 3; ++i)
            to[i] = static_cast<std::uint16_t>(from[i] << 2);
        return 0;
    }
    // Mono8 to Mono8 also ends here, because no branch copies pixels that are already in the
    // target format.
    return kConversionNotSupported;
}

} // namespace

VZResult VZImage::ConvertTo(VZImage& out, vzPixelType type, vzBayerFilterType filter) const {
    if (data_ == nullptr)
        return detail::kImageNotInitialised;
    // The kernels are given dimensions but no source size, so a buffer too short for its type and
    // geometry has to be refused before they read it. A longer buffer is accepted.
    if (size_ < bytes_needed(type_, pixels_of(*this)))
        return kWrongParameters;
    // Converting in place needs a separate result, because convert() allocates its output while
    // still reading its input. The image is replaced only on success and keeps its old pixels on
    // failure.
    if (&out == this) {
        VZImage result;
        const std::uint32_t r = convert(*this, result, type, filter);
        if (r == 0)
            out = result;
        return r;
    }
    return convert(*this, out, type, filter);
}

// The caller must allocate the output beforehand: its width and height set the area to fill, and
// its type and size are left as they are.
VZResult VZImage::DemodulateKR(VZImage& out, bool colour) const {
    if (data_ == nullptr)
        return detail::kImageNotInitialised;
    // The smaller height is used so that neither image is accessed past its last line.
    const std::uint32_t lines = std::min(height_, out.GetHeight());
    // Both buffers are measured at one byte per pixel for the lines processed. Widths above
    // 0x7FFFFFFF are refused because they would turn negative in the signed casts below.
    if (out.GetImageData() == nullptr || out.GetWidth() == 0 ||
        out.GetImageSize() < static_cast<std::uint64_t>(out.GetWidth()) * lines ||
        out.GetWidth() > 0x7FFFFFFFu || width_ > 0x7FFFFFFFu ||
        size_ < static_cast<std::uint64_t>(width_) * lines)
        return detail::kDemodulateFailed;
    const auto dst_width = static_cast<std::int32_t>(out.GetWidth());
    const auto src_stride = static_cast<std::int32_t>(width_);
    const std::int32_t r = colour ? vzKroval_DeModulateImageUnmatchedBufferWidthColor(
                                        out.GetImageData(), data_, dst_width,
                                        static_cast<std::int32_t>(lines), 0, dst_width, src_stride)
                                  : vzKroval_DeModulateImageUnmatchedBufferWidth(
                                        out.GetImageData(), data_, dst_width,
                                        static_cast<std::int32_t>(lines), 0, dst_width, src_stride);
    // Whatever the kernel reports, the caller sees one failure code.
    return r == 0 ? VZResult(0) : VZResult(detail::kDemodulateFailed);
}

} // namespace VZCameraDLL
