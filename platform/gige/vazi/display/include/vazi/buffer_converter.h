// Conversion of received images into BGRa8 for display and image files: Mono 8 to 16 bits (packed
// forms included, shown by their 8 most significant bits), 8-bit Bayer mosaics (a simple 2x2
// interpolation or a 3x3 one), and 8-bit RGB/BGR with or without alpha; an RGB filter (gain and
// offset per colour, results clamped to 0..255) applies to every output pixel.
//
// A converter belongs to one thread at a time. A filter may be edited on one thread while another
// copies it into a converter (SetRGBFilter copies, under the filter's own lock).
#pragma once

#include "vazi/stream.h"

#include <cstdint>
#include <memory>
#include <mutex>

enum PvBayerFilter {
    PvBayerFilterSimple = 1, // 2x2: every colour from the pixel's own 2x2 cell
    PvBayerFilter3X3 = 2,    // 3x3: means of the nearest neighbours of each colour
};

class VZ_EXPORT PvBufferConverterRGBFilter {
public:
    PvBufferConverterRGBFilter() = default;
    PvBufferConverterRGBFilter(const PvBufferConverterRGBFilter& other);
    PvBufferConverterRGBFilter& operator=(const PvBufferConverterRGBFilter& other);

    double GetGainR() const;
    double GetGainG() const;
    double GetGainB() const;
    std::int32_t GetOffsetR() const;
    std::int32_t GetOffsetG() const;
    std::int32_t GetOffsetB() const;
    // Gains below 0 count as 0.
    void SetGainR(double gain);
    void SetGainG(double gain);
    void SetGainB(double gain);
    void SetOffsetR(std::int32_t offset);
    void SetOffsetG(std::int32_t offset);
    void SetOffsetB(std::int32_t offset);
    // Gains 1, offsets 0.
    void Reset();
    // Gains that give the three colours of a BGRa8 image the same mean (the green mean; a colour
    // absent from the image keeps its gain); offsets become 0.
    PvResult WhiteBalance(const PvBuffer* bgra);

private:
    mutable std::mutex mutex_;
    double gain_[3] = {1, 1, 1}; // R, G, B
    std::int32_t offset_[3] = {0, 0, 0};
};

class VZ_EXPORT PvBufferConverter {
public:
    // `threads` is kept for callers that size it; conversions run on the calling thread.
    explicit PvBufferConverter(std::uint32_t threads = 1);
    ~PvBufferConverter();
    PvBufferConverter(const PvBufferConverter&) = delete;
    PvBufferConverter& operator=(const PvBufferConverter&) = delete;

    static bool IsConversionSupported(PvPixelType source, PvPixelType destination);

    PvResult SetBayerFilter(PvBayerFilter filter);
    PvBayerFilter GetBayerFilter() const { return bayer_; }
    // A copy of the filter applies to later conversions; Reset goes back to none.
    PvResult SetRGBFilter(const PvBufferConverterRGBFilter& filter);
    PvResult ResetRGBFilter();

    // `destination` as a BGRa8 image of the source's size. Without `reallocate`, a destination
    // whose memory is too small gives BUFFER_TOO_SMALL. `flip_vertical` writes the last line first.
    // Source memory shorter than its image gives INVALID_DATA; a type without a conversion
    // NOT_SUPPORTED.
    PvResult Convert(const PvBuffer* source, PvBuffer* destination, bool reallocate = true,
                     bool flip_vertical = false);

private:
    struct Scratch;
    PvBayerFilter bayer_ = PvBayerFilterSimple;
    bool filtered_ = false;
    std::uint8_t lut_[3][256] = {}; // R, G, B
    std::unique_ptr<Scratch> scratch_;
};
