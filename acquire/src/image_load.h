#pragma once
// Loads through the image-file library that refuse what it cannot decode whole: a header that
// fails the checks of image_screen.h or claims more pixels than its payload can hold is refused
// before any pixel memory is taken, and a bitmap the library returns after reporting a decoding
// problem is discarded.
#include <FreeImage.h>
#include <cstdint>
#include <string>

namespace orv3d {

// The most bitmap bytes one byte of payload may stand for. Above the worst expansion of the
// codings the project's image files use (Deflate about 1032:1, LZW about 2730:1, run lengths far
// less), far below what a forged header can claim.
constexpr uint64_t kMaxBitmapBytesPerPayloadByte = 4096;

// The bitmap in format `fif` that a file's whole content `bytes` holds, or null.
FIBITMAP* LoadImageBytes(FREE_IMAGE_FORMAT fif, const std::string& bytes, int flags);

// The bitmap in format `fif` that the memory stream `memory` over `bytes` holds, or null.
FIBITMAP* LoadImageMemory(FREE_IMAGE_FORMAT fif, FIMEMORY* memory, const uint8_t* bytes,
                          size_t size, int flags);

// Called by the image library's message hook: a message while a load runs on this thread marks
// that load as failed.
void NoteImageLibraryMessage();

} // namespace orv3d
