// The slider scales: positions from values and back for linear, Curvix and logarithmic sliders,
// and the texts shown while moving and when set.
#include "vz3dsuite/slider_scales.h"

#include <cmath>

#include "platform/numbers.h"

namespace vz3dsuite {

namespace {

// The exponents in single precision, as the scales are defined.
constexpr float kCurvixUp = 2.8f, kCurvixSpan = -1.8f, kCurvixDown = 0.35714287f;
// Each pair of up and span exponents adds up to 1 (2.8 - 1.8 and 0.35 + 0.65), so both ends of a
// range map onto themselves. Each down exponent is the reciprocal of its up exponent, which lets
// SliderValue undo LinearOf.
constexpr float kLogUp = 0.35f, kLogSpan = 0.65f, kLogDown = 2.857143f;

bool IsInteger(SliderScale scale) {
    return scale == SliderScale::Int || scale == SliderScale::Curvix;
}

// The linear position of value `v`.
double LinearOf(SliderScale scale, const SliderRange& r, double v) {
    const float span = r.max - r.min;
    const float above = std::fmax(static_cast<float>(v) - r.min, 0.0f); // no power of a negative
    switch (scale) {
    case SliderScale::Curvix:
        // A span of zero raised to -1.8 would be infinite, so an empty range stays at its minimum.
        if (span <= 0.0f)
            return r.min;
        // On a range of 0 to 100 the value 50 gives 100 * 0.5^2.8 = 14.36, cut to 14. SliderValue
        // turns 14 back into 49.55, cut to 49, so a round trip can lose one.
        return std::trunc(std::pow(above, kCurvixUp) * std::pow(span, kCurvixSpan) + r.min);
    case SliderScale::Log:
        if (span <= 0.0f)
            return r.min;
        return std::pow(above, kLogUp) * std::pow(span, kLogSpan) + r.min;
    case SliderScale::Int:
    case SliderScale::Value:
        break;
    }
    return v;
}

} // namespace

SliderRange MakeSliderRange(float min, float max) {
    // One position is a hundredth of the range. Equal ends make the step 0, which the position
    // functions test before they divide by it.
    return {min, max, (max - min) / 100.0f};
}

int LowestPosition(SliderScale scale, const SliderRange& range) {
    if (range.step == 0.0f)
        return 0;
    const int low = static_cast<int>(range.min / range.step);
    return scale == SliderScale::Log ? low + 1 : low;
}

int HighestPosition(const SliderRange& range) {
    return range.step == 0.0f ? 0 : static_cast<int>(range.max / range.step);
}

int SliderPosition(SliderScale scale, const SliderRange& range, double v) {
    if (range.step == 0.0f)
        return 0;
    const double p = LinearOf(scale, range, v) / range.step;
    // Converting an infinity or a NaN to int is undefined, so such a result becomes position 0; a
    // finite one is cut toward zero.
    return std::isfinite(p) ? static_cast<int>(p) : 0;
}

double SliderValue(SliderScale scale, const SliderRange& r, int p) {
    const double s = static_cast<double>(static_cast<float>(p) * r.step);
    const float span = r.max - r.min;
    switch (scale) {
    case SliderScale::Int: {
        const double v = std::trunc(s + 0.5);
        return v < r.min ? r.min : v;
    }
    case SliderScale::Curvix: {
        float lifted = static_cast<float>(std::trunc(s + 0.5));
        lifted = lifted < r.min ? r.min : lifted;
        if (span <= 0.0f)
            return r.min;
        const float ratio = (lifted - r.min) / std::pow(span, kCurvixSpan);
        return std::trunc(std::trunc(std::pow(ratio, kCurvixDown)) + r.min);
    }
    case SliderScale::Log: {
        float lifted = static_cast<float>(s);
        lifted = lifted < r.min ? r.min : lifted;
        if (span <= 0.0f)
            return r.min;
        return std::pow((lifted - r.min) / std::pow(span, kLogSpan), kLogDown) + r.min;
    }
    case SliderScale::Value:
        break;
    }
    return s;
}

std::string SliderMoveText(SliderScale scale, double v) {
    if (IsInteger(scale))
        return std::to_string(static_cast<long>(v));
    const double whole = std::trunc(v);
    // The decimals shrink as the number grows: 3 below 1000, 2 from 1000 to 9999, 1 from 10000.
    return platform::format_fixed(v, whole >= 10000 ? 1 : whole < 1000 ? 3 : 2);
}

std::string SliderSetText(SliderScale scale, double v) {
    return IsInteger(scale) ? std::to_string(static_cast<long>(v)) : platform::format_fixed(v, 3);
}

} // namespace vz3dsuite
