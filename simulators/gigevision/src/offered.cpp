// Starting the offered devices once per process, each on its own loopback address where one can
// be added, and announcing the ones that run to discovery.
#include "gigevision/offered.h"

#include "gigevision/coded_camera.h"
#include "gigevision/frame_grabber.h"
#include "gigevision/multi_source.h"
#include "gigevision/zipped_camera.h"
#include "platform/gige/fake_camera.h"
#include "platform/gige/simulated.h"

#include <arpa/inet.h>

#include <memory>
#include <mutex>

namespace simulators::gigevision {

namespace {

struct Offered {
    std::unique_ptr<CodedCamera> kr7;
    std::unique_ptr<MultiSourceTransmitter> multi_source;
    std::unique_ptr<ZippedCamera> zipped;
    std::unique_ptr<FrameGrabber> grabber;
    int running = 0;
};

// Another loopback address for each device; where the process may not add one, that device
// cannot listen and is left out.
bool Address(const std::string& address) {
    return platform::gige::testing::add_loopback_address(address);
}

void Announce(const char* address, bool running, int& count) {
    if (!running)
        return;
    in_addr ip{};
    inet_pton(AF_INET, address, &ip);
    platform::gige::simulated::offer_address(ip.s_addr);
    ++count;
}

} // namespace

int OfferSimulatedDevices() {
    if (!platform::gige::simulated::gev_enabled())
        return 0;
    // Kept to the process's end: programs find and connect the devices at any time, and their
    // threads must not stop under a late caller.
    static Offered* offered = nullptr;
    static std::once_flag started;
    std::call_once(started, [] {
        offered = new Offered;
        CodedCameraOptions kr7;
        kr7.address = "127.0.0.2";
        kr7.window_w = 2048;
        kr7.height = 64;
        if (Address(kr7.address))
            offered->kr7 = std::make_unique<CodedCamera>(kr7);
        Announce(kr7.address.c_str(), offered->kr7 && offered->kr7->running(), offered->running);
        MultiSourceOptions multi;
        multi.address = "127.0.0.3";
        if (Address(multi.address))
            offered->multi_source = std::make_unique<MultiSourceTransmitter>(multi);
        Announce(multi.address.c_str(), offered->multi_source && offered->multi_source->running(),
                 offered->running);
        ZippedCameraOptions zipped;
        zipped.address = "127.0.0.4";
        if (Address(zipped.address))
            offered->zipped = std::make_unique<ZippedCamera>(zipped);
        Announce(zipped.address.c_str(), offered->zipped && offered->zipped->running(),
                 offered->running);
        FrameGrabberOptions grabber;
        grabber.address = "127.0.0.5";
        if (Address(grabber.address))
            offered->grabber = std::make_unique<FrameGrabber>(grabber);
        Announce(grabber.address.c_str(), offered->grabber && offered->grabber->running(),
                 offered->running);
        platform::gige::testing::enable_simulated_usb3(1);
    });
    return offered->running;
}

} // namespace simulators::gigevision
