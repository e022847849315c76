// The range filter: stretches the samples between a dark and a light level over 0..255 (below
// dark 0, above light 255) and counts a 256-bin histogram of every image it sees. It works on
// images of 8-bit samples (Mono8, the 8-bit Bayer mosaics, 8-bit RGB/BGR, alpha left alone);
// others pass through and leave the histogram empty.
//
// The filter may be set on one thread while another processes images.
#pragma once

#include "vazi/configuration.h"
#include "vazi/stream.h"

#include <array>
#include <cstdint>
#include <mutex>

class VZ_EXPORT PvRangeFilter {
public:
    PvRangeFilter();
    ~PvRangeFilter();
    PvRangeFilter(const PvRangeFilter&) = delete;
    PvRangeFilter& operator=(const PvRangeFilter&) = delete;

    bool IsEnabled() const;
    void SetEnabled(bool on);
    std::uint8_t GetDark() const;
    std::uint8_t GetLight() const;
    // INVALID_PARAMETER unless dark < light afterwards.
    PvResult SetDark(std::uint8_t dark);
    PvResult SetLight(std::uint8_t light);

    // The image to show: `input` itself while disabled or for an image it does not work on, else
    // the filter's own copy (valid until the next Process). The histogram is of `input`.
    const PvBuffer* Process(const PvBuffer* input);
    // The last histogram and its largest count.
    PvResult GetHistogram(std::uint32_t* bins, std::uint32_t count, std::uint32_t& max) const;
    // Dark and light from the last histogram: its lowest and highest non-empty bins.
    PvResult AutoConfigure();

    // Keys "rangefilterenabled" ("true"/"false"), "rangefilterdark", "rangefilterlight".
    PvResult Save(PvConfigurationWriter& writer) const;
    // Absent keys keep the value; a pair that is not dark < light is refused as a whole.
    PvResult Load(PvConfigurationReader& reader);

private:
    mutable std::mutex mutex_;
    bool enabled_ = false;
    std::uint8_t dark_ = 0, light_ = 255;
    std::array<std::uint32_t, 256> histogram_{};
    PvBuffer output_;
};
