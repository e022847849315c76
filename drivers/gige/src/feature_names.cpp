// The fixed table of property-to-feature renames with its model-dependent cases, and the
// ".Min" / ".Max" suffixes split off a name.
#include "feature_names.h"

namespace orv3d::core::driver {

// Tries Window.Y first, then an exact match in the table, then the general rule. "Trigger.Delay"
// becomes "TriggerDelay" by the table, while a name outside it such as "A.B.C" becomes "A_B.C",
// since only the first dot is replaced.
std::string TranslateFeatureName(int32_t model, const std::string& name) {
    static constexpr struct {
        const char* from;
        const char* to;
    } kFixed[] = {
        {"Window.X", "OffsetX"},
        {"Window.W", "Width"},
        {"Window.H", "Height"},
        {"CameraName", "DeviceModelName"},
        {"Reset", "CameraHeadReset"},
        {"FactoryReset", "CameraHeadFactoryReset"},
        {"StoreDefaults", "CameraHeadStoreDefaults"},
        {"DataResolution", "PixelFormat"},
        {"Voltages.BlackLevelOffset", "BlackLevel"},
        {"Trigger.Delay", "TriggerDelay"},
        {"Trigger.Source", "TriggerSource"},
    };
    if (name == "Window.Y") {
        if (model == 1)
            return "OffsetY";
        if (model >= 2 && model <= 5)
            return "Peak0_3DY";
        // For other models the name keeps its dot, as this return bypasses the general rule.
        return name;
    }
    for (const auto& f : kFixed)
        if (name == f.from)
            return f.to;
    std::string out = name;
    const size_t dot = out.find('.');
    if (dot != std::string::npos)
        out[dot] = '_';
    return out;
}

// Shortens the caller's string in place: "Trigger.Delay.Min" becomes "Trigger.Delay" and gives
// Limit::Min. It has to run before TranslateFeatureName, which would turn "Gain.Min" into
// "Gain_Min" and hide the suffix.
Limit StripMinMax(std::string& name) {
    size_t at = name.find(".Min");
    if (at != std::string::npos) {
        name.erase(at);
        return Limit::Min;
    }
    at = name.find(".Max");
    if (at != std::string::npos) {
        name.erase(at);
        return Limit::Max;
    }
    return Limit::Value;
}

} // namespace orv3d::core::driver
