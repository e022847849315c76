#pragma once
// The driver on a simulated machine, reached through the board access.
#include "halvusb/halvusb.h"
#include "usb2/board.h"

#include "platform/clock.h"
#include "platform/wdm/host.h"
#include "usb2board/grace.h"
#include "usb2board/system.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace usb2::testing {

class BoardTest : public ::testing::Test {
protected:
    explicit BoardTest(usb2board::SystemConfig config = {}) : config_(std::move(config)) {}

    void SetUp() override {
        halvusb::install();
        system_ = std::make_unique<usb2board::SimulatedSystem>(config_);
    }
    void TearDown() override {
        for (Usb2Handle h : open_)
            Usb2CloseBoard(h);
        platform::wdm::delete_symbolic_link("\\\\.\\DERAZER5");
        system_.reset();
    }

    // Opens a board by number and closes it at the end of the test.
    Usb2Handle open(int32_t number = 255) {
        Usb2Handle h = kUsb2NoBoard;
        EXPECT_EQ(Usb2OpenBoard(&h, number), 0);
        keep(h);
        return h;
    }
    void keep(Usb2Handle h) {
        if (h != kUsb2NoBoard)
            open_.push_back(h);
    }
    uint8_t number_of(Usb2Handle h) {
        uint8_t n = 0xEE;
        EXPECT_EQ(Usb2GetBoardNumber(h, &n), 0);
        return n;
    }
    // Vendor requests the board received, without the driver's own.
    std::vector<usb2board::ControlRecord> requests(size_t i = 0) {
        return system_->board(i).control_log();
    }

    usb2board::SimulatedBoard& board(size_t i = 0) { return system_->board(i); }
    usb2board::BoardControl& control(size_t i = 0) { return board(i).control(); }

    // A wait is given up on the virtual clock only after the board's grace with nothing coming.
    platform::clock::VirtualClockScope clock_{0, usb2board::kVirtualGrace};
    usb2board::SystemConfig config_;
    std::unique_ptr<usb2board::SimulatedSystem> system_;
    std::vector<Usb2Handle> open_;
};

inline usb2board::SystemConfig boards(uint32_t n, std::vector<std::u16string> serials = {}) {
    usb2board::SystemConfig c;
    c.boards = n;
    c.serials = std::move(serials);
    return c;
}

} // namespace usb2::testing
