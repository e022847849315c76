// camsim NAME...: serves each named simulated device of the catalogue on a pseudo-terminal of its
// own, prints each terminal's path with the device's name, and keeps every device (registers,
// rate, stored settings) for as long as it runs, so one client's write is what the next client
// reads. SIGINT or SIGTERM ends it; the terminals go with it.
#include "flash_store.h"
#include "platform/clock.h"
#include "platform/command_line.h"
#include "platform/serlink.h"
#include "platform/serlink_simulator.h"
#include "pty_line.h"
#include "simulators/catalog.h"
#include "simulators/ecam.h"

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <poll.h>
#include <stdexcept>
#include <string>
#include <sys/signalfd.h>
#include <unistd.h>
#include <vector>

namespace {

const char* const kUsage =
    "Usage: camsim [--flash FILE] NAME...\n"
    "       camsim --list\n"
    "  Serves each named simulated device on a pseudo-terminal of its own and prints\n"
    "  \"NAME: PATH\" per device, then \"SERLINK_PORTS=PATH:PATH...\" for the clients, e.g.\n"
    "    camsim tesk_k5_g9 trundle\n"
    "    SERLINK_PORTS=/dev/pts/5 camtest 0 ExposureTime 5.5\n"
    "  Names are those of SERLINK_SIMULATED: trundle (conveyer controller), nibblecam,\n"
    "  textcam, cam3d_euresys, cam3d_sapera, cam3d_bitflow,\n"
    "  cam3d_halvrt5, and one per camera model (tesk_k5_g9, tesk_k5q_g8, kestov_k5_g3, ...);\n"
    "  --list prints them all.\n"
    "  The devices keep their registers while camsim runs; Ctrl-C or SIGTERM ends it.\n"
    "  --flash FILE keeps the cameras' flash (what StoreDefaults writes) in FILE, so that a\n"
    "  later camsim with the same FILE powers them up with their stored settings. A FILE that\n"
    "  cannot be read, or whose folder cannot take it, is refused at the start; a later save\n"
    "  that fails is reported and tried again, and the devices go on being served.\n";

// The devices of the catalogue, made the way the serial-port library makes them for
// SERLINK_SIMULATED, so camsim serves exactly what a program would see on a simulated port.
// They live as long as this process does not enumerate the ports again.
std::vector<platform::serlink::SimulatedDevice*>
make_devices(const std::vector<std::string>& names) {
    std::string list;
    for (const auto& n : names)
        list += (list.empty() ? "" : ",") + n;
    ::setenv("SERLINK_PORTS", "", 1);
    ::setenv("SERLINK_SIMULATED", list.c_str(), 1);
    int count = 0;
    std::vector<platform::serlink::SimulatedDevice*> devices;
    if (PortInit(&count) < 0 || count != static_cast<int>(names.size()))
        return devices;
    for (int i = 0; i < count; ++i)
        devices.push_back(platform::serlink::simulated_device(i));
    return devices;
}

int signal_descriptor() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    if (sigprocmask(SIG_BLOCK, &set, nullptr) != 0)
        return -1;
    return signalfd(-1, &set, SFD_CLOEXEC);
}

int serve(std::vector<std::unique_ptr<camsim::PtyLine>>& lines, int signals,
          camsim::FlashStore* flash) {
    bool save_failing = false;
    std::vector<pollfd> fds;
    fds.push_back({signals, POLLIN, 0});
    for (const auto& l : lines)
        fds.push_back({l->fd(), POLLIN, 0});
    for (;;) {
        const uint64_t now = platform::clock::now_ms();
        uint64_t next = 0;
        for (const auto& l : lines)
            if (const uint64_t due = l->send_due(now); due && (!next || due < next))
                next = due;
        const int timeout = next ? static_cast<int>(std::max<uint64_t>(next, now) - now) : -1;
        if (::poll(fds.data(), fds.size(), timeout) < 0 && errno != EINTR) {
            std::perror("camsim: poll");
            return 1;
        }
        if (fds[0].revents & POLLIN)
            return 0;
        for (size_t i = 0; i < lines.size(); ++i)
            if (fds[i + 1].revents & POLLIN)
                lines[i]->read_client();
        if (flash) {
            // One failing save must not take every served device down: the devices keep their
            // registers, the file keeps what it had, and the next change tries again.
            try {
                flash->save_changes();
                if (save_failing)
                    std::fprintf(stderr, "camsim: the flash file is saved again\n");
                save_failing = false;
            } catch (const std::exception& e) {
                if (!save_failing)
                    std::fprintf(stderr, "camsim: the flash could not be saved: %s\n", e.what());
                save_failing = true;
            }
        }
    }
}

} // namespace

int main(int argc, char** argv) {
    vz_option options[] = {{"--flash", nullptr, 1, nullptr},
                           {"--list", nullptr, 0, nullptr},
                           {nullptr, nullptr, 0, nullptr}};
    std::vector<std::string> names;
    if (const auto code = platform::parse_command_line(argc, argv, "camsim", kUsage, options, 0,
                                                       VZ_ANY_NUMBER, &names))
        return *code;
    const char* flash_file = options[0].value;
    if (options[1].value != nullptr) {
        // What a client can open: every device of the catalogue.
        simulators::register_catalog();
        for (const std::string& name : platform::serlink::simulator_names())
            std::printf("%s\n", name.c_str());
        return 0;
    }
    if (names.empty()) {
        std::fprintf(stderr,
                     "camsim: name at least one device to serve (camsim --list names "
                     "them all)\n%s",
                     kUsage);
        return 2;
    }
    simulators::register_catalog();
    for (const auto& n : names)
        if (!platform::serlink::has_simulator(n) || n.find(',') != std::string::npos) {
            std::fprintf(stderr, "camsim: no simulated device is called \"%s\"\n%s", n.c_str(),
                         kUsage);
            return 2;
        }
    const int signals = signal_descriptor();
    if (signals < 0) {
        std::perror("camsim: signalfd");
        return 1;
    }
    const auto devices = make_devices(names);
    if (devices.size() != names.size()) {
        std::fprintf(stderr, "camsim: the simulated devices could not be made\n");
        return 1;
    }
    std::unique_ptr<camsim::FlashStore> flash;
    if (flash_file) {
        std::vector<camsim::FlashStore::Camera> cameras;
        for (size_t i = 0; i < names.size(); ++i)
            cameras.push_back({names[i], dynamic_cast<simulators::ecam::ECamera*>(devices[i])});
        try {
            flash = std::make_unique<camsim::FlashStore>(flash_file, std::move(cameras));
        } catch (const std::exception& e) {
            std::fprintf(stderr, "camsim: %s\n", e.what());
            return 2;
        }
    }
    std::vector<std::unique_ptr<camsim::PtyLine>> lines;
    try {
        for (size_t i = 0; i < names.size(); ++i)
            lines.push_back(std::make_unique<camsim::PtyLine>(names[i], *devices[i]));
    } catch (const std::exception& e) {
        std::fprintf(stderr, "camsim: %s\n", e.what());
        return 1;
    }
    std::string ports;
    for (const auto& l : lines) {
        std::printf("%s: %s\n", l->name().c_str(), l->path().c_str());
        ports += (ports.empty() ? "" : ":") + l->path();
    }
    std::printf("SERLINK_PORTS=%s\n", ports.c_str());
    std::fflush(stdout);
    return serve(lines, signals, flash.get());
}
