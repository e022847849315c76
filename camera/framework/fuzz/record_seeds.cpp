// Writes the seed inputs of the link-answers fuzz target: the session of the target run against
// each link's simulated camera, its answers recorded turn by turn.
// Usage: camera_link_answers_seeds <folder>
#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "link_session.h"
#include "platform/clock.h"
#include "simulators/answers.h"
#include "simulators/ecam.h"
#include "simulators/mcam.h"
#include "simulators/nibblecam.h"
#include "simulators/textcam.h"

// Runs one session per link and writes each recording to its own file in the given folder, which
// must already exist. Returns 2 on a wrong argument count.
int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <folder>\n", argv[0]);
        return 2;
    }
    setenv("SERLINK_PORTS", "", 1);
    // Set once for all links, because each pass registers its recorder under this same name.
    setenv("SERLINK_SIMULATED", "recorder", 1);
    platform::clock::VirtualClockScope clock;
    // Indexed by link, so the order must follow the switch below, and kLinks must not exceed these
    // four entries.
    const char* names[] = {"elink", "mlink", "nibble", "textlink"};
    for (int link = 0; link < link_fuzz::kLinks; ++link) {
        std::shared_ptr<platform::serlink::SimulatedDevice> camera;
        switch (link) {
        case 0:
            camera = std::make_shared<simulators::ecam::ECamera>();
            break;
        case 1:
            camera = std::make_shared<simulators::mcam::MCamera>();
            break;
        case 2:
            camera = std::make_shared<simulators::nibblecam::NibbleCamera>(6);
            break;
        default:
            camera = std::make_shared<simulators::textcam::TextCamera>(18);
            break;
        }
        // A fresh recording per link keeps the turns of one session out of the next file.
        auto recording = std::make_shared<simulators::answers::Recording>();
        simulators::answers::register_recorder("recorder", camera, recording);
        link_fuzz::RunSession(link_fuzz::PluginOf(link));
        // The seed starts with the link number and a fixed second byte, then the recorded turns:
        // for link 2, 100 bytes of turns give a 102-byte file named nibble that starts with 2.
        std::vector<uint8_t> script = {static_cast<uint8_t>(link), 63};
        const std::vector<uint8_t> turns = recording->script();
        script.insert(script.end(), turns.begin(), turns.end());
        // The temporary stream is flushed and closed at the end of this statement; binary mode
        // keeps bytes equal to a newline unchanged.
        std::ofstream(std::string(argv[1]) + "/" + names[link], std::ios::binary)
            .write(reinterpret_cast<const char*>(script.data()),
                   static_cast<std::streamsize>(script.size()));
        std::printf("%s: %zu bytes\n", names[link], script.size());
    }
    return 0;
}
