// Runs each of the driver's five stream kinds on a simulated board into driver-mapped buffers
// and checks every frame's bytes against its picture number.
#include "halvusb/halvusb.h"
#include "halvusb/records.h"
#include "usb2cli/cli.h"

#include "platform/wdm/host.h"
#include "platform/wdm/user.h"
#include "usb2board/system.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

using namespace platform::wdm;
using namespace halvusb;

constexpr uint32_t kFrameSize = 12000;
constexpr uint32_t kSlotsPerBuffer = 2;
// Four buffers of two frames make eight slots, far fewer than the frames a run reads, so slots
// have to be released for the stream to go on.
constexpr uint32_t kBuffers = 4;
constexpr int kFramesPerKind = 50;

struct Kind {
    const char* name;
    uint32_t start;
    uint32_t stop;
    // The start request takes a StartOptimized record instead of a bare frame size.
    bool optimized;
    bool bulk;
};

const Kind kKinds[] = {
    {"standard, one pipe", IOCTL_STD_USB_START_ISO_STREAM, IOCTL_STD_USB_STOP_STREAM, false, false},
    {"standard, two pipes", IOCTL_STD_USB_START_STREAM, IOCTL_STD_USB_STOP_STREAM, false, false},
    {"optimized 24", IOCTL_STD_USB_START_OPTIMIZED_ISO_STREAM24, IOCTL_STD_USB_STOP_STREAM, true,
     false},
    {"optimized 48", IOCTL_STD_USB_START_OPTIMIZED_ISO_STREAM48, IOCTL_STD_USB_STOP_STREAM, true,
     false},
    {"bulk read", IOCTL_STD_USB_START_READ_STREAM, IOCTL_STD_USB_STOP_READ_STREAM, false, true},
};

bool control(Handle h, uint32_t code, const void* in = nullptr, uint32_t in_length = 0,
             void* out = nullptr, uint32_t out_length = 0) {
    uint32_t returned = 0;
    return ioctl(h, code, in, in_length, out, out_length, &returned).ok();
}

struct Outcome {
    int frames = 0;
    int corrupt = 0;
    // Set once the stream has started, which tells a refused start from a run without frames.
    bool ran = false;
};

Outcome run(Handle h, const Kind& kind, usb2board::SimulatedBoard& board) {
    Outcome outcome;
    if (kind.bulk && !control(h, IOCTL_STD_USB_SELECT_CONFIGURATION))
        return outcome;
    const AllocMappedBuffers alloc{kFrameSize * kSlotsPerBuffer, kBuffers};
    uint64_t addresses[kBuffers] = {};
    if (!control(h, IOCTL_STD_USB_ALLOC_MAPPED_BUFFERS, &alloc, sizeof alloc, addresses,
                 sizeof addresses))
        return outcome;
    bool started;
    if (kind.optimized) {
        // The call below passes 8 of the record's 12 bytes, the short form without frame_count,
        // which means no limit.
        const StartOptimized start{kFrameSize, board.config().address, -1};
        started = control(h, kind.start, &start, 8);
    } else {
        started = control(h, kind.start, &kFrameSize, 4);
    }
    if (started) {
        outcome.ran = true;
        board.start_frames(kFrameSize, 1024);
        // Waits that bring no frame count too, so a stalled stream ends the run after 20 * 50 =
        // 1000 waits instead of looping forever.
        for (int waits = 0; waits < 20 * kFramesPerKind && outcome.frames < kFramesPerKind;
             ++waits) {
            UsbFrameEvent e{};
            control(h, IOCTL_STD_USB_WAIT_FOR_EVENT, nullptr, 0, &e, sizeof e);
            // kNoStream is negative as well, so it has to be caught before the test below, which
            // merely waits again. Timeout, lost and empty answers name no slot, so they leave
            // nothing to release.
            if (e.index == kNoStream)
                break;
            if (e.index < 0)
                continue;
            // The index counts slots across the buffers: 5 is buffer 5 / 2 = 2 and slot 5 % 2 = 1,
            // so the frame starts 12000 bytes into the third mapping.
            const auto* frame = reinterpret_cast<const uint8_t*>(
                                    addresses[static_cast<uint32_t>(e.index) / kSlotsPerBuffer]) +
                                (static_cast<uint32_t>(e.index) % kSlotsPerBuffer) * kFrameSize;
            ++outcome.frames;
            if (e.length != static_cast<int32_t>(kFrameSize) ||
                !usb2board::check_frame(frame, kFrameSize, static_cast<uint32_t>(e.picture)))
                ++outcome.corrupt;
            // A corrupt frame is released as well, but not before its bytes are checked, since the
            // driver may fill a released slot again.
            const uint32_t slot = static_cast<uint32_t>(e.index);
            control(h, IOCTL_STD_USB_RELEASE_BUFFER, &slot, 4);
        }
        control(h, kind.stop);
        board.stop_frames();
    }
    // The buffers go back after the stop request, because a running stream still writes into them.
    for (uint64_t a : addresses)
        if (a)
            control(h, IOCTL_STD_USB_FREE_BUFFER, &a, 8);
    if (kind.bulk)
        control(h, IOCTL_STD_USB_DESELECT_CONFIGURATION);
    return outcome;
}

} // namespace

int main(int argc, char** argv) {
    static const char kUsage[] =
        "Usage: halvusb_demo\n"
        "Opens the first USB2 board through the driver host and streams every transfer kind.\n"
        "Boards: VZ_USB2_SIMULATED=n simulated boards (1 to 16), else one of its own.\n";
    if (const auto rc = usb2cli::check_command_line(argc, argv, "halvusb_demo", kUsage))
        return *rc;
    // The boards VZ_USB2_SIMULATED asks for come with the host; without it, one of our own.
    std::unique_ptr<usb2board::SimulatedSystem> own;
    // The cast relies on the host having booted a SimulatedSystem, as vz_usb2sim_boot does. That
    // one belongs to the process, so own stays empty.
    auto* system = static_cast<usb2board::SimulatedSystem*>(simulated_machine_booted());
    if (!system) {
        // The driver has to be in place first: boards get their device when they are reported
        // after install().
        halvusb::install();
        own = std::make_unique<usb2board::SimulatedSystem>();
        system = own.get();
    }
    const auto paths = interface_paths(*parse_guid(kInterfaceClass));
    if (paths.empty()) {
        std::printf("halvusb_demo: no board found\n");
        return 1;
    }
    const Handle h = open_device(paths[0] + kFileName);
    if (h == kInvalidHandle) {
        std::printf("halvusb_demo: cannot open %s (error %u)\n", paths[0].c_str(), last_error());
        return 1;
    }
    std::printf("halvusb_demo: %zu board(s), using %s\n", paths.size(), paths[0].c_str());
    int kinds = 0, frames = 0, corrupt = 0;
    bool complete = true;
    for (const Kind& kind : kKinds) {
        // The first interface path is taken to be board 0 of the system; with another pairing the
        // pictures would start on a board that is not being read.
        const Outcome o = run(h, kind, system->board(0));
        std::printf("  %-20s %d frames, %d corrupt%s\n", kind.name, o.frames, o.corrupt,
                    o.ran ? "" : " (did not start)");
        kinds += o.ran ? 1 : 0;
        frames += o.frames;
        corrupt += o.corrupt;
        // One kind that does not start or falls short of 50 frames fails the whole run, even if
        // later kinds succeed.
        complete = complete && o.ran && o.frames == kFramesPerKind;
    }
    close_handle(h);
    std::printf("halvusb_demo: %d stream kinds, %d frames, %d corrupt\n", kinds, frames, corrupt);
    return complete && corrupt == 0 ? 0 : 1;
}
