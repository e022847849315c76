/*
 * Gives each driver test a freshly installed driver, a simulated system with its boards and a
 * virtual clock, and takes them down again afterwards. Tests open handles by board index and send
 * I/O-control codes through one helper that returns the status together with the byte count; the
 * helpers for buffers, events and statistics build on it. Handles opened here are remembered, so a
 * test may leave them open. Debug output is captured separately, by an object that listens for as
 * long as it lives.
 */
#pragma once
// A driver on a simulated machine: the board(s) plugged in, handles opened through the user side.
#include "halvusb/halvusb.h"
#include "halvusb/records.h"

#include "platform/clock.h"
#include "platform/debuglog.h"
#include "platform/wdm/user.h"
#include "usb2board/grace.h"
#include "usb2board/system.h"

#include <gtest/gtest.h>

#include <cstring>
#include <mutex>
#include <string>
#include <vector>

namespace halvusb::testing {

using namespace platform::wdm;

struct Result {
    NTSTATUS status;
    uint32_t returned;
};

// Collects the driver's debug lines.
class DebugLines {
public:
    // The sink holds a pointer to this object, so the object must stay where it is and the
    // destructor must remove the sink. Use one at a time: when an inner one ends, no sink is left
    // for the outer one. The mutex covers lines that arrive from another thread while a test is
    // searching.
    DebugLines() {
        platform::set_debug_sink([this](std::string_view line) {
            std::lock_guard lock(m_);
            lines_.emplace_back(line);
        });
    }
    ~DebugLines() { platform::set_debug_sink({}); }
    bool contains(std::string_view text) const {
        std::lock_guard lock(m_);
        for (const auto& l : lines_)
            if (l.find(text) != std::string::npos)
                return true;
        return false;
    }
    size_t count(std::string_view text) const {
        std::lock_guard lock(m_);
        size_t n = 0;
        for (const auto& l : lines_)
            n += l.find(text) != std::string::npos;
        return n;
    }

private:
    mutable std::mutex m_;
    std::vector<std::string> lines_;
};

class DriverTest : public ::testing::Test {
protected:
    explicit DriverTest(usb2board::SystemConfig config = {}) : config_(config) {}

    // The driver is installed before the system is created, so it is present when the boards
    // appear.
    void SetUp() override {
        install();
        system_ = std::make_unique<usb2board::SimulatedSystem>(config_);
    }
    // Handles are closed while the boards still exist; only then does the system go away.
    void TearDown() override {
        for (Handle h : open_)
            close_handle(h);
        system_.reset();
    }

    // An index beyond the boards present gives an empty string instead of reading past the end of
    // the list.
    std::string path(size_t board = 0) {
        const auto paths = interface_paths(*parse_guid(kInterfaceClass));
        return board < paths.size() ? paths[board] : std::string();
    }

    Handle open(size_t board = 0) {
        const Handle h = open_device(path(board) + kFileName);
        if (h != kInvalidHandle)
            open_.push_back(h);
        return h;
    }

    // The handle is forgotten before it is closed, so TearDown does not close it a second time.
    NTSTATUS close(Handle h) {
        std::erase(open_, h);
        return close_handle(h);
    }

    // `returned` starts at 0, so a call that fails without setting it reports no bytes.
    Result call(Handle h, uint32_t code, const void* in = nullptr, uint32_t in_length = 0,
                void* out = nullptr, uint32_t out_length = 0) {
        uint32_t returned = 0;
        const IoStatus s = ioctl(h, code, in, in_length, out, out_length, &returned);
        return {s.status, returned};
    }

    template <class T>
    Result call_in(Handle h, uint32_t code, const T& in) {
        return call(h, code, &in, sizeof in);
    }

    // Driver-allocated buffers of `size` bytes; their user addresses.
    std::vector<uint8_t*> alloc_buffers(Handle h, uint32_t size, uint32_t count) {
        // The answer is one 8-byte user address for each buffer, hence `count * 8`. The addresses
        // start at zero, so after a failed call the test goes on with null pointers.
        AllocMappedBuffers request{size, count};
        std::vector<uint64_t> addresses(count);
        const Result r = call(h, IOCTL_STD_USB_ALLOC_MAPPED_BUFFERS, &request, sizeof request,
                              addresses.data(), count * 8);
        EXPECT_EQ(r.status, STATUS_SUCCESS);
        std::vector<uint8_t*> out;
        for (uint64_t a : addresses)
            out.push_back(reinterpret_cast<uint8_t*>(a));
        return out;
    }

    // Pass the TEST_FOR_EVENT code to poll instead of wait. The status is dropped here, so a test
    // that needs it has to use call() directly.
    UsbFrameEvent wait_event(Handle h, uint32_t code = IOCTL_STD_USB_WAIT_FOR_EVENT) {
        UsbFrameEvent e{};
        call(h, code, nullptr, 0, &e, sizeof e);
        return e;
    }

    Statistics stats(Handle h) {
        Statistics s{};
        call(h, IOCTL_STD_USB_GET_STATISTICS, nullptr, 0, &s, sizeof s);
        return s;
    }

    usb2board::SimulatedBoard& board(size_t i = 0) { return system_->board(i); }
    usb2board::SimulatedSystem& system() { return *system_; }

    // A wait is given up on the virtual clock only after the board's grace with nothing coming.
    platform::clock::VirtualClockScope clock_{0, usb2board::kVirtualGrace};
    usb2board::SystemConfig config_;
    // Exists only between SetUp and TearDown, so board() and system() must not be used in a test
    // class's constructor or destructor.
    std::unique_ptr<usb2board::SimulatedSystem> system_;
    std::vector<Handle> open_;
};

} // namespace halvusb::testing
