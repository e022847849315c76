#pragma once
// The serial library on a simulated board, with its own configuration, state and machine folders.
#include "clser/clser.h"
#include "halvusb/halvusb.h"

#include "platform/clock.h"
#include "platform/temp_dir.h"
#include "usb2board/grace.h"
#include "usb2board/system.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

namespace clser::testing {

class SerialTest : public ::testing::Test {
protected:
    explicit SerialTest(uint32_t boards = 1) { config_.boards = boards; }

    void SetUp() override {
        ::setenv("XDG_CONFIG_HOME", (dir_.path / "config").c_str(), 1);
        ::setenv("XDG_STATE_HOME", (dir_.path / "state").c_str(), 1);
        ::setenv("VZ_SYSTEM_CONFIG_DIR", (dir_.path / "system").c_str(), 1);
        halvusb::install();
        system_ = std::make_unique<usb2board::SimulatedSystem>(config_);
    }
    void TearDown() override {
        if (port_)
            clSerialClose(port_);
        system_.reset();
    }

    usb2board::BoardControl& control() { return system_->board(0).control(); }

    // hap_path in the machine store, with the UART's bit file below it.
    void install_bit_file(const std::vector<uint8_t>& file) {
        std::filesystem::create_directories(dir_.path / "system");
        std::filesystem::create_directories(dir_.path / "fpga" / "2s300e");
        std::ofstream(dir_.path / "system" / "usb2.ini")
            << "[NorrelB3QY/Info]\r\nhap_path=" << (dir_.path / "fpga").string() << "\r\n";
        std::ofstream(dir_.path / "fpga" / "2s300e" / "norrelb3qy.bit", std::ios::binary)
            .write(reinterpret_cast<const char*>(file.data()),
                   static_cast<std::streamsize>(file.size()));
    }

    // Opens the port on a board that already holds the UART.
    void open_ready() {
        control().set_uart_loaded(true);
        ASSERT_EQ(clSerialInit(0, &port_), 0);
    }

    std::string log_path() const { return (dir_.path / "state" / "vz" / "serlog.txt").string(); }
    std::string log_text() const {
        std::ifstream in(log_path(), std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }

    // A wait is given up on the virtual clock only after the board's grace with nothing coming.
    platform::clock::VirtualClockScope clock_{0, usb2board::kVirtualGrace};
    platform::testing::TempDir dir_;
    usb2board::SystemConfig config_;
    std::unique_ptr<usb2board::SimulatedSystem> system_;
    void* port_ = nullptr;
};

} // namespace clser::testing
