#pragma once
// The simulated 3D cameras that programs offer: one Camera3D behind the simulated board of each
// grabber family that has a driver ("cam3d_euresys", "cam3d_sapera", "cam3d_bitflow",
// "cam3d_halvrt5"). The camera's port reports the family's manufacturer text, so the 3D camera
// interface picks that family's driver; the board delivers the camera's frames at a steady rate,
// each made from the camera's registers at the time (mode, window, peaks, resolution), so the
// frames follow every change the PC writes.
//
// The camera type is F4 unless VZ_CAM3D_MODEL names another one ("F2" to "F7"); every type
// starts with a window of about 1024 x 512 pixels.
#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "frames3d/frames3d.h"
#include "platform/grabbers/frame_source.h"
#include "platform/grabbers/sim_board.h"
#include "simulators/cam3d.h"

namespace simulators::cam3d {

// Frames a board makes per second while it acquires.
inline constexpr double kBoardFramesPerSecond = 25.0;

struct BoardFamily {
    const char* name;         // serlink name: "cam3d_" + the driver's name
    const char* manufacturer; // what the port reports
    platform::grabbers::SimBoardControl& (*control)();
    // Tells the board the camera's frame size where the board takes it from a camera file
    // rather than from the driver (MultiCam); null elsewhere.
    void (*camera_file_size)(int32_t width, int32_t height);
};

// The four families, in the order above.
const std::vector<BoardFamily>& BoardFamilies();

// The camera model (0 to 5 for F2 to F7) that VZ_CAM3D_MODEL names; F4 when it is unset or
// empty, and after telling once on standard error that it names no model
// (platform/selecting_variables.h).
int32_t ModelFromEnvironment();

// The setting a board camera of `model` starts with: mode 1 (2D image and peak data), one peak,
// 8 bits, a window of about 1024 x 512.
frames3d::Setting BoardSetting(int32_t model);

// The peak values of frame `number` of `setting`: a laser line that runs across the window as a
// slow wave moving with the frame number; quality, width and line scan as frames3d draws them.
std::vector<frames3d::Point> BoardPoints(const frames3d::Setting& setting, uint64_t number);

// The size of the frames a grabber receives from a camera of `model` holding `registers`: the
// window, with F2's 8 peak columns and F3's 4 peak rows added in mode 1.
void GrabbedFrameSize(int32_t model, const FrameRegisters& registers, int32_t* width,
                      int32_t* height);

// Fills each buffer with the next frame of `base`'s model that the camera's registers describe
// when the buffer is filled; a window the synthetic frames cannot give leaves the buffer black.
// The frames are counted by the camera, not by the board: a board that starts its acquisition
// again does not start the wave again.
class CameraFrameSource : public platform::grabbers::FrameSource {
public:
    CameraFrameSource(const frames3d::Setting& base,
                      std::shared_ptr<const SharedFrameRegisters> registers)
        : base_(base), registers_(std::move(registers)) {}
    void fill(const platform::grabbers::FrameTarget& target, uint64_t board_number) override;
    // Frames made so far; the next frame is BoardPoints(setting, frames_made()).
    uint64_t frames_made() const { return made_.load(); }

private:
    frames3d::Setting base_;
    std::shared_ptr<const SharedFrameRegisters> registers_;
    std::atomic<uint64_t> made_{0};
};

// Registers the four board cameras with serlink. A camera made by a port enumeration becomes
// its board's frame source and sets the board's rate to kBoardFramesPerSecond.
void register_board_cameras();

} // namespace simulators::cam3d
