#pragma once
// A 3D laser-triangulation camera on a simulated serial port: an E-generation register device
// whose registers hold the properties that describe the frames of one synthetic-frame setting
// (simulators/frames3d) and the window and peak-window limits of the camera types F2 to F7,
// served by the plug-in "vz3dfixture" ("vz3dfixture_f2" for the F2). Its port reports a
// manufacturer text of its own, so that it can stand behind a frame grabber of any family.
//
// The camera keeps a copy of the registers that shape its frames, which a frame source on
// another thread (a simulated board's pacer) may read at any time: write_int(), the PC's writes
// and the resets keep it current, poke() does not. Its name, window and thresholds are part of
// its power-up and factory images, so no reset loses them.
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "frames3d/frames3d.h"
#include "simulators/cam3d_registers.h"
#include "simulators/ecam.h"

namespace simulators::cam3d {

// The plug-in the camera's name text selects: the F2 camera knows its properties by the dotted
// names only, the later types by the names of their type as well.
inline constexpr const char* kPluginName = "vz3dfixture";
inline constexpr const char* kF2PluginName = "vz3dfixture_f2";
const char* PluginNameOf(int32_t model);

// The registers that shape a frame, as the camera holds them.
struct FrameRegisters {
    int32_t mode = 0;
    int32_t data_format = 0;
    int32_t peaks = 1;
    int32_t resolution = 0;
    int32_t status_line = 0;
    int32_t width = 0;  // Window.W
    int32_t height = 0; // Window.H
    int32_t max_width = 0;
};

// The copy of FrameRegisters a camera shares with the frame sources that follow it.
class SharedFrameRegisters {
public:
    FrameRegisters get() const {
        std::lock_guard lock(mutex_);
        return registers_;
    }
    void set(const FrameRegisters& r) {
        std::lock_guard lock(mutex_);
        registers_ = r;
    }

private:
    mutable std::mutex mutex_;
    FrameRegisters registers_;
};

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
    // What the camera's frames look like now, shared with whoever delivers them.
    std::shared_ptr<const SharedFrameRegisters> frame_registers() const { return shared_; }

    bool power_up_from(const std::vector<uint8_t>& stored) override;

protected:
    void store(uint16_t address, uint8_t value) override;
    void command(uint8_t value) override;

private:
    void publish();

    frames3d::Setting setting_;
    std::string manufacturer_;
    std::shared_ptr<SharedFrameRegisters> shared_;
};

// The synthetic-frame setting of a frame of `base`'s camera model made while the camera holds
// `registers`: mode, resolution, data format, peaks and the window, which gives the number of
// profile points and 2D image lines.
frames3d::Setting SettingOf(const frames3d::Setting& base, const FrameRegisters& registers);

// Offers Camera3D under `name` in SERLINK_SIMULATED; `created` (optional) receives each one made.
void register_camera3d(const std::string& name, const frames3d::Setting& setting,
                       const std::string& manufacturer, Camera3D** created = nullptr,
                       uint16_t typecode = 0x0155);

} // namespace simulators::cam3d
