// Writes the seed inputs of the link-answers and wrapper-detection fuzz targets: each target's
// session run against each link's simulated camera, its answers recorded turn by turn.
// Usage: camera_fuzz_seeds <link-answers folder> <wrapper-detection folder>
#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "detect_session.h"
#include "link_session.h"
#include "platform/clock.h"
#include "simulators/answers.h"
#include "simulators/ecam.h"
#include "simulators/mcam.h"
#include "simulators/nibblecam.h"
#include "simulators/textcam.h"

// Runs two sessions for each link, one through the plug-in and one through the wrapper detection,
// and writes one seed file for each.
int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s <link-answers folder> <wrapper-detection folder>\n",
                     argv[0]);
        return 2;
    }
    // Set before the first session, which enumerates the ports: the recorder has to be the only
    // one.
    setenv("SERLINK_PORTS", "", 1);
    setenv("SERLINK_SIMULATED", "recorder", 1);
    platform::clock::VirtualClockScope clock;
    // Indexed by link number, so the order must match PluginOf and the switch below.
    const char* names[] = {"elink", "mlink", "nibble", "textlink"};
    // Puts the target's leading control bytes in front of the recorded turns. For link 2 the
    // link-answers seed starts with the bytes 2 and 63, and the fuzzer turns 63 into 1 + 63 % 64 =
    // 64 bytes per read, its largest value. Detection seeds carry the 63 without a link byte.
    auto write = [](const std::string& path, std::vector<uint8_t> script,
                    const simulators::answers::Recording& recording) {
        const std::vector<uint8_t> turns = recording.script();
        script.insert(script.end(), turns.begin(), turns.end());
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(script.data()),
                   static_cast<std::streamsize>(script.size()));
        std::printf("%s: %zu bytes\n", path.c_str(), script.size());
    };
    for (int link = 0; link < link_fuzz::kLinks; ++link) {
        // A fresh camera per session, as a camera is freshly powered.
        auto camera = [link]() -> std::shared_ptr<platform::serlink::SimulatedDevice> {
            switch (link) {
            case 0:
                return std::make_shared<simulators::ecam::ECamera>();
            case 1:
                return std::make_shared<simulators::mcam::MCamera>();
            case 2:
                return std::make_shared<simulators::nibblecam::NibbleCamera>(6);
            default:
                return std::make_shared<simulators::textcam::TextCamera>(18);
            }
        };
        auto recording = std::make_shared<simulators::answers::Recording>();
        simulators::answers::register_recorder("recorder", camera(), recording);
        link_fuzz::RunSession(link_fuzz::PluginOf(link));
        write(std::string(argv[1]) + "/" + names[link], {static_cast<uint8_t>(link), 63},
              *recording);

        // Registered again under the same name with a new camera, because the first session has
        // written a property and may have left the old one changed.
        simulators::answers::register_recorder("recorder", camera(), recording);
        link_fuzz::RunDetection();
        write(std::string(argv[2]) + "/" + names[link], {63}, *recording);
    }
    return 0;
}
