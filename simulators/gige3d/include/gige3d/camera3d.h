#pragma once
// A simulated GigE Vision 3D camera of the models F2 to F7: Aravis's fake camera on 127.0.0.1 with
// a GenICam description generated from one feature table (the features the GigE driver and its
// property names touch), frames made by `frames3d` from the camera's current settings (peak
// rows, frame combining, end markers, Mono8/10/12), and a serial port whose far end is a simulated
// E-link camera head.
//
// Frames: block n of the camera's sequence (its block ID, counted on across the IDs' 16-bit wrap)
// carries the points frames3d::MakePoints(setting, n * 64 + k) for frame k of its buffer, and
// the time stamp n * timestamp step (plus any gaps added).
//
// The camera sends on the fake camera's thread and serves its serial port on a thread of its own;
// the controls here may be used from any thread.
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "frames3d/frames3d.h"
#include "platform/gige/fake_camera.h"
#include "simulators/ecam.h"

namespace simulators::gige3d {

struct CameraOptions {
    int32_t model = orv3d::vzxpeakfinder::layout::kF4;
    std::string model_name; // empty: the model's default ("Tesk 3D F4", ...)
    std::string vendor = "Velzora AG";
    std::string serial = "VZ3D0001";
    std::array<uint8_t, 6> mac = {0x00, 0x0a, 0xbc, 0xde, 0xf1, 0x23};
    int32_t mode = 1;         // "PeakDetector_Mode" / "LineFinder_Mode" entry value
    int32_t peaks = 1;        // F4/F5
    int32_t data_format = 0;  // F4..F7
    int32_t pixel_format = 0; // 0 Mono8, 1 Mono10, 2 Mono12
    int32_t points = 64;      // profile points ("Width"; "Height" on F2)
    int32_t image_lines = 8;  // 2D image rows in modes 0 and 1
    uint32_t frame_period_us = 5000;
    uint64_t timestamp_step = 1000; // time-stamp ticks from one block to the next
};

// The model's default model name, vendor family included.
std::string DefaultModelName(int32_t model);

// The camera's GenICam description.
std::string GenerateXml(const CameraOptions& options);

// Register address of a feature of the table (its value register), 0 for none.
uint32_t FeatureAddress(const std::string& feature);

// Block of registers of the serial port (see vazi/serial_port.h).
inline constexpr uint32_t kSerialPortBase = 0x3000;
inline constexpr uint32_t kSerialRingBytes = 256;

class Camera3D {
public:
    explicit Camera3D(CameraOptions options = {});
    ~Camera3D();
    Camera3D(const Camera3D&) = delete;
    Camera3D& operator=(const Camera3D&) = delete;

    bool running() const;
    const CameraOptions& options() const { return options_; }
    platform::gige::testing::FakeGigeCamera& fake() { return *fake_; }

    // A feature's register by the feature's name (the table's features only).
    uint32_t read(const std::string& feature) const;
    void write(const std::string& feature, uint32_t value);

    // The frames3d setting frames are made with now, from the camera's registers.
    frames3d::Setting setting() const;
    // Frames one buffer holds now (frame combining in 3D-only mode).
    int32_t frames_per_buffer() const;
    // The points of frame k of block `block` of the sequence (its time stamp / the step).
    std::vector<frames3d::Point> points(uint64_t block, int32_t k) const;
    uint64_t timestamp_step() const { return options_.timestamp_step; }

    // The next `buffers` buffers carry an end marker in frame `frame` (0 = the first).
    void mark_end(int32_t frame, int32_t buffers = 1);
    // The next buffer's time stamp comes `ticks` later than its step says (and so do all after).
    void add_timestamp_gap(uint64_t ticks);
    // The next `count` block IDs are never sent, as if their blocks were lost on the way.
    void skip_blocks(uint32_t count);
    // Share of stream packets lost, 0..1.
    void set_lost_ratio(double ratio) { fake_->set_lost_ratio(ratio); }
    uint64_t buffers_sent() const;

    // The camera head behind the serial port (with its byte log), under the port's lock.
    void with_serial(const std::function<void(simulators::ecam::ECamera&)>& fn);

private:
    void fill(platform::gige::testing::FakeFrame& frame);

    CameraOptions options_;
    std::unique_ptr<platform::gige::testing::FakeGigeCamera> fake_;

    mutable std::mutex mutex_; // the fill controls
    int32_t marker_frame_ = -1;
    int32_t marker_buffers_ = 0;
    uint64_t timestamp_extra_ = 0;
    uint64_t block_offset_ = 0;
    uint64_t last_block_ = 0;
    uint64_t wraps_ = 0;
    uint64_t buffers_ = 0;

    struct Serial;
    std::unique_ptr<Serial> serial_;
};

} // namespace simulators::gige3d
