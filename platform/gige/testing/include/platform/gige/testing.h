// Test support for the GigE Vision / USB3 Vision core: a private network namespace for tests
// that broadcast or listen on fixed ports, and Aravis's fake GigE Vision camera on loopback.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace platform::gige::testing {

// Moves the process into a network namespace of its own with the loopback interface up, so
// that nothing leaves the machine and parallel test processes do not share port 3956. Call
// before any thread is started (for instance from a static initialiser). False when the process
// may not create a namespace.
bool enter_private_network();
bool in_private_network();

// GenICam description of the simulated camera (Aravis fake camera registers plus test
// features).
std::string sim_camera_xml_path();

// Lets simulated USB3 Vision devices ("VZSIM-U3V-1" ..) appear, backed by the fake camera with
// the simulated camera's description.
void enable_simulated_usb3(unsigned count);

// Aravis's fake GigE Vision camera listening on 127.0.0.1.
class FakeGigeCamera {
public:
    explicit FakeGigeCamera(const std::string& serial = "VZSIM0001");
    ~FakeGigeCamera();
    FakeGigeCamera(const FakeGigeCamera&) = delete;
    FakeGigeCamera& operator=(const FakeGigeCamera&) = delete;

    bool running() const;
    // Share of stream packets the camera drops, 0..1.
    void set_lost_ratio(double ratio);
    std::uint32_t read_register(std::uint32_t address) const;
    void write_register(std::uint32_t address, std::uint32_t value);
    void set_frame_size(std::uint32_t width, std::uint32_t height);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace platform::gige::testing
