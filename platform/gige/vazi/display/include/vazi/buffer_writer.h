// Image files of buffers: BMP (the image converted to 24-bit colour through the writer's
// converter, so its Bayer and RGB filters apply), raw (the image's bytes as received) and TIFF
// (8- and 16-bit grey as they are, everything else converted to 24-bit colour). A file is written
// to a temporary name beside it and renamed over the target, so a failed write leaves no partial
// file.
//
// A writer belongs to one thread at a time.
#pragma once

#include "vazi/buffer_converter.h"

#include <cstdint>

enum PvBufferFormatType {
    PvBufferFormatBMP = 0,
    PvBufferFormatRaw = 1,
    PvBufferFormatTIFF = 2,
};

class VZ_EXPORT PvBufferWriter {
public:
    PvBufferWriter();
    ~PvBufferWriter();
    PvBufferWriter(const PvBufferWriter&) = delete;
    PvBufferWriter& operator=(const PvBufferWriter&) = delete;

    // CANNOT_WRITE_FILE when the file cannot be written (nothing is left behind), NOT_SUPPORTED
    // for an image without a conversion, INVALID_DATA for a buffer without an image.
    PvResult Store(const PvBuffer* buffer, const PvString& path, PvBufferFormatType format,
                   std::uint32_t* bytes_written = nullptr);
    PvBufferConverter& GetConverter() { return converter_; }

private:
    PvBufferConverter converter_;
    PvBuffer converted_;
};
