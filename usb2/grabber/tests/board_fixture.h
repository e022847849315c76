#pragma once
// A simulated board with its own machine store and synthetic bit files; the board's register log
// read back as trigger-register writes.
#include "halvusb/halvusb.h"

#include "platform/clock.h"
#include "platform/temp_dir.h"
#include "platform/wdm/host.h"
#include "usb2board/grace.h"
#include "usb2board/system.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace usb2grabber::testing {

struct TriggerWrite {
    uint32_t reg, value;
    bool operator==(const TriggerWrite&) const = default;
    friend std::ostream& operator<<(std::ostream& os, const TriggerWrite& w) {
        return os << "TR" << w.reg << "=" << w.value;
    }
};
using TriggerWrites = std::vector<TriggerWrite>;

// A simulated board with the machine store and bit files the libraries read.
class SimulatedBoardTest : public ::testing::Test {
protected:
    void SetUp() override {
        ::setenv("VZ_SYSTEM_CONFIG_DIR", (dir_.path / "system").c_str(), 1);
        write_store(true);
        for (const char* model : {"norrel_b3q_g12_y", "kestov_n7_g3_y"})
            write_bit_file(model);
        halvusb::install();
        system_ = std::make_unique<usb2board::SimulatedSystem>();
    }
    void TearDown() override {
        platform::wdm::delete_symbolic_link("\\\\.\\DERAZER5");
        system_.reset();
    }

    void write_store(bool with_hap_path) {
        std::filesystem::create_directories(dir_.path / "system");
        std::ofstream ini(dir_.path / "system" / "usb2.ini");
        ini << "[VZCamera/Info]\n";
        if (with_hap_path)
            ini << "hap_path=" << (dir_.path / "fpga").string() << "\n";
    }
    void write_bit_file(const std::string& model) {
        std::filesystem::create_directories(dir_.path / "fpga" / "2s300e");
        const auto file =
            usb2board::synthetic_bit_file(usb2board::synthetic_configuration(256), model + ".ncd");
        std::ofstream(dir_.path / "fpga" / "2s300e" / (model + ".bit"), std::ios::binary)
            .write(reinterpret_cast<const char*>(file.data()),
                   static_cast<std::streamsize>(file.size()));
    }

    usb2board::SimulatedBoard& board() { return system_->board(0); }
    usb2board::BoardControl& control() { return board().control(); }

    TriggerWrites trigger_writes() {
        TriggerWrites out;
        uint32_t selected = 0xFFFF;
        for (const usb2board::RegisterWrite& w : control().register_log()) {
            if (w.reg == 62 && w.width == 1)
                selected = w.value;
            else if (w.reg == 58)
                out.push_back({selected, w.value});
        }
        return out;
    }
    // Board register writes outside the trigger bank.
    std::vector<usb2board::RegisterWrite> board_writes() {
        std::vector<usb2board::RegisterWrite> out;
        for (const usb2board::RegisterWrite& w : control().register_log())
            if (w.reg != 62 && w.reg != 58)
                out.push_back(w);
        return out;
    }

    // A wait is given up on the virtual clock only after the board's grace with nothing coming.
    platform::clock::VirtualClockScope clock_{0, usb2board::kVirtualGrace};
    platform::testing::TempDir dir_;
    std::unique_ptr<usb2board::SimulatedSystem> system_;
};

} // namespace usb2grabber::testing
