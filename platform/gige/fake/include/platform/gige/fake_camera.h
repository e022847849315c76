// The simulated GigE Vision camera behind VZ_GEV_SIMULATED=1 and the tests: Aravis's fake GigE
// Vision camera on a loopback address with the simulated camera's description, its frames, the
// simulated USB3 Vision devices and further loopback addresses for a second camera.
//
// Threads and ownership: a FakeGigeCamera serves its network on a thread of its own; its calls
// may run on any one thread at a time, and the fill function runs on the camera's thread.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace platform::gige::testing {

// Gives the loopback interface a further address of 127.0.0.0/8 (as alias "lo:<last byte>"), on
// which another fake camera can listen. Needs the right to configure the network (a private
// network namespace has it); true when the address is there. With `host_mask` the alias is a
// host address, so its route does not claim all of 127.0.0.0/8; without it the alias keeps the
// loopback mask and lists under the same adapter as 127.0.0.1.
bool add_loopback_address(const std::string& address, bool host_mask = true);

// GenICam description of the simulated camera (Aravis fake camera registers plus test
// features), from the installation's data folder share/vz; "" without one.
std::string sim_camera_xml_path();

// Lets simulated USB3 Vision devices ("VZSIM-U3V-1" ..) appear, backed by the fake camera with
// the simulated camera's description.
void enable_simulated_usb3(unsigned count);

// One frame the fake camera is about to send. The fill function writes `size` bytes of image
// data and may change the block ID (1..65535) and the time stamp the camera sends with it.
struct FakeFrame {
    std::uint8_t* data = nullptr;
    std::size_t size = 0; // width x height x bytes per pixel
    std::uint32_t width = 0, height = 0, pixel_format = 0;
    std::uint64_t frame_id = 0;
    std::uint64_t timestamp = 0;
};
using FakeFill = std::function<void(FakeFrame&)>;

// Aravis's fake GigE Vision camera listening on `address` (127.0.0.1 unless given; any address of
// the loopback network serves a second camera), with the simulated camera's GenICam description
// or the one in `xml_path`.
class FakeGigeCamera {
public:
    explicit FakeGigeCamera(const std::string& serial = "VZSIM0001",
                            const std::string& xml_path = std::string(),
                            const std::string& address = "127.0.0.1");
    ~FakeGigeCamera();
    FakeGigeCamera(const FakeGigeCamera&) = delete;
    FakeGigeCamera& operator=(const FakeGigeCamera&) = delete;

    bool running() const;
    // Share of stream packets the camera drops, 0..1.
    void set_lost_ratio(double ratio);
    std::uint32_t read_register(std::uint32_t address) const;
    void write_register(std::uint32_t address, std::uint32_t value);
    void set_frame_size(std::uint32_t width, std::uint32_t height);
    // Bytes of the register memory (strings such as the model name at 0x68 included).
    void write_memory(std::uint32_t address, const void* bytes, std::size_t size);
    void read_memory(std::uint32_t address, void* bytes, std::size_t size) const;
    // The MAC address of the bootstrap registers, which discovery reports.
    void set_mac(const std::array<std::uint8_t, 6>& mac);
    // Image data of every frame from `fill` (runs on the camera's thread); empty: the built-in
    // pattern.
    void set_fill(FakeFill fill);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace platform::gige::testing
