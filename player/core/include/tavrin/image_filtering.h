// The player's image filters: Bayer interpolation and the RGB filter for every conversion (the
// display's and the image files'), the range filter for every displayed buffer and the tap
// geometry of multi-tap cameras. The display thread and image saving read them while the
// filtering window changes them, so every access goes through the object's lock (the range and
// RGB filters also lock themselves).
#pragma once

#include "tavrin/persistent.h"
#include "vazi/buffer_converter.h"
#include "vazi/range_filter.h"

#include <cstdint>
#include <mutex>

namespace tavrin {

class ImageFiltering : public Persistent {
public:
    ImageFiltering() = default;

    void ConfigureConverter(PvBufferConverter& converter) const;
    void ResetRGBFilter();

    std::int32_t GetBayerFilter() const;
    void SetBayerFilter(std::int32_t filter);
    bool IsRGBFilterEnabled() const;
    void SetRGBFilterEnabled(bool on);
    std::int32_t GetTapGeometry() const;
    void SetTapGeometry(std::int32_t geometry);
    PvBufferConverterRGBFilter& GetRGBFilter() { return rgb_; }
    PvRangeFilter& GetRangeFilter() { return range_; }

    PvResult Save(PvConfigurationWriter& writer) override;
    PvResult Load(PvConfigurationReader& reader) override;

private:
    mutable std::mutex mutex_; // Bayer filter, RGB switch, tap geometry, and loads as a whole
    std::int32_t bayer_ = 1;
    bool rgb_enabled_ = false;
    PvBufferConverterRGBFilter rgb_;
    PvRangeFilter range_;
    std::int32_t tap_geometry_ = -1;
};

// The filtering window's slider and spin scales.
int GainToSliderPosition(double gain, int min_position = 0, int max_position = 1000);
double SliderPositionToGain(int position);
int GainToSpinPosition(double gain, int min_position = 0, int max_position = 2550);
double SpinPositionToGain(int position);
int OffsetToSliderPosition(int offset);
int SliderPositionToOffset(int position);

} // namespace tavrin
