#pragma once
// Checks made on an image file's bytes before they are handed to the image-file library, whose
// readers crash or mis-size their buffers on some malformed headers. They refuse only what the
// library could not load as a sound image anyway.
#include <FreeImage.h>
#include <cstddef>
#include <cstdint>

namespace orv3d {

// What a TIFF's first directory must describe.
enum class TiffShape {
    Any,         // any image the library reads
    SingleFloat, // one 32-bit IEEE float sample per pixel
};

// Whether the bytes hold a TIFF whose first directory lies inside them and describes an image of
// the given shape with sample counts and sizes the library handles. Only classic TIFF.
bool TiffHeaderIsSound(const uint8_t* bytes, size_t size, TiffShape shape);

// Whether the file bytes of format `fif` pass the checks of that format (formats without
// checks pass).
bool ImageHeaderIsSound(FREE_IMAGE_FORMAT fif, const uint8_t* bytes, size_t size);

} // namespace orv3d
