// The link rate the simulated register-link cameras run at after each command of their command
// register, from a raised rate: a reset, factory reset or store keeps it; a board reset restarts
// the board at 9600 unless the model's camera keeps its rate through it; the conveyer controller
// keeps its rate through its resets as well.
#include "simulators/conveyer.h"
#include "simulators/ecam_models.h"
#include "simulators/mcam.h"
#include "simulators/mcam_models.h"

#include "platform/clock.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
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
    if (camera == "E camera")
        return line_of(std::make_unique<simulators::ecam::ECamera>(), false);
    if (camera == "M camera")
        return line_of(std::make_unique<mm::MCamera>(), true);
    if (camera == "conveyer controller") {
        auto conveyer = std::make_unique<simulators::conveyer::Conveyer>();
        Line line;
        line.camera = &conveyer->device();
        line.device = std::move(conveyer);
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

        ASSERT_TRUE(line.command(rule.code, kRaised));
        clock.advance(kRestartedMs);
        EXPECT_EQ(line.camera->baud(), rule.rate_after);
        EXPECT_TRUE(line.greets(rule.rate_after));
        const int other = rule.rate_after == 9600 ? kRaised : 9600;
        EXPECT_FALSE(line.greets(other)) << "the camera answers at " << other << " too";
    }
}

} // namespace
