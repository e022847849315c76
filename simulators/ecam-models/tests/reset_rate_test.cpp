// The link rate the simulated register-link cameras run at after each command of their command
// register, from a raised rate: a reset, factory reset or store keeps it; a board reset restarts
// the board at 9600 unless the model's camera keeps its rate through it; the conveyer controller
// keeps its rate through its resets as well. Each keeps its name text through every command, and
// the 3D cameras their name, window and thresholds too.
#include "simulators/board_cameras.h"
#include "simulators/conveyer.h"
#include "simulators/ecam_models.h"
#include "simulators/mcam.h"
#include "simulators/mcam_models.h"

#include "platform/clock.h"
#include "vzxpeakfinder/peak_layout.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

constexpr int kRaised = 115200;
constexpr uint32_t kSet115200 = 208, kRequestConfirmation = 204, kConfirm = 205;
constexpr uint32_t kReset = 255, kStoreDefaults = 254, kFactoryReset = 253, kBoardReset = 252;

// One device of either link, driven byte by byte, and the register-link camera it is.
struct Line {
    std::unique_ptr<platform::serlink::SimulatedDevice> device;
    simulators::RegisterLinkCamera* camera = nullptr;
    bool m = false;
    // Registers (address, length up to 16) that hold what the camera was delivered with besides
    // its name text.
    std::vector<std::pair<uint32_t, size_t>> identity;

    Bytes exchange(const Bytes& request, int baud) {
        device->receive(request.data(), request.size(), baud);
        Bytes out;
        uint8_t buf[64];
        for (size_t n; (n = device->transmit(buf, sizeof buf)) > 0;)
            out.insert(out.end(), buf, buf + n);
        return out;
    }
    // Writes `value` to the command register (one byte on the E link, four on the M link);
    // whether the camera acknowledged it.
    bool command(uint32_t value, int baud) {
        Bytes frame;
        if (m)
            frame = {0x63,
                     0x00,
                     0x00,
                     0x00,
                     0x20,
                     static_cast<uint8_t>(value),
                     static_cast<uint8_t>(value >> 8),
                     static_cast<uint8_t>(value >> 16),
                     static_cast<uint8_t>(value >> 24)};
        else
            frame = {0x61, 0x00, 0x08, static_cast<uint8_t>(value)};
        const uint16_t crc = simulators::ecam::crc16(0xFFFF, frame.data() + 1, frame.size() - 1);
        frame.push_back(static_cast<uint8_t>(crc));
        frame.push_back(static_cast<uint8_t>(crc >> 8));
        return exchange(frame, baud) == Bytes{0x06};
    }
    bool greets(int baud) {
        return exchange({0x01}, baud) == Bytes{m ? uint8_t{'M'} : uint8_t{'E'}};
    }
    // The data of a read of `length` bytes (1 to 16) at `address`, empty unless the camera
    // acknowledged it with a good CRC.
    Bytes read(uint32_t address, size_t length, int baud) {
        Bytes request{static_cast<uint8_t>(0xA0 | (m ? length - 1 : length))};
        for (int i = 0; i < (m ? 4 : 2); ++i)
            request.push_back(static_cast<uint8_t>(address >> (8 * i)));
        const Bytes answer = exchange(request, baud);
        if (answer.size() != length + 3 || answer[0] != 0x06)
            return {};
        Bytes covered(request.begin() + 1, request.end());
        covered.insert(covered.end(), answer.begin() + 1, answer.end() - 2);
        const uint16_t crc = simulators::ecam::crc16(0xFFFF, covered.data(), covered.size());
        if ((answer[length + 1] | (answer[length + 2] << 8)) != crc)
            return {};
        return Bytes(answer.begin() + 1, answer.end() - 2);
    }
    // The name text a program loads the device's plug-in by, read as it reads it: the pointer
    // (E: two bytes at 0x1002; M: four at 0x10000018), then 32 bytes where it points.
    std::string name(int baud) {
        const Bytes pointer = m ? read(0x10000018, 4, baud) : read(0x1002, 2, baud);
        if (pointer.empty())
            return "";
        uint32_t at = 0;
        for (size_t i = pointer.size(); i-- > 0;)
            at = (at << 8) | pointer[i];
        Bytes text = read(at, 16, baud);
        const Bytes rest = read(at + 16, 16, baud);
        text.insert(text.end(), rest.begin(), rest.end());
        return std::string(text.begin(), std::find(text.begin(), text.end(), 0));
    }
    // The identity registers as read over the line, one read each.
    std::vector<Bytes> identity_registers(int baud) {
        std::vector<Bytes> values;
        for (const auto& [address, length] : identity)
            values.push_back(read(address, length, baud));
        return values;
    }
};

template <class Camera>
Line line_of(std::unique_ptr<Camera> camera, bool m) {
    Line line;
    line.camera = camera.get();
    line.device = std::move(camera);
    line.m = m;
    return line;
}

Line make(const std::string& camera) {
    namespace em = simulators::ecam_models;
    namespace mm = simulators::mcam;
    if (camera == "E camera") {
        auto plain = std::make_unique<simulators::ecam::ECamera>();
        simulators::conveyer::place_name_text(*plain, "ecam_plain");
        return line_of(std::move(plain), false);
    }
    if (camera == "M camera")
        return line_of(std::make_unique<mm::MCamera>(), true);
    if (camera == "conveyer controller") {
        auto conveyer = std::make_unique<simulators::conveyer::Conveyer>();
        Line line;
        line.camera = &conveyer->device();
        line.device = std::move(conveyer);
        return line;
    }
    if (camera == "3D camera F4" || camera == "3D camera F2") {
        namespace layout = orv3d::vzxpeakfinder::layout;
        namespace reg = simulators::cam3d::reg;
        const int32_t model = camera == "3D camera F4" ? layout::kF4 : layout::kF2;
        Line line = line_of(std::make_unique<simulators::cam3d::Camera3D>(
                                simulators::cam3d::BoardSetting(model), "EURESYS S.A."),
                            false);
        // "CameraName", the window and its largest width, and the three thresholds.
        line.identity = {{reg::kCameraName, 16}, {reg::kCameraName + 16, 16},
                         {reg::kWindowW, 16},    {reg::kWindowWMax, 4},
                         {reg::kThreshold, 4},   {reg::kPeak0Threshold, 8}};
        return line;
    }
    if (const em::ModelData* d = em::find_model(camera))
        return line_of(std::make_unique<em::ModelCamera>(*d), false);
    if (const mm::ModelImage* d = mm::find_model(camera))
        return line_of(std::make_unique<mm::QuorvCamera>(*d), true);
    ADD_FAILURE() << "no simulated camera " << camera;
    return {};
}

const struct {
    const char* camera;
    const char* command;
    uint32_t code;
    int rate_after;
} kRules[] = {
    {"E camera", "Reset", kReset, kRaised},
    {"E camera", "FactoryReset", kFactoryReset, kRaised},
    {"E camera", "StoreDefaults", kStoreDefaults, kRaised},
    {"E camera", "BoardReset", kBoardReset, 9600},
    {"M camera", "Reset", kReset, kRaised},
    {"M camera", "FactoryReset", kFactoryReset, kRaised},
    {"M camera", "StoreDefaults", kStoreDefaults, kRaised},
    {"tesk_k5_g9", "Reset", kReset, kRaised},
    {"tesk_k5_g9", "FactoryReset", kFactoryReset, kRaised},
    {"tesk_k5_g9", "StoreDefaults", kStoreDefaults, kRaised},
    {"tesk_k5_g9", "BoardReset", kBoardReset, 9600},
    {"tesk_w5_g8", "BoardReset", kBoardReset, 9600},
    {"norrel_n7x_g5", "Reset", kReset, kRaised},
    {"norrel_n7x_g5", "FactoryReset", kFactoryReset, kRaised},
    {"norrel_n7x_g5", "BoardReset", kBoardReset, 9600},
    {"norrel_n7x_r6_g3", "BoardReset", kBoardReset, 9600},
    {"brenn_g6_g10", "BoardReset", kBoardReset, 9600},
    {"kestov_n7_g3", "Reset", kReset, kRaised},
    {"kestov_n7_g3", "FactoryReset", kFactoryReset, kRaised},
    {"kestov_n7_g3", "BoardReset", kBoardReset, kRaised},
    {"quorv_b3u_s8_g7", "Reset", kReset, kRaised},
    {"quorv_b3u_s8_g7", "FactoryReset", kFactoryReset, kRaised},
    {"quorv_b3u_s8_g7", "StoreDefaults", kStoreDefaults, kRaised},
    {"quorv_b3u_s8_g7", "Correction.Calculate", 184, kRaised},
    {"quorv_b3u_s8_g7", "BoardReset", kBoardReset, 9600},
    {"conveyer controller", "Reset", kReset, kRaised},
    {"conveyer controller", "FactoryReset", kFactoryReset, kRaised},
    {"conveyer controller", "StoreDefaults", kStoreDefaults, kRaised},
    {"3D camera F4", "Reset", kReset, kRaised},
    {"3D camera F4", "FactoryReset", kFactoryReset, kRaised},
    {"3D camera F4", "StoreDefaults", kStoreDefaults, kRaised},
    {"3D camera F2", "Reset", kReset, kRaised},
    {"3D camera F2", "FactoryReset", kFactoryReset, kRaised},
};

// Longer than any camera's quiet time after a command.
constexpr uint64_t kRestartedMs = 5000;

TEST(ResetRates, EachCommandLeavesTheCameraAtItsRate) {
    for (const auto& rule : kRules) {
        SCOPED_TRACE(std::string(rule.camera) + ", " + rule.command);
        platform::clock::VirtualClockScope clock{1000};
        Line line = make(rule.camera);
        ASSERT_NE(line.device, nullptr);
        // The rate change as the plug-ins make it: set, then confirm at the new rate.
        ASSERT_TRUE(line.command(kSet115200, 9600));
        ASSERT_TRUE(line.command(kRequestConfirmation, kRaised));
        ASSERT_TRUE(line.command(kConfirm, kRaised));
        ASSERT_TRUE(line.greets(kRaised));
        const std::string name = line.name(kRaised);
        ASSERT_FALSE(name.empty());
        const std::vector<Bytes> identity = line.identity_registers(kRaised);
        for (const Bytes& value : identity)
            ASSERT_NE(value, Bytes(value.size(), 0)) << "an identity register reads empty";

        ASSERT_TRUE(line.command(rule.code, kRaised));
        clock.advance(kRestartedMs);
        EXPECT_EQ(line.camera->baud(), rule.rate_after);
        EXPECT_TRUE(line.greets(rule.rate_after));
        // The next program finds the device's plug-in by its name, whatever the command did.
        EXPECT_EQ(line.name(rule.rate_after), name);
        EXPECT_EQ(line.identity_registers(rule.rate_after), identity);
        const int other = rule.rate_after == 9600 ? kRaised : 9600;
        EXPECT_FALSE(line.greets(other)) << "the camera answers at " << other << " too";
    }
}

} // namespace
