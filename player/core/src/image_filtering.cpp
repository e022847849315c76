// The image filters applied to converters, their project entries, and the slider and spin
// positions of gains and offsets.
#include "tavrin/image_filtering.h"

#include "vazi/tap_filter.h"

#include <algorithm>
#include <cmath>
#include <locale>
#include <sstream>

namespace tavrin {

namespace {

// Keeps the colour, Bayer, range and tap settings behind one mutex, applies them to converters,
// and stores them as text entries in a project. ConfigureConverter is the way from settings to
// pictures: the display thread calls it before showing a buffer and image saving before writing
// one, so a change shows in the next picture. Load first returns to defaults and then takes over
// the entries it can read. The free functions at the end translate gains and offsets to slider and
// spin positions and back.
std::string format_gain(double gain) {
    std::ostringstream s;
    // The classic locale fixes the decimal point, so a project written under one system language
    // reads back under another. The default precision keeps six digits: 1.23456789 is stored as
    // 1.23457.
    s.imbue(std::locale::classic());
    s << gain;
    return s.str();
}

// Gains and offsets as stored; a text that is no number keeps the value.
bool parse_double(const std::string& text, double& value) {
    std::istringstream s(text);
    s.imbue(std::locale::classic());
    double parsed = 0;
    // Only the start of the text has to be a number: "1.5x" gives 1.5.
    if (!(s >> parsed))
        return false;
    value = parsed;
    return true;
}

bool parse_int(const std::string& text, std::int32_t& value) {
    std::istringstream s(text);
    s.imbue(std::locale::classic());
    std::int32_t parsed = 0;
    // A number outside the 32-bit range fails here as well, and value stays as it was.
    if (!(s >> parsed))
        return false;
    value = parsed;
    return true;
}

} // namespace

// Only 2 selects the 3x3 filter; any other value means the simple one. The RGB filter is removed
// explicitly when disabled, since the same converter may still carry it from an earlier call.
void ImageFiltering::ConfigureConverter(PvBufferConverter& converter) const {
    std::lock_guard lock(mutex_);
    converter.SetBayerFilter(bayer_ == 2 ? PvBayerFilter3X3 : PvBayerFilterSimple);
    if (rgb_enabled_)
        converter.SetRGBFilter(rgb_);
    else
        converter.ResetRGBFilter();
}

void ImageFiltering::ResetRGBFilter() {
    rgb_.Reset();
}

std::int32_t ImageFiltering::GetBayerFilter() const {
    std::lock_guard lock(mutex_);
    return bayer_;
}

void ImageFiltering::SetBayerFilter(std::int32_t filter) {
    std::lock_guard lock(mutex_);
    bayer_ = filter;
}

bool ImageFiltering::IsRGBFilterEnabled() const {
    std::lock_guard lock(mutex_);
    return rgb_enabled_;
}

void ImageFiltering::SetRGBFilterEnabled(bool on) {
    std::lock_guard lock(mutex_);
    rgb_enabled_ = on;
}

std::int32_t ImageFiltering::GetTapGeometry() const {
    std::lock_guard lock(mutex_);
    return tap_geometry_;
}

void ImageFiltering::SetTapGeometry(std::int32_t geometry) {
    std::lock_guard lock(mutex_);
    tap_geometry_ = geometry;
}

PvResult ImageFiltering::Save(PvConfigurationWriter& writer) {
    std::lock_guard lock(mutex_);
    writer.Store(PvString("1.0.0.0"), PvString("filteringdlgversion"));
    writer.Store(PvString(rgb_enabled_ ? "true" : "false"), PvString("filterrgbenabled"));
    writer.Store(PvString(format_gain(rgb_.GetGainR())), PvString("redgain"));
    writer.Store(PvString(format_gain(rgb_.GetGainG())), PvString("greengain"));
    writer.Store(PvString(format_gain(rgb_.GetGainB())), PvString("bluegain"));
    writer.Store(PvString(std::to_string(rgb_.GetOffsetR())), PvString("redoffset"));
    writer.Store(PvString(std::to_string(rgb_.GetOffsetG())), PvString("greenoffset"));
    writer.Store(PvString(std::to_string(rgb_.GetOffsetB())), PvString("blueoffset"));
    writer.Store(PvString(bayer_ == 2 ? "3x3" : "simple"), PvString("bayerfiltering"));
    range_.Save(writer);
    // The geometry is stored by name. A value that is not in the supported list, such as the -1
    // set by Load, writes no entry, and loading that project gives -1 again.
    for (std::uint32_t i = 0; i < PvTapFilter::GetSupportedGeometryCount(); ++i) {
        if (PvTapFilter::GetSupportedGeometryValue(i) == tap_geometry_) {
            writer.Store(PvTapFilter::GetSupportedGeometryName(i), PvString("tapgeometry"));
            break;
        }
    }
    return PvResult();
}

PvResult ImageFiltering::Load(PvConfigurationReader& reader) {
    std::lock_guard lock(mutex_);
    // Defaults come first, so an entry that is absent or unreadable yields its default and not the
    // value of the project loaded before.
    rgb_enabled_ = false;
    rgb_.Reset();
    bayer_ = 1;
    std::string text;
    if (RestoreText(reader, "filterrgbenabled", text))
        rgb_enabled_ = text == "true";
    double gain = 0;
    if (RestoreText(reader, "redgain", text) && parse_double(text, gain))
        rgb_.SetGainR(gain);
    if (RestoreText(reader, "greengain", text) && parse_double(text, gain))
        rgb_.SetGainG(gain);
    if (RestoreText(reader, "bluegain", text) && parse_double(text, gain))
        rgb_.SetGainB(gain);
    std::int32_t offset = 0;
    if (RestoreText(reader, "redoffset", text) && parse_int(text, offset))
        rgb_.SetOffsetR(offset);
    if (RestoreText(reader, "greenoffset", text) && parse_int(text, offset))
        rgb_.SetOffsetG(offset);
    if (RestoreText(reader, "blueoffset", text) && parse_int(text, offset))
        rgb_.SetOffsetB(offset);
    if (RestoreText(reader, "bayerfiltering", text) && text == "3x3")
        bayer_ = 2;
    range_.Load(reader);
    tap_geometry_ = -1;
    if (RestoreText(reader, "tapgeometry", text)) {
        for (std::uint32_t i = 0; i < PvTapFilter::GetSupportedGeometryCount(); ++i) {
            if (PvTapFilter::GetSupportedGeometryName(i) == text.c_str()) {
                tap_geometry_ = PvTapFilter::GetSupportedGeometryValue(i);
                break;
            }
        }
    }
    return PvResult();
}

// Logarithmic scale from 0 to 16: position 0 gives 0, 900 gives 16 - 16 * 2/3 = 5.33, and 999
// gives 16. The clamp at 999 keeps the logarithm away from zero.
double SliderPositionToGain(int position) {
    const int p = std::clamp(position, 0, 999);
    return 16.0 - 16.0 * std::log(1000.0 - p) / std::log(1000.0);
}

// Inverse of SliderPositionToGain: 5.33 leads to 1000 - 100 = 900. Adding 0.5 rounds to the
// nearest position before the cast cuts off the fraction.
int GainToSliderPosition(double gain, int min_position, int max_position) {
    const int position =
        static_cast<int>(1000.0 - std::exp((16.0 - gain) / 16.0 * std::log(1000.0)) + 0.5);
    return std::clamp(position, min_position, max_position);
}

// Spin positions are tenths of a gain: 2.54 becomes 25, which SpinPositionToGain turns into 2.5.
int GainToSpinPosition(double gain, int min_position, int max_position) {
    return std::clamp(static_cast<int>(gain * 10 + 0.5), min_position, max_position);
}

double SpinPositionToGain(int position) {
    return position / 10.0;
}

// Offsets from -255 to 255 map to 0 to 510, with offset 0 at 255; an offset of 300 ends at 510.
// The way back does not clamp.
int OffsetToSliderPosition(int offset) {
    return std::clamp(offset + 255, 0, 510);
}

int SliderPositionToOffset(int position) {
    return position - 255;
}

} // namespace tavrin
