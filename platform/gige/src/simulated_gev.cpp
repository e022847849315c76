// The embedded simulated camera: switched on by VZ_GEV_SIMULATED=1, its description from the data
// folder, and the further addresses other simulated devices offer to discovery; the selecting
// variables as the core reads them.
#include "simulated_gev.h"

#include "platform/dynload.h"
#include "platform/selecting_variables.h"

#include <algorithm>
#include <arv.h>
#include <cstdio>
#include <mutex>
#include <set>
#include <string>

namespace platform::gige::simulated {

namespace {

// The description in the data folder beside this library or the program; none without one.
std::string camera_xml() {
    return platform::dynload::find_data_file("vz", "vz-sim-camera.xml").value_or("");
}

} // namespace

std::optional<std::uint32_t> selected(const char* name, const char* without) {
    platform::Selection s = platform::read_selecting_variable(name);
    if (!s.problem.empty()) {
        static std::mutex told_mutex;
        static std::set<std::string> told;
        std::lock_guard lock(told_mutex);
        if (told.insert(name).second)
            std::fprintf(stderr, "%s; %s\n", s.problem.c_str(), without);
    }
    return s.value;
}

bool gev_enabled() {
    return selected("VZ_GEV_SIMULATED", "no simulated GigE Vision cameras").has_value();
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
