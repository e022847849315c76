#include "simulated_gev.h"

#include <algorithm>
#include <arv.h>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <sys/stat.h>

namespace platform::gige::simulated {

namespace {

// The description beside the installed libraries, else the one of the source tree.
const char* camera_xml() {
    struct stat st {};
    if (stat(VZ_SIM_CAMERA_XML_INSTALLED, &st) == 0)
        return VZ_SIM_CAMERA_XML_INSTALLED;
    return VZ_SIM_CAMERA_XML_SOURCE;
}

} // namespace

bool gev_enabled() {
    const char* value = std::getenv("VZ_GEV_SIMULATED");
    return value != nullptr && std::strcmp(value, "1") == 0;
}

namespace {
std::mutex g_offered_mutex;
std::vector<std::uint32_t> g_offered;
} // namespace

void offer_address(std::uint32_t ip) {
    std::lock_guard lock(g_offered_mutex);
    if (std::find(g_offered.begin(), g_offered.end(), ip) == g_offered.end())
        g_offered.push_back(ip);
}

std::vector<std::uint32_t> offered_addresses() {
    std::lock_guard lock(g_offered_mutex);
    return g_offered;
}

bool ensure_gev_camera() {
    // Lives as long as the process: programs discover and connect it at any time.
    static ArvGvFakeCamera* camera = nullptr;
    static std::once_flag started;
    std::call_once(started, [] {
        camera = arv_gv_fake_camera_new_full("127.0.0.1", "VZSIM0001", camera_xml());
    });
    return camera != nullptr && arv_gv_fake_camera_is_running(camera);
}

} // namespace platform::gige::simulated
