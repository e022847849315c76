// The camera's pixel format and the conversion of fetched frames into display images.
#include "device_private.h"

#include "VZDeviceManager/VZImageTypes.h"

#include <cmath>
#include <cstring>

using namespace vzdevice;
using VZCameraDLL::VZImage;

// Turns fetched frames into 8-bit display images and, on request, into a second record for a
// histogram. getPixelType asks the camera for its format, which grabCamera stores in pixelType for
// the run; convertImage switches on that stored value, not on the format of the image it is given.
// It converts into lastImage, which getImage replaces with an empty VZImage under imageMutex just
// before the call, and then copies the result into new arrays that the records carry out.
vzPixelType VZCameraDevice::getPixelType() {
    char text[256] = "";
    const auto r = camera->GetFeatureEnum("PixelFormat", text);
    lastError = as_int(r);
    return r == 0 ? VZImageTypes::GetPixelType(text) : vzPixelUnknown;
}

namespace {

// Rounds up to whole bytes: 8 bits give 1, 10 bits give ceil(1.25) = 2, and the -1 of an unlisted
// format gives 0.
float bytes_for(std::int32_t bits) {
    return static_cast<float>(static_cast<int>(std::ceil(bits * 0.125)));
}

void give_copy(VZCameraBuffer& record, const VZImage& image, bool colour, std::int32_t bits,
               vzPixelType type) {
    record.isColor = colour;
    record.bitsPerPixel = bits;
    record.bytesPerPixel = bytes_for(bits);
    record.data = new std::uint8_t[image.GetImageSize()];
    std::memcpy(record.data, image.GetImageData(), image.GetImageSize());
    record.size = image.GetImageSize();
    record.pixelType = type;
}

} // namespace

int VZCameraDevice::convertImage(VZCameraBuffer* display, VZCameraBuffer* histogram,
                                 VZImage& image) {
    // Runs on the short-lived thread of on_call_thread, so the lowered priority ends with that
    // thread.
    set_thread_priority(-1);
    constexpr auto filter = VZCameraDLL::vzBayerBilinear;
    VZImage& out = *lastImage;
    VZCameraDLL::VZResult r = 0;
    switch (pixelType) {
    case vzPixelMono10:
    case vzPixelMono12:
    case vzPixelMono16:
        // The histogram takes the frame at its full depth, before the step below reduces it to 8
        // bits.
        if (histogram != nullptr)
            give_copy(*histogram, image, false, VZImageTypes::GetNumBits(pixelType), pixelType);
        r = image.ConvertTo(out, vzPixelMono8, filter);
        break;
    case vzPixelMono10p:
    case vzPixelMono10Packed:
    case vzPixelMono12p:
    case vzPixelMono12Packed: {
        // Both packings of a depth widen to the same format: Mono12p and Mono12Packed become
        // Mono12, recorded as 12 bits in 2 bytes.
        const bool ten = pixelType == vzPixelMono10p || pixelType == vzPixelMono10Packed;
        const vzPixelType wide = ten ? vzPixelMono10 : vzPixelMono12;
        VZImage unpacked;
        r = image.ConvertTo(unpacked, wide, filter);
        if (r != 0)
            break;
        if (histogram != nullptr)
            give_copy(*histogram, unpacked, false, ten ? 10 : 12, wide);
        r = unpacked.ConvertTo(out, vzPixelMono8, filter);
        break;
    }
    case vzPixelBayerRG8:
    case vzPixelBayerGB8:
        r = image.ConvertTo(out, vzPixelRGB8, filter);
        if (r == 0 && histogram != nullptr)
            give_copy(*histogram, out, true, 8, vzPixelRGB8);
        break;
    case vzPixelBayerRG10:
    case vzPixelBayerGB10:
    case vzPixelBayerRG12:
    case vzPixelBayerGB12:
    case vzPixelBayerGB10Packed: {
        VZImage unpacked;
        // Points at the frame or at its unpacked form; unpacked is declared outside the if so that
        // it lives as long as this pointer.
        const VZImage* source = &image;
        if (pixelType == vzPixelBayerGB10Packed) {
            r = image.ConvertTo(unpacked, vzPixelBayerGB10, filter);
            if (r != 0)
                break;
            source = &unpacked;
        }
        const bool twelve = pixelType == vzPixelBayerRG12 || pixelType == vzPixelBayerGB12;
        if (histogram == nullptr) {
            r = source->ConvertTo(out, vzPixelRGB8, filter);
            break;
        }
        const vzPixelType wide = twelve ? vzPixelRGB12 : vzPixelRGB10;
        r = source->ConvertTo(out, wide, filter);
        if (r != 0)
            break;
        give_copy(*histogram, out, true, twelve ? 12 : 10, wide);
        // The histogram has its own copy by now, so out can be emptied and filled again, from the
        // source and not from the wide RGB image.
        out.ReleaseImage();
        r = source->ConvertTo(out, vzPixelRGB8, filter);
        break;
    }
    // BayerRG10Packed, for example, has a row in the format table but no case here.
    default:
        // A named format without a conversion: no display image to give.
        r = static_cast<std::uint32_t>(code::conversionNotSupported);
        break;
    }
    lastError = as_int(r);
    if (r != 0)
        return as_int(r);
    display->data = new std::uint8_t[out.GetImageSize()];
    std::memcpy(display->data, out.GetImageData(), out.GetImageSize());
    // Replaces the depth grabCamera stored: after a Mono12 frame shown as Mono8 the members read 8
    // and 1 until the next run sets them.
    bitsPerPixel = VZImageTypes::GetNumBits(out.GetPixelType());
    bytesPerPixel = bytes_for(bitsPerPixel);
    display->size = out.GetImageSize();
    display->bitsPerPixel = bitsPerPixel;
    display->bytesPerPixel = bytesPerPixel;
    return 0;
}
