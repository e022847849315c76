// The simulated camera: further loopback addresses, Aravis's fake camera with its registers,
// frames and losses, and the simulated USB3 devices.
#include "platform/gige/fake_camera.h"

#include "platform/dynload.h"

#include <arpa/inet.h>
#include <arv.h>
#include <cstdlib>
#include <cstring>
#include <ifaddrs.h>
#include <mutex>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace platform::gige::testing {

// Answers true without touching the network when the address is already there, so repeated calls
// need no rights after the first success.
bool add_loopback_address(const std::string& address, bool host_mask) {
    in_addr ip{};
    // s_addr is in network byte order; after ntohl the top byte is the first number of the
    // address, 127 for 127.0.0.2.
    if (inet_pton(AF_INET, address.c_str(), &ip) != 1 || (ntohl(ip.s_addr) >> 24) != 127)
        return false;
    if (ntohl(ip.s_addr) == INADDR_LOOPBACK)
        return true;
    ifaddrs* list = nullptr;
    bool present = false;
    if (getifaddrs(&list) == 0) {
        // An interface can be listed without an address, hence the null check before the family is
        // read.
        for (ifaddrs* a = list; a != nullptr && !present; a = a->ifa_next)
            present = a->ifa_addr != nullptr && a->ifa_addr->sa_family == AF_INET &&
                      reinterpret_cast<sockaddr_in*>(a->ifa_addr)->sin_addr.s_addr == ip.s_addr;
        freeifaddrs(list);
    }
    if (present)
        return true;
    const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    ifreq req{};
    const std::string label = "lo:" + std::to_string(ntohl(ip.s_addr) & 0xFF);
    // `req` starts zeroed and the last byte is left alone, so the name stays terminated.
    std::strncpy(req.ifr_name, label.c_str(), IFNAMSIZ - 1);
    auto* in = reinterpret_cast<sockaddr_in*>(&req.ifr_addr);
    in->sin_family = AF_INET;
    in->sin_addr = ip;
    // Setting an address on an alias label creates the alias.
    bool ok = ioctl(fd, SIOCSIFADDR, &req) == 0;
    // The address and the mask share storage in ifreq, so the mask may be filled in only after the
    // address has been set.
    if (ok && host_mask) {
        // The alias's own route would claim all of 127.0.0.0/8 otherwise: a host address.
        auto* mask = reinterpret_cast<sockaddr_in*>(&req.ifr_netmask);
        mask->sin_family = AF_INET;
        mask->sin_addr.s_addr = htonl(0xFFFFFFFF);
        ioctl(fd, SIOCSIFNETMASK, &req);
    }
    close(fd);
    return ok;
}

std::string sim_camera_xml_path() {
    return platform::dynload::find_data_file("vz", "vz-sim-camera.xml").value_or("");
}

void enable_simulated_usb3(unsigned count) {
    // Looked up on the first call and kept for the life of the process.
    static const std::string xml = sim_camera_xml_path();
    arv_set_fake_camera_genicam_filename(xml.c_str());
    // Device::enumerate_usb3 goes by this variable, so this call has to come before the
    // enumeration; a later call replaces the earlier count.
    setenv("VZ_U3V_SIMULATED", std::to_string(count).c_str(), 1);
}

// Shared with the camera's thread, which reaches it through the pointer set_fill hands over;
// `fill_mutex` guards `fill` between the two.
struct FakeGigeCamera::Impl {
    ArvGvFakeCamera* camera = nullptr;
    std::mutex fill_mutex;
    FakeFill fill;

    ArvFakeCamera* fake() const { return arv_gv_fake_camera_get_fake_camera(camera); }

    // Static, because Aravis takes a plain function pointer; `data` carries the Impl. The lock is
    // held while the fill function runs, so set_fill waits for a frame in progress, and a fill
    // function must not call set_fill on its own camera.
    static void fill_buffer(ArvBuffer* buffer, void* data, guint32, guint32,
                            ArvPixelFormat pixel_format) {
        auto* self = static_cast<Impl*>(data);
        std::lock_guard lock(self->fill_mutex);
        // The function may have been cleared while this callback was still installed; the frame is
        // then left as it is.
        if (!self->fill)
            return;
        FakeFrame frame;
        // The buffer counts nothing received yet; its memory holds a whole payload.
        frame.data =
            static_cast<std::uint8_t*>(const_cast<void*>(arv_buffer_get_data(buffer, nullptr)));
        frame.size = arv_fake_camera_get_payload(self->fake());
        frame.width = static_cast<std::uint32_t>(arv_buffer_get_image_width(buffer));
        frame.height = static_cast<std::uint32_t>(arv_buffer_get_image_height(buffer));
        frame.pixel_format = pixel_format;
        frame.frame_id = arv_buffer_get_frame_id(buffer);
        frame.timestamp = arv_buffer_get_timestamp(buffer);
        self->fill(frame);
        // Only the block ID and the time stamp are copied back; changes the fill function makes to
        // the width, height or pixel format have no effect.
        arv_buffer_set_frame_id(buffer, frame.frame_id);
        arv_buffer_set_timestamp(buffer, frame.timestamp);
    }
};

FakeGigeCamera::FakeGigeCamera(const std::string& serial, const std::string& xml_path,
                               const std::string& address)
    : impl_(std::make_unique<Impl>()) {
    // The path string, temporary or not, lives until the call returns.
    impl_->camera =
        arv_gv_fake_camera_new_full(address.c_str(), serial.c_str(),
                                    (xml_path.empty() ? sim_camera_xml_path() : xml_path).c_str());
}

// The camera is released in the body, while the Impl still exists: its thread may be inside
// fill_buffer, which uses the Impl's mutex and function.
FakeGigeCamera::~FakeGigeCamera() {
    if (impl_->camera != nullptr)
        g_object_unref(impl_->camera);
}

void FakeGigeCamera::write_memory(std::uint32_t address, const void* bytes, std::size_t size) {
    arv_fake_camera_write_memory(impl_->fake(), address, static_cast<guint32>(size), bytes);
}

void FakeGigeCamera::read_memory(std::uint32_t address, void* bytes, std::size_t size) const {
    arv_fake_camera_read_memory(impl_->fake(), address, static_cast<guint32>(size), bytes);
}

// The first two bytes go into the low half of one register, the other four fill the next:
// 00:11:22:33:44:55 is written as 0x00000011 and 0x22334455.
void FakeGigeCamera::set_mac(const std::array<std::uint8_t, 6>& mac) {
    write_register(0x0008, static_cast<std::uint32_t>(mac[0]) << 8 | mac[1]);
    write_register(0x000C, static_cast<std::uint32_t>(mac[2]) << 24 |
                               static_cast<std::uint32_t>(mac[3]) << 16 |
                               static_cast<std::uint32_t>(mac[4]) << 8 | mac[5]);
}

void FakeGigeCamera::set_fill(FakeFill fill) {
    // Asked before the move below, which leaves `fill` in no state to rely on.
    const bool ours = static_cast<bool>(fill);
    {
        std::lock_guard lock(impl_->fill_mutex);
        // The function is in place before the callback is installed, so the first frame that
        // reaches fill_buffer already finds it. When clearing, frames in between find it empty and
        // return early.
        impl_->fill = std::move(fill);
    }
    // Outside our lock: the camera calls the pattern under a lock of its own.
    arv_fake_camera_set_fill_pattern(impl_->fake(), ours ? &Impl::fill_buffer : nullptr,
                                     impl_.get());
}

bool FakeGigeCamera::running() const {
    return impl_->camera != nullptr && arv_gv_fake_camera_is_running(impl_->camera);
}

void FakeGigeCamera::set_lost_ratio(double ratio) {
    // The null ends the property list, which g_object_set reads as variable arguments; the ratio
    // has to be passed as a double.
    g_object_set(impl_->camera, "gvsp-lost-ratio", ratio, nullptr);
}

std::uint32_t FakeGigeCamera::read_register(std::uint32_t address) const {
    guint32 value = 0;
    arv_fake_camera_read_register(arv_gv_fake_camera_get_fake_camera(impl_->camera), address,
                                  &value);
    return value;
}

void FakeGigeCamera::write_register(std::uint32_t address, std::uint32_t value) {
    arv_fake_camera_write_register(arv_gv_fake_camera_get_fake_camera(impl_->camera), address,
                                   value);
}

// Writes the two size registers; the next frames take their size, and with it the payload
// fill_buffer reports, from them.
void FakeGigeCamera::set_frame_size(std::uint32_t width, std::uint32_t height) {
    write_register(ARV_FAKE_CAMERA_REGISTER_WIDTH, width);
    write_register(ARV_FAKE_CAMERA_REGISTER_HEIGHT, height);
}

} // namespace platform::gige::testing
