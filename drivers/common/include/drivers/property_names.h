#pragma once
// The model-dependent renames of camera property names on the GigE 3D cameras: a fixed table of 44
// entries, each keyed by the camera model number in decimal, ',' and a name. The 3D camera
// interface applies it before it calls the GigE driver, and the driver to a few names of its own.
// A table never changes after it is built, so any number of threads may read it.
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>

namespace orv3d::driver {

class PropertyNameTable {
public:
    PropertyNameTable();

    // The table's value for (model, name) when it has a non-empty one; the name otherwise.
    std::string Lookup(int32_t model, const std::string& name) const;
    // Whether the table's value for (model, key_name) is exactly `name` (a missing key has the
    // empty value, which no name equals).
    bool Test(int32_t model, const std::string& key_name, const std::string& name) const;
    size_t size() const { return table_.size(); }

    // One table for the whole process.
    static const PropertyNameTable& Shared();

private:
    std::map<std::string, std::string> table_;
};

} // namespace orv3d::driver
