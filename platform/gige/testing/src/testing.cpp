#include "platform/gige/testing.h"

#include <arv.h>
#include <cstdlib>
#include <cstring>
#include <net/if.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace platform::gige::testing {

namespace {
bool g_private = false;
}

bool enter_private_network() {
    if (g_private)
        return true;
    if (unshare(CLONE_NEWNET) != 0)
        return false;
    const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    ifreq req{};
    std::strncpy(req.ifr_name, "lo", IFNAMSIZ - 1);
    bool ok = ioctl(fd, SIOCGIFFLAGS, &req) == 0;
    if (ok) {
        req.ifr_flags = static_cast<short>(req.ifr_flags | IFF_UP | IFF_RUNNING);
        ok = ioctl(fd, SIOCSIFFLAGS, &req) == 0;
    }
    close(fd);
    g_private = ok;
    return ok;
}

bool in_private_network() {
    return g_private;
}

std::string sim_camera_xml_path() {
    return VZ_SIM_CAMERA_XML;
}

void enable_simulated_usb3(unsigned count) {
    arv_set_fake_camera_genicam_filename(VZ_SIM_CAMERA_XML);
    setenv("VZ_U3V_SIMULATED", std::to_string(count).c_str(), 1);
}

struct FakeGigeCamera::Impl {
    ArvGvFakeCamera* camera = nullptr;
};

FakeGigeCamera::FakeGigeCamera(const std::string& serial) : impl_(std::make_unique<Impl>()) {
    impl_->camera = arv_gv_fake_camera_new_full("127.0.0.1", serial.c_str(), VZ_SIM_CAMERA_XML);
}

FakeGigeCamera::~FakeGigeCamera() {
    if (impl_->camera != nullptr)
        g_object_unref(impl_->camera);
}

bool FakeGigeCamera::running() const {
    return impl_->camera != nullptr && arv_gv_fake_camera_is_running(impl_->camera);
}

void FakeGigeCamera::set_lost_ratio(double ratio) {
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

void FakeGigeCamera::set_frame_size(std::uint32_t width, std::uint32_t height) {
    write_register(ARV_FAKE_CAMERA_REGISTER_WIDTH, width);
    write_register(ARV_FAKE_CAMERA_REGISTER_HEIGHT, height);
}

} // namespace platform::gige::testing
