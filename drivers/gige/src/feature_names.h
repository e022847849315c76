#pragma once
// The fixed rename of every property name the GigE driver receives into a GenICam feature name,
// and the ".Min" / ".Max" suffixes of reads.
#include <cstdint>
#include <string>

namespace orv3d::core::driver {

std::string TranslateFeatureName(int32_t model, const std::string& name);

enum class Limit { Value, Min, Max };
// Cuts `name` at its first ".Min" (or, without one, its first ".Max") and says which limit the
// read asks for.
Limit StripMinMax(std::string& name);

} // namespace orv3d::core::driver
