#pragma once
// A simulated GigE Vision frame grabber for Camera Link cameras ("-CL" in its model name): it
// streams the camera's images (the ramp of CodedCamera::Ramp by block ID), switches power over
// the Camera Link cable ("PoCLEnable"), and reaches the camera behind it through its serial port
// (the register interface of vazi/serial_port.h at "SerialPortRegisterBase"). The camera answers
// by script: each line it receives (up to a carriage return) that the script names gets the
// script's answer; other lines get none.
#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/gige/fake_camera.h"

namespace simulators::gigevision {

class SerialRing;

struct FrameGrabberOptions {
    std::string model_name = "VZ-FG-CL2";
    std::string vendor = "Velzora AG";
    std::string serial = "VZFG0001";
    std::string address = "127.0.0.1";
    std::array<uint8_t, 6> mac = {0x00, 0x0a, 0xbc, 0x46, 0x47, 0x31};
    uint32_t width = 320, height = 32;
    uint32_t frame_period_us = 10000;
    bool pocl_supported = true;
};

inline constexpr uint32_t kGrabberSerialBase = 0x4000;
inline constexpr uint32_t kGrabberSerialBytes = 256;

std::string FrameGrabberXml(const FrameGrabberOptions& options);

class FrameGrabber {
public:
    explicit FrameGrabber(FrameGrabberOptions options = {});
    ~FrameGrabber();
    FrameGrabber(const FrameGrabber&) = delete;
    FrameGrabber& operator=(const FrameGrabber&) = delete;

    bool running() const;
    platform::gige::testing::FakeGigeCamera& fake() { return *fake_; }
    bool pocl_enabled() const;
    // The camera's answers by the line received (without its carriage return).
    void set_script(std::map<std::string, std::string> answers);
    // Lines the camera received, in order.
    std::vector<std::string> received() const;

private:
    void fill(platform::gige::testing::FakeFrame& frame);

    FrameGrabberOptions options_;
    std::unique_ptr<platform::gige::testing::FakeGigeCamera> fake_;
    mutable std::mutex mutex_;
    std::map<std::string, std::string> script_;
    std::string line_;
    std::vector<std::string> received_;
    std::vector<uint8_t> answers_;
    std::unique_ptr<SerialRing> ring_;
};

} // namespace simulators::gigevision
