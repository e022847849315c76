#pragma once
// libtiff's messages while the image-file library reads a TIFF file through it. That library asks
// libtiff for each EXIF tag it knows, and libtiff reports every one a file lacks as an error,
// "TIFFFieldWithTag: Internal error, unknown tag 0x829a." on standard error: 58 such lines for
// one plain TIFF read back. Those lookups are dropped; every other message of libtiff goes where
// it went before. Process-wide and installed once: call it before the first TIFF is read, from
// any thread.
namespace platform {

void quiet_tiff_tag_lookups();

} // namespace platform
