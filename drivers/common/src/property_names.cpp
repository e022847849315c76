// The 44 renames of the GigE 3D cameras' property names by model, built once and shared.
#include "drivers/property_names.h"

#include <initializer_list>

namespace orv3d::driver {

namespace {
// Model 4 and "Window.X" make "4,Window.X"; entries and lookups must both build their keys here to
// match.
std::string Key(int32_t model, const std::string& name) {
    return std::to_string(model) + "," + name;
}
} // namespace

PropertyNameTable::PropertyNameTable() {
    // Adds one entry per listed model. Assignment through the index means a repeated key would
    // replace the earlier value and leave size() short.
    auto add = [this](std::initializer_list<int> models, const char* name, const char* value) {
        for (int m : models)
            table_[Key(m, name)] = value;
    };
    add({0}, "PeakDetector_Mode", "PeakDetector.Mode");
    add({1, 2, 3, 4}, "Window.X", "OffsetX");
    add({1, 2, 3, 4}, "Window.W", "Width");
    add({1, 2, 3, 4}, "Reset", "CameraHeadReset");
    add({1, 2, 3, 4}, "FactoryReset", "CameraHeadFactoryReset");
    add({1, 2, 3, 4}, "StoreDefaults", "CameraHeadStoreDefaults");
    // Mapping a name to itself changes nothing for Lookup, but it lets Test confirm that this
    // model uses the name; without the entry Test would return false.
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
}

// One step only: the value found is not looked up again, so entries cannot chain or loop.
std::string PropertyNameTable::Lookup(int32_t model, const std::string& name) const {
    auto it = table_.find(Key(model, name));
    if (it != table_.end() && !it->second.empty())
        return it->second;
    return name;
}

// There is no fallback to the name as in Lookup: for model 5 and "Window.X", Lookup returns
// "Window.X" while Test against that same name is false.
bool PropertyNameTable::Test(int32_t model, const std::string& key_name,
                             const std::string& name) const {
    auto it = table_.find(Key(model, key_name));
    return (it != table_.end() ? it->second : std::string()) == name;
}

const PropertyNameTable& PropertyNameTable::Shared() {
    // C++ initialises a local static once even when several threads arrive together, and the table
    // is const from then on.
    static const PropertyNameTable table;
    return table;
}

} // namespace orv3d::driver
