#pragma once
// A 3D laser-triangulation camera on a simulated serial port: an E-generation register device
// whose registers hold the properties that describe the frames of one synthetic-frame setting
// (simulators/frames3d), served by the test plug-in "vz3dfixture". Its port reports a
// manufacturer text of its own, so that it can stand behind a frame grabber of any family.
#include <cstdint>
#include <string>

#include "frames3d/frames3d.h"
#include "simulators/cam3d_registers.h"
#include "simulators/ecam.h"

namespace simulators::cam3d {

// The plug-in the camera's name text selects.
inline constexpr const char* kPluginName = "vz3dfixture";

class Camera3D : public ecam::ECamera {
public:
    // `typecode` goes to the device header ("Header.Typecode").
    Camera3D(const frames3d::Setting& setting, std::string manufacturer,
             uint16_t typecode = 0x0155);

    std::string manufacturer() const override { return manufacturer_; }

    // Register access by property address.
    int32_t read_int(uint16_t address) const;
    void write_int(uint16_t address, int32_t value);
    // Replaces "CameraName" (cut to 31 characters).
    void set_camera_name(const std::string& name);

    const frames3d::Setting& setting() const { return setting_; }

private:
    frames3d::Setting setting_;
    std::string manufacturer_;
};

// Offers Camera3D under `name` in SERLINK_SIMULATED; `created` (optional) receives each one made.
void register_camera3d(const std::string& name, const frames3d::Setting& setting,
                       const std::string& manufacturer, Camera3D** created = nullptr,
                       uint16_t typecode = 0x0155);

} // namespace simulators::cam3d
