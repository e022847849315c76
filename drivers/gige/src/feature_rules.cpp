// The shared value rules: bounded formatting, clamped truncation, the writes that need acquisition
// stopped, peak-window targets, integer parsing and the trigger source names.
#include "feature_rules.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>

#include "acquire/error.h"
#include "drivers/property_names.h"
#include "feature_names.h"

namespace orv3d::core::driver {

// The text is built in a 128-byte buffer, so a result longer than 127 characters is cut there.
std::string Printf(const char* format, ...) {
    char text[128];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    return text;
}

int32_t Truncated(double v) {
    if (!(v == v))
        return 0;
    // The clamp comes before the cast because converting a double outside the int32 range is
    // undefined. 3e9 gives 2147483647 and -2.7 gives -2.
    return static_cast<int32_t>(std::clamp(std::trunc(v), double(INT32_MIN), double(INT32_MAX)));
}

// Expects the feature name after translation, as WriteTarget returns it, not the caller's property
// name. Models outside 1 to 5 never ask for a stop.
bool NeedsStop(int32_t model, const std::string& target) {
    if (model < 1 || model > 5)
        return false;
    static constexpr const char* kAlways[] = {
        "Width",       "Height",      "CameraHeadReset",       "PixelFormat",
        "UserSetSave", "UserSetLoad", "CameraHeadFactoryReset"};
    for (const char* name : kAlways)
        if (target == name)
            return true;
    if (target == (model == 1 ? "Window_H" : "Peak0_3DH"))
        return true;
    return orv3d::driver::PropertyNameTable::Shared().Test(model, "PeakDetector_Mode", target);
}

std::string WriteTarget(int32_t model, const std::string& name) {
    if (name != "Window.Y" && name != "Window.H")
        return TranslateFeatureName(model, name);
    const bool y = name == "Window.Y";
    if (model == 1)
        return y ? "OffsetY" : "Window_H";
    if (model >= 2 && model <= 5)
        return y ? "Peak0_3DY" : "Peak0_3DH";
    throw orv3d::Error(-18, "gige fgd Feature name %s not found", name.c_str());
}

int64_t ParseInteger(const std::string& target, const std::string& value) {
    // strtol sets errno only on failure, so an old ERANGE would otherwise reject a good number.
    errno = 0;
    char* end = nullptr;
    const long parsed = std::strtol(value.c_str(), &end, 10);
    // An end pointer still at the start means no digits were read. Text after the number is
    // ignored, so "12abc" gives 12.
    if (end == value.c_str() || errno == ERANGE || parsed < INT32_MIN || parsed > INT32_MAX)
        throw orv3d::Error(-18, "feature %s: value out of range", target.c_str());
    return parsed;
}

const char* TriggerSourceText(int source_value) {
    switch (source_value) {
    case 2:
        return "2";
    case 25:
        return "1";
    case 32:
        return "4";
    default:
        return "3";
    }
}

// Slot 0 only fills the array so that numbers 1 to 4 index it directly. Anything else gives null,
// which setGenICamFeatureS turns into TriggerMode "Off".
const char* TriggerSourceName(int number) {
    static constexpr const char* kSources[] = {nullptr, "PLC_Q4", "Line1", "Software", "ABTrigger"};
    return number >= 1 && number <= 4 ? kSources[number] : nullptr;
}

} // namespace orv3d::core::driver
