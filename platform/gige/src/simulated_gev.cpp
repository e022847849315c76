// The embedded simulated camera: switched on by VZ_GEV_SIMULATED=1, its description from the data
// folder, and the further addresses other simulated devices offer to discovery.
#include "simulated_gev.h"

#include "platform/dynload.h"

#include <algorithm>
#include <arv.h>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

namespace platform::gige::simulated {

namespace {

// The description in the data folder beside this library or the program; none without one.
std::string camera_xml() {
    return platform::dynload::find_data_file("vz", "vz-sim-camera.xml").value_or("");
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
        const std::string xml = camera_xml();
        if (!xml.empty())
            camera = arv_gv_fake_camera_new_full("127.0.0.1", "VZSIM0001", xml.c_str());
    });
    return camera != nullptr && arv_gv_fake_camera_is_running(camera);
}

} // namespace platform::gige::simulated
