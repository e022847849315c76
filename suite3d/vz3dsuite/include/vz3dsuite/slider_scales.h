#pragma once
// The scales of the four slider controls: a value v, the linear position s on the range
// (s = min at the low end, s = max at the high end) and the slider position p = s / step
// (truncated), with step = (max - min) / 100. Integer sliders are linear (IntSlider) or a power
// law for the camera's Curvix settings (CurvixSlider); float sliders a power law that spreads the
// low end (LogSlider) or linear (ValueSlider). A range with max = min has step 0: every value is
// then at position 0 and every position gives min; values below min count as min.
//
// Any thread (pure functions).
#include <string>

namespace vz3dsuite {

enum class SliderScale { Int, Curvix, Log, Value };

struct SliderRange {
    float min = 0.0f;
    float max = 100.0f;
    float step = 1.0f;
};

// The range of min..max with its step.
SliderRange MakeSliderRange(float min, float max);
// The slider's lowest and highest position for the range (LogSlider starts one above).
int LowestPosition(SliderScale scale, const SliderRange& range);
int HighestPosition(const SliderRange& range);

// Where value `v` puts the slider.
int SliderPosition(SliderScale scale, const SliderRange& range, double v);
// The value of slider position `p` (a whole number for the integer scales).
double SliderValue(SliderScale scale, const SliderRange& range, int p);

// The text of a value after a slider move: "%d" for the integer scales; for the float ones
// "%.1f" from 10000 up, "%.2f" from 1000 up and "%.3f" below (by the value truncated).
std::string SliderMoveText(SliderScale scale, double v);
// The text SetValue writes: "%d", or "%.3f" for the float scales.
std::string SliderSetText(SliderScale scale, double v);

} // namespace vz3dsuite
