// The camera model and family read from a model name by the codes and family names it contains.
#include "drivers/camera_models.h"

namespace orv3d::driver {

int32_t CameraModelFromName(const std::string& name) {
    static constexpr struct {
        const char* code;
        int32_t model;
    } kCodes[] = {{"F2", 0}, {"F3", 1}, {"F4", 2}, {"F5", 3}, {"F6", 4},
                  {"F7", 5}, {"H4", 2}, {"H6", 2}, {"H8", 2}};
    for (const auto& c : kCodes)
        if (name.find(c.code) != std::string::npos)
            return c.model;
    return kUnknownModel;
}

int32_t CameraFamilyFromName(const std::string& name) {
    static constexpr const char* kFamilies[] = {"Ossel", "Tesk", "Varnok"};
    for (int32_t i = 0; i < 3; ++i)
        if (name.find(kFamilies[i]) != std::string::npos)
            return i;
    return kUnknownFamily;
}

} // namespace orv3d::driver
