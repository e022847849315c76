// vzdevice_demo [-d IP|MAC] [-s] [folder]: the device manager from discovery to files: lists the
// cameras, connects, loads every feature, streams ten frames in Mono8 and ten in BayerRG8, and
// saves an image, the configuration and the camera's XML description into `folder` (default: a
// new folder under the temporary directory), each checked to be a file this run saved. It runs on a
// simulated GigE Vision camera on 127.0.0.1 in a private network namespace (as root, or inside a
// user namespace of its own as a normal user); -d picks the discovered camera of that IP or MAC
// address instead of the first one found. Each run says what the stream delivered (its statistics)
// beside what the reader showed; -s makes the reader slower than the camera, so that the display
// queue passes frames by. Every failure is named with its cause (and the file's path), and the exit
// code is 1 (also for frames the stream lost or the camera did not deliver); 2 for a wrong command
// line, 77 where no private network can be made.
#include "demo_run.h"

#include "platform/command_line.h"
#include "platform/private_network.h"

#include <cstdio>
#include <exception>
#include <string>
#include <vector>

namespace {

const char* const kUsage =
    "Usage: vzdevice_demo [-d IP|MAC] [-s] [folder]\n"
    "  The device manager from discovery to files on a simulated GigE Vision camera on\n"
    "  127.0.0.1, in a private network namespace of its own (as root, or in a user namespace of\n"
    "  its own as a normal user): lists the cameras, connects, loads every feature, streams ten\n"
    "  frames in Mono8 and ten in BayerRG8, and saves frame.png, camera.cfg and camera.xml into\n"
    "  folder (made when missing; default: a new folder under the temporary directory). Each\n"
    "  stream's frames delivered (its statistics), lost, shown and skipped are told; frames lost\n"
    "  or not delivered end the demo with 1.\n"
    "  -d IP|MAC  the discovered camera of that address instead of the first one found\n"
    "  -s         a reader slower than the camera: it looks only when two frames wait, and the\n"
    "             display shows the newer one (the older one is skipped)\n";

} // namespace

int main(int argc, char** argv) {
    vz_option options[] = {
        {"-d", nullptr, 1, nullptr}, {"-s", nullptr, 0, nullptr}, {nullptr, nullptr, 0, nullptr}};
    std::vector<std::string> operands;
    if (const auto code = platform::parse_command_line(argc, argv, "vzdevice_demo", kUsage, options,
                                                       0, 1, &operands))
        return *code;
    if (!platform::enter_private_network()) {
        std::printf("vzdevice_demo: %s\n", platform::private_network_problem().c_str());
        return 77;
    }
    try {
        return vzdevice_demo::run(options[0].value, options[1].value != nullptr,
                                  operands.empty() ? nullptr : operands[0].c_str());
    } catch (const std::exception& e) {
        std::printf("vzdevice_demo: %s\n", e.what());
        return 1;
    }
}
