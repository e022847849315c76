// The board reset of each family at a raised rate, on the family's simulated camera: the command
// goes out at 9600 baud where the family's handler switches camera and port there first, at the
// raised rate where it keeps the rate, and afterwards port and camera are back at the raised rate
// and the camera answers.
#include "model_testing/model_plugin_test.h"
#include "simulators/mcam_models.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace {

struct Family {
    const char* name;
    const char* stem; // a model of the family
    bool m_link;      // on the 32-bit register link
    bool at_9600;     // the handler sends the board reset at 9600 baud
};

void PrintTo(const Family& f, std::ostream* os) {
    *os << f.name << " (" << f.stem << ")";
}

const Family kFamilies[] = {
    {"TeskK5", "tesk_k5_g9", false, true}, // also the Tesk-K5Q and Kestov-K5 models
    {"ZarnK5", "zarn_k5_g8", false, true},
    {"WixaK5", "wixa_k5_g8", false, true},
    {"TeskW5", "tesk_w5_g8", false, true},
    {"TeskN7X", "tesk_n7x_g8", false, true},
    {"TeskG6H3", "tesk_g6_h3_g11", false, true},
    {"TeskP6", "tesk_p6q_g8", false, true}, // also the Tesk-P3 and Tesk-T9 models
    {"TeskY5", "tesk_y5q_g8", false, true},
    {"TeskZ4", "tesk_z4_g4", false, true},
    {"TeskG6", "tesk_g6q_g6", false, true}, // also the Tesk-J7 models
    {"EGeneration", "norrel_n7x_g5", false, true},
    {"KestovN7Mixed", "kestov_n7_g3", false, false},
    {"Lumovo", "norrel_n7x_r6_g3", false, true},
    {"BrennG6", "brenn_g6_g10", false, true},
    {"Quorv", "quorv_b3u_s8_g7", true, true},
};

constexpr int kRaised = 115200;
constexpr uint8_t kBoardReset = 252;
constexpr uint8_t kSet9600 = 194;

class BoardResetRate : public model_testing::ModelPluginTest,
                       public ::testing::WithParamInterface<Family> {
protected:
    void SetUp() override {
        const Family& f = GetParam();
        if (f.m_link) {
            simulators::mcam::QuorvCamera* created = nullptr;
            simulators::mcam::register_model_camera(*simulators::mcam::find_model(f.stem),
                                                    &created);
            ASSERT_NO_FATAL_FAILURE(load_plugin(f.stem, true));
            ASSERT_NO_FATAL_FAILURE(open());
            line = created;
        } else {
            ASSERT_NO_FATAL_FAILURE(load(f.stem));
            ASSERT_NO_FATAL_FAILURE(open());
            line = camera;
        }
        ASSERT_NE(line, nullptr);
        ASSERT_EQ(api.vzSetBaudRate(0, kRaised), 0);
        line->clear_log();
    }

    // The request bytes the PC sent, with the rate each travelled at.
    std::vector<simulators::LogEntry> requests() const {
        std::vector<simulators::LogEntry> out;
        for (const auto& e : line->log())
            if (e.to_camera)
                out.push_back(e);
        return out;
    }

    // The rate at which the command register was written `code`, if it was.
    std::optional<int> rate_of_command(uint8_t code) const {
        // A one-byte write to 0x800 (E link) or a four-byte one to 0x20000000 (M link).
        const std::vector<uint8_t> head =
            GetParam().m_link ? std::vector<uint8_t>{0x63, 0x00, 0x00, 0x00, 0x20, code}
                              : std::vector<uint8_t>{0x61, 0x00, 0x08, code};
        const auto sent = requests();
        const auto at =
            std::search(sent.begin(), sent.end(), head.begin(), head.end(),
                        [](const simulators::LogEntry& e, uint8_t b) { return e.byte == b; });
        if (at == sent.end())
            return std::nullopt;
        return (at + static_cast<std::ptrdiff_t>(head.size()) - 1)->baud;
    }

    simulators::RegisterLinkCamera* line = nullptr;
};

TEST_P(BoardResetRate, GoesOutAtItsFamilysRateAndEndsAtTheRaisedOne) {
    ASSERT_EQ(command("BoardReset"), 32);
    const auto rate = rate_of_command(kBoardReset);
    ASSERT_TRUE(rate.has_value()) << "no board reset was sent";
    EXPECT_EQ(*rate, GetParam().at_9600 ? 9600 : kRaised);
    // A family that keeps the rate switches nothing.
    EXPECT_EQ(rate_of_command(kSet9600).has_value(), GetParam().at_9600);
    int port = 0;
    ASSERT_EQ(api.vzGetBaudRate(0, &port), 0);
    EXPECT_EQ(port, kRaised);
    EXPECT_EQ(line->baud(), kRaised);
    // The camera answers on the same link: a read its plug-in never serves from the cache.
    uint8_t data[4] = {};
    EXPECT_EQ(GetParam().m_link ? api.vzRead2(0, 0x10000000, data, 4)
                                : api.vzRead(0, 0x2000, data, 1),
              0);
}

INSTANTIATE_TEST_SUITE_P(Families, BoardResetRate, ::testing::ValuesIn(kFamilies),
                         [](const ::testing::TestParamInfo<Family>& info) {
                             return std::string(info.param.name);
                         });

} // namespace
