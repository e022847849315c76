// The range filter's stretch and histogram over 8-bit images, its automatic levels, and its
// settings in configuration files.
#include "vazi/range_filter.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace {
// Bytes per pixel and how many of them are colour samples, for the images the filter works on.
bool layout(PvPixelType t, unsigned& step, unsigned& samples) {
    // step is the distance between pixels and samples the number of leading bytes to count and
    // stretch. For other formats both stay untouched, and Process() passes the image through.
    switch (t) {
    case PvPixelMono8:
    case PvPixelBayerGR8:
    case PvPixelBayerRG8:
    case PvPixelBayerGB8:
    case PvPixelBayerBG8:
        // A Bayer byte is one sample whatever its colour, so all four patterns are treated like
        // grey.
        step = samples = 1;
        return true;
    case PvPixelRGB8:
    case PvPixelBGR8:
        step = samples = 3;
        return true;
    case PvPixelRGBa8:
    case PvPixelBGRa8:
        // The fourth byte is alpha, which is neither counted nor stretched.
        step = 4, samples = 3;
        return true;
    default:
        return false;
    }
}
} // namespace

PvRangeFilter::PvRangeFilter() = default;
PvRangeFilter::~PvRangeFilter() = default;

bool PvRangeFilter::IsEnabled() const {
    // One mutex covers the settings, the histogram and the output. Process() holds it for a whole
    // image, so this call may wait that long.
    std::lock_guard lock(mutex_);
    return enabled_;
}
void PvRangeFilter::SetEnabled(bool on) {
    std::lock_guard lock(mutex_);
    enabled_ = on;
}
std::uint8_t PvRangeFilter::GetDark() const {
    std::lock_guard lock(mutex_);
    return dark_;
}
std::uint8_t PvRangeFilter::GetLight() const {
    std::lock_guard lock(mutex_);
    return light_;
}
PvResult PvRangeFilter::SetDark(std::uint8_t dark) {
    std::lock_guard lock(mutex_);
    // Dark stays strictly below light, which keeps the divisor in Process() at 1 or more.
    if (dark >= light_)
        return {PvResult::Code::INVALID_PARAMETER, "the dark level must stay below the light one"};
    dark_ = dark;
    return {};
}
PvResult PvRangeFilter::SetLight(std::uint8_t light) {
    std::lock_guard lock(mutex_);
    // Each setter checks against the other's current level, so order matters when both move: going
    // from 0 and 100 to 150 and 200, set light first.
    if (light <= dark_)
        return {PvResult::Code::INVALID_PARAMETER, "the light level must stay above the dark one"};
    light_ = light;
    return {};
}

const PvBuffer* PvRangeFilter::Process(const PvBuffer* input) {
    if (input == nullptr)
        return nullptr;
    std::lock_guard lock(mutex_);
    // Cleared before the format check, so after an unsupported image AutoConfigure() reports that
    // none was seen instead of using old counts.
    histogram_.fill(0);
    const PvImage* in = input->GetImage();
    unsigned step = 0, samples = 0;
    const std::size_t line = in->GetLineSize();
    const std::uint64_t available = in->IsAttached() ? in->GetDataSize() : input->GetSize();
    // An image that cannot be filtered comes back as the input pointer itself, so callers must not
    // assume that they get a separate buffer.
    if (!layout(in->GetPixelType(), step, samples) || in->GetWidth() == 0 ||
        available < in->GetImageSize() || in->GetDataPointer() == nullptr)
        return input;
    const std::uint32_t w = in->GetWidth(), h = in->GetHeight();
    // Every byte of a line a sample (no alpha): lines as plain byte runs.
    const bool dense = samples == step;
    // Pixel bytes in a line without its padding, which must not enter the histogram.
    const std::size_t run = std::size_t{w} * step;
    if (dense) {
        // Four part histograms: neighbouring equal bytes do not wait on each other's count.
        std::array<std::array<std::uint32_t, 256>, 4> part{};
        for (std::uint32_t y = 0; y < h; ++y) {
            const std::uint8_t* s = in->GetDataPointer() + y * line;
            std::size_t i = 0;
            // Whole groups of four first, then the rest: with run = 10, bytes 0 to 7 go here and
            // bytes 8 and 9 through the loop below.
            for (; i + 4 <= run; i += 4) {
                ++part[0][s[i]];
                ++part[1][s[i + 1]];
                ++part[2][s[i + 2]];
                ++part[3][s[i + 3]];
            }
            for (; i < run; ++i)
                ++part[0][s[i]];
        }
        for (int v = 0; v < 256; ++v)
            histogram_[v] = part[0][v] + part[1][v] + part[2][v] + part[3][v];
    } else {
        for (std::uint32_t y = 0; y < h; ++y) {
            const std::uint8_t* s = in->GetDataPointer() + y * line;
            for (std::uint32_t x = 0; x < w; ++x, s += step)
                for (unsigned c = 0; c < samples; ++c)
                    ++histogram_[s[c]];
        }
    }
    // Counting comes before this test, so the histogram and the automatic levels work while the
    // stretch is off.
    if (!enabled_)
        return input;
    // The output takes the same padding as the input, which is why the offset y * line fits both.
    // If the allocation fails, the unstretched input is returned.
    if (!output_.GetImage()
             ->Alloc(w, h, in->GetPixelType(), in->GetPaddingX(), in->GetPaddingY())
             .IsOK())
        return input;
    std::uint8_t map[256];
    // With dark 50 and light 150 the span is 100, and level 100 becomes (50 * 255 + 50) / 100 =
    // 128; adding half the span rounds to nearest.
    const int span = light_ - dark_;
    for (int v = 0; v < 256; ++v)
        map[v] = static_cast<std::uint8_t>(v <= dark_    ? 0
                                           : v >= light_ ? 255
                                                         : ((v - dark_) * 255 + span / 2) / span);
    std::uint8_t* o = output_.GetImage()->GetDataPointer();
    for (std::uint32_t y = 0; y < h; ++y) {
        const std::uint8_t* s = in->GetDataPointer() + y * line;
        std::uint8_t* d = o + y * line;
        if (dense) {
            for (std::size_t i = 0; i < run; ++i)
                d[i] = map[s[i]];
            continue;
        }
        for (std::uint32_t x = 0; x < w; ++x, s += step, d += step) {
            for (unsigned c = 0; c < samples; ++c)
                d[c] = map[s[c]];
            // Alpha is copied unchanged, since the output buffer would otherwise keep whatever it
            // held there.
            for (unsigned c = samples; c < step; ++c)
                d[c] = s[c];
        }
    }
    // The result belongs to the filter and is overwritten by a later call that stretches an image.
    return &output_;
}

PvResult PvRangeFilter::GetHistogram(std::uint32_t* bins, std::uint32_t count,
                                     std::uint32_t& max) const {
    if (bins == nullptr || count < 256)
        return {PvResult::Code::BUFFER_TOO_SMALL, "256 bins are needed"};
    std::lock_guard lock(mutex_);
    std::copy(histogram_.begin(), histogram_.end(), bins);
    // The count in the fullest bin, not its grey level. The counts describe the input before
    // stretching.
    max = *std::max_element(histogram_.begin(), histogram_.end());
    return {};
}

PvResult PvRangeFilter::AutoConfigure() {
    std::lock_guard lock(mutex_);
    int low = 0, high = 255;
    // Finds the lowest and highest levels present, however few pixels have them. An empty
    // histogram must return here: the downward search relies on some bin being filled.
    while (low < 256 && histogram_[low] == 0)
        ++low;
    if (low == 256)
        return {PvResult::Code::STATE_ERROR, "no image seen yet"};
    while (histogram_[high] == 0)
        --high;
    // A uniform image at 80 gives 80 and 81, and one at 255 gives 254 and 255, so dark stays below
    // light.
    if (high == low) { // one level: keep a span of one around it
        if (high < 255)
            ++high;
        else
            --low;
    }
    // Written directly as a pair: the setters take the same lock and would compare each new level
    // with the other's old one.
    dark_ = static_cast<std::uint8_t>(low);
    light_ = static_cast<std::uint8_t>(high);
    return {};
}

PvResult PvRangeFilter::Save(PvConfigurationWriter& writer) const {
    bool on;
    int dark, light;
    {
        // The three values are copied under the lock as one consistent set, and the writer runs
        // after it is released.
        std::lock_guard lock(mutex_);
        on = enabled_;
        dark = dark_;
        light = light_;
    }
    writer.Store(PvString(on ? "true" : "false"), "rangefilterenabled");
    writer.Store(PvString(std::to_string(dark)), "rangefilterdark");
    return writer.Store(PvString(std::to_string(light)), "rangefilterlight");
}

PvResult PvRangeFilter::Load(PvConfigurationReader& reader) {
    PvString text;
    std::lock_guard lock(mutex_);
    // A missing key keeps the current state; any stored text other than "true" turns the filter
    // off.
    if (reader.Restore(PvString("rangefilterenabled"), text).IsOK())
        enabled_ = text == "true";
    // Both levels are read into locals that start from the current values, so they are checked as
    // a pair, whatever their order, before either is changed.
    int dark = dark_, light = light_;
    auto level = [&](const char* key, int& value) {
        if (!reader.Restore(PvString(key), text).IsOK())
            return;
        char* end = nullptr;
        const long v = std::strtol(text.GetAscii(), &end, 10);
        // Text that is not a whole number from 0 to 255 is ignored, and the current level stands
        // in for it.
        if (end != text.GetAscii() && *end == '\0' && v >= 0 && v <= 255)
            value = static_cast<int>(v);
    };
    level("rangefilterdark", dark);
    level("rangefilterlight", light);
    // With a current light of 100, a stored dark of 200 and no stored light, the pair is refused
    // and both levels stay. The enabled setting read above is kept even so.
    if (dark >= light)
        return {PvResult::Code::INVALID_DATA, "the stored range is empty"};
    dark_ = static_cast<std::uint8_t>(dark);
    light_ = static_cast<std::uint8_t>(light);
    return {};
}
