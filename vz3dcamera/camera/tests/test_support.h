#pragma once
// The simulated ports every test of the 3D camera interface sees (the port table is built once
// per process), temporary folders and synthetic frames written as image files.
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "acquire/frame.h"
#include "frames3d/frames3d.h"
#include "platform/temp_dir.h"
#include "simulators/cam3d.h"

namespace vz3dtest {

namespace layout = orv3d::vzxpeakfinder::layout;

// The ports, in order.
enum Port : int {
    kPlainPort, // a camera on a plain serial port: no grabber family
    kEuresys0,  // two channels of one EURESYS board
    kEuresys1,
    kSapera0, // two channels of one DALSA board
    kSapera1,
    kBitflow0,   // a BitFlow board
    kHalvemark0, // a Halvemark board
    kNi0,        // a National Instruments board, served by the test driver
    kNiF2,       // its second channel, with an F2 camera
    kPortCount
};

// A camera of `model` in `mode` with one peak, 64 profile points and 8 image lines.
inline simulators::frames3d::Setting CameraSetting(int32_t model, int32_t mode) {
    simulators::frames3d::Setting s;
    s.model = model;
    s.mode = mode;
    s.points = 64;
    s.image_lines = 8;
    return s;
}

// An F4 camera in mode 1: 64 profile points, 8 image rows.
inline simulators::frames3d::Setting F4Setting() {
    return CameraSetting(layout::kF4, 1);
}

// The F2 camera of the second channel in mode 0 (2D only): an image 8 columns wide and 64 rows
// high.
inline simulators::frames3d::Setting F2Setting() {
    return CameraSetting(layout::kF2, 0);
}

struct Ports {
    simulators::cam3d::Camera3D* camera[kPortCount] = {};
};

// Registers the simulated cameras once and lists them in SERLINK_SIMULATED.
inline Ports& SimulatedPorts() {
    static Ports* ports = [] {
        auto* p = new Ports();
        const std::pair<const char*, const char*> list[kPortCount] = {
            {"plain", "Simulated"},
            {"euresys0", "EURESYS S.A."},
            {"euresys1", "EURESYS S.A."},
            {"sapera0", "Teledyne DALSA"},
            {"sapera1", "Teledyne DALSA"},
            {"bitflow0", "BitFlow, Inc."},
            {"halvemark0", "Halvemark Imaging"},
            {"ni0", "National Instruments"},
            {"ni_f2", "National Instruments"},
        };
        std::string names;
        for (int i = 0; i < kPortCount; ++i) {
            simulators::cam3d::register_camera3d(list[i].first,
                                                 i == kNiF2 ? F2Setting() : F4Setting(),
                                                 list[i].second, &p->camera[i]);
            names += (i ? "," : "") + std::string(list[i].first);
        }
        setenv("SERLINK_PORTS", "", 1);
        setenv("SERLINK_SIMULATED", names.c_str(), 1);
        return p;
    }();
    return *ports;
}

// A fresh folder per test, removed with its contents.
struct TempDir : platform::testing::TempDir {
    TempDir() : platform::testing::TempDir("vz3dcamera-test") {}
};

// Saves a synthetic frame as an image file.
inline bool SaveFrame(const simulators::frames3d::Frame& f, const std::string& path) {
    orv3d::core::Frame* frame = nullptr;
    auto* data = const_cast<uint8_t*>(f.data.data());
    if (orv3d_frame_new_from_pointer(data, f.width, f.height, 1, f.datatype, f.column_step,
                                     f.row_step, 0, nullptr, nullptr, nullptr, &frame,
                                     nullptr) != 0)
        return false;
    const int r = orv3d_frame_save_to_file(frame, path.c_str(), nullptr);
    orv3d_frame_release(frame, nullptr);
    return r == 0;
}

} // namespace vz3dtest
