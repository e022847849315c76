#pragma once
// libtiff's messages while the image-file library reads and writes TIFF files through it.
// Process-wide and installed once each: call them before the first TIFF is read or written, from
// any thread. Every other message of libtiff goes where it went before.
namespace platform {

// That library asks libtiff for each EXIF tag it knows, and libtiff reports every one a file
// lacks as an error, "TIFFFieldWithTag: Internal error, unknown tag 0x829a." on standard error:
// 58 such lines for one plain TIFF read back. Those lookups are dropped.
void quiet_tiff_tag_lookups();

// The range-map files keep Deflate under its first code (32946), which their readers know; libtiff
// warns at every such write that another code is more widely supported ("Creating TIFF with
// legacy Deflate codec identifier"). That warning is dropped.
void quiet_tiff_legacy_deflate_warning();

} // namespace platform
