#pragma once
// The 3D camera models and families a camera's model name gives, shared by the GigE driver and
// the 3D camera interface.
#include <cstdint>
#include <string>

namespace orv3d::driver {

inline constexpr int32_t kUnknownModel = 6;
inline constexpr int32_t kUnknownFamily = 3;

// 0..5 for a name with "F2".."F7" (tested in that order), 2 for "H4", "H6" or "H8", else 6.
int32_t CameraModelFromName(const std::string& name);
// 0 "Ossel", 1 "Tesk", 2 "Varnok" (tested in that order), else 3.
int32_t CameraFamilyFromName(const std::string& name);

} // namespace orv3d::driver
