#pragma once
// A simulated multi-source transmitter: one GigE Vision device of class transmitter with two image
// sources, each on a stream channel of its own ("SourceSelector" Source0 / Source1,
// "SourceStreamChannel" 0 / 1). Features that address a source ("AcquisitionMode",
// "AcquisitionStart", "AcquisitionStop") follow "SourceSelector"; those of a stream channel
// ("GevSCPSPacketSize", "GevSCPHostPort", "GevSCDA", "GevSCCFGUnconditionalStreaming") follow
// "GevStreamChannelSelector"; "GevStreamChannelCount" is 2.
//
// Source 0 is the fake camera's own stream (the ramp of CodedCamera::Ramp by block ID); source 1
// is sent by a thread of its own to channel 1's destination (the ramp inverted, 255 - value).
// Both channels stream unconditionally at start: when the controller goes away, a channel keeps
// sending unless its unconditional streaming is off, in which case its source stops.
#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "platform/gige/fake_camera.h"

namespace simulators::gigevision {

struct MultiSourceOptions {
    std::string model_name = "VZ-MS2-1024M";
    std::string vendor = "Velzora AG";
    std::string serial = "VZMS20001";
    std::string address = "127.0.0.1";
    std::array<uint8_t, 6> mac = {0x00, 0x0a, 0xbc, 0x4d, 0x53, 0x32};
    uint32_t width = 256, height = 16;
    uint32_t frame_period_us = 10000;
    bool unconditional = true;
};

std::string MultiSourceXml(const MultiSourceOptions& options);

class MultiSourceTransmitter {
public:
    explicit MultiSourceTransmitter(MultiSourceOptions options = {});
    ~MultiSourceTransmitter();
    MultiSourceTransmitter(const MultiSourceTransmitter&) = delete;
    MultiSourceTransmitter& operator=(const MultiSourceTransmitter&) = delete;

    bool running() const;
    platform::gige::testing::FakeGigeCamera& fake() { return *fake_; }
    // Whether source 0 / 1 acquires now.
    bool acquiring(int source) const;
    uint64_t frames_sent(int source) const;
    // Waits up to `timeout_ms` until source `source` acquires (or not, by `state`).
    bool wait_acquiring(int source, bool state, uint32_t timeout_ms);
    // Waits up to `timeout_ms` until source `source` has sent `count` frames.
    bool wait_sent(int source, uint64_t count, uint32_t timeout_ms);

private:
    void fill(platform::gige::testing::FakeFrame& frame);
    void serve();

    MultiSourceOptions options_;
    std::unique_ptr<platform::gige::testing::FakeGigeCamera> fake_;
    std::atomic<uint64_t> sent_[2] = {0, 0};
    std::mutex mutex_;
    std::condition_variable changed_; // the serve thread went round once more
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

} // namespace simulators::gigevision
