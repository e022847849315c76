// The model-dependent renames of property names on GigE cameras: the key is the model number in
// decimal, ',' and the name.
#include <map>
#include <string>

#include "camera.h"

namespace vz3dcam::impl {

namespace {

// Each add writes one entry per model: the models {2, 3} with "Window.Y" give the keys
// "2,Window.Y" and "3,Window.Y". A later add with the same key would replace the earlier value.
std::map<std::string, std::string> BuildTable() {
    std::map<std::string, std::string> t;
    auto add = [&t](std::initializer_list<int> models, const char* name, const char* value) {
        for (int m : models)
            t[std::to_string(m) + "," + name] = value;
    };
    add({0}, "PeakDetector_Mode", "PeakDetector.Mode");
    add({1, 2, 3, 4}, "Window.X", "OffsetX");
    add({1, 2, 3, 4}, "Window.W", "Width");
    add({1, 2, 3, 4}, "Reset", "CameraHeadReset");
    add({1, 2, 3, 4}, "FactoryReset", "CameraHeadFactoryReset");
    add({1, 2, 3, 4}, "StoreDefaults", "CameraHeadStoreDefaults");
    // A name mapped to itself reads the same as a name without an entry; the next row brings the
    // dotted spelling to the same feature.
    add({1}, "PeakDetector_Mode", "PeakDetector_Mode");
    add({1}, "PeakDetector.Mode", "PeakDetector_Mode");
    add({1}, "Window.Y", "OffsetY");
    add({2, 3}, "PeakDetector_Mode", "PeakDetector_Mode");
    add({2, 3}, "PeakDetector.Mode", "PeakDetector_Mode");
    add({2, 3}, "PeakDetector_NrOfPeaks", "PeakDetector_NrOfPeaks");
    add({2, 3}, "PeakDetector.NrOfPeaks", "PeakDetector_NrOfPeaks");
    add({2, 3}, "PeakDetector.DataFormat3D", "PeakDetector_DataFormat3D");
    add({2, 3}, "Window.Y", "Peak0_3DY");
    add({4, 5}, "PeakDetector_Mode", "LineFinder_Mode");
    add({4, 5}, "PeakDetector.Mode", "LineFinder_Mode");
    add({4, 5}, "PeakDetector.DataFormat3D", "LineFinder_DataFormat3D");
    add({4, 5}, "Window.Y", "Peak0_3DY");
    return t;
}

// Built during static initialisation and constant afterwards, so lookups need no lock, but
// initialisers in other source files must not call TranslatePropertyName.
const std::map<std::string, std::string> g_property_names = BuildTable();

} // namespace

// Model 2 with "Window.X" looks up "2,Window.X" and gives "OffsetX"; "Window.H" has no entry and
// comes back unchanged. `name` must not be null.
std::string TranslatePropertyName(int32_t model, const char* name) {
    auto it = g_property_names.find(std::to_string(model) + "," + name);
    if (it != g_property_names.end() && !it->second.empty())
        return it->second;
    return name;
}

} // namespace vz3dcam::impl
