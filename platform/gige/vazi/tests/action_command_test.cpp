// Action commands on loopback in the private network: keys and mask decide who acts, each
// acknowledgement status comes back with the device's address, scheduled times reach the device.
#include "fixture.h"
#include "platform/gige/gvcp.h"
#include "vazi/action_command.h"

#include <set>

using namespace vazi_test;
namespace gvcp = platform::gige::gvcp;

namespace {

// Gives each test a command with device key 0x10, group key 0x20 and group mask 0x01, which the
// responders below match or miss on purpose. Without the private network the tests are skipped,
// not failed.
class ActionCommand : public ::testing::Test {
protected:
    void SetUp() override {
        if (!private_network())
            GTEST_SKIP() << platform::gige::testing::private_network_problem();
        ASSERT_GT(command_.GetInterfaceCount(), 0u);
        command_.SetDeviceKey(0x10);
        command_.SetGroupKey(0x20);
        command_.SetGroupMask(0x01);
    }
    PvActionCommand command_;
};

TEST_F(ActionCommand, EachStatusComesBackFromItsDevice) {
    // Each responder has the right keys and the mask 0x03, which shares bit 0 with the command's
    // 0x01, so all five act and differ only in the status they send. The last status, 0x8FFF, has
    // no enum value of its own and must come out as unknown.
    const struct {
        const char* ip;
        std::uint16_t status;
        PvActionAckStatus seen;
    } devices[] = {
        {"127.0.0.11", 0, PvActionAckStatusOK},
        {"127.0.0.12", gvcp::kActionStatusLate, PvActionAckStatusLate},
        {"127.0.0.13", gvcp::kActionStatusOverflow, PvActionAckStatusOverflow},
        {"127.0.0.14", gvcp::kActionStatusNoReferenceTime, PvActionAckStatusNoRefTime},
        {"127.0.0.15", 0x8FFF, PvActionAckStatusUnknown},
    };
    std::vector<std::unique_ptr<sim::FakeActionResponder>> responders;
    for (const auto& d : devices) {
        responders.push_back(
            std::make_unique<sim::FakeActionResponder>(d.ip, 0x10, 0x20, 0x03, d.status));
        // Each responder must be up before the command goes out, or its acknowledgement would be
        // missing for the wrong reason.
        ASSERT_TRUE(responders.back()->running());
    }
    ASSERT_TRUE(command_.Send(2000, 5).IsOK());
    ASSERT_EQ(command_.GetAcknowledgementCount(), 5u);
    // Acknowledgements may arrive in any order, so each is matched to its device by address. The
    // set shows that five different devices answered: a device counted twice in place of another
    // would leave only four entries.
    std::set<std::string> answered;
    for (std::uint32_t i = 0; i < 5; ++i) {
        PvString ip;
        PvActionAckStatus status;
        ASSERT_TRUE(command_.GetAcknowledgementIPAddress(i, ip).IsOK());
        ASSERT_TRUE(command_.GetAcknowledgementStatus(i, status).IsOK());
        for (const auto& d : devices) {
            if (ip == d.ip) {
                EXPECT_EQ(status, d.seen) << d.ip;
            }
        }
        answered.insert(ip.str());
    }
    EXPECT_EQ(answered.size(), 5u);
    // Index 5 is one past the last acknowledgement.
    PvString ip;
    EXPECT_EQ(command_.GetAcknowledgementIPAddress(5, ip).GetCode(),
              PvResult::Code::INVALID_PARAMETER);
}

TEST_F(ActionCommand, KeysAndMaskDecideWhoActs) {
    sim::FakeActionResponder match("127.0.0.21", 0x10, 0x20, 0x01);
    // Each of the other three differs from the command in one value only, so a failure points at
    // the check that was missed. The last has both keys right, but its mask 0x02 shares no bit
    // with 0x01.
    sim::FakeActionResponder other_device_key("127.0.0.22", 0x11, 0x20, 0x01);
    sim::FakeActionResponder other_group("127.0.0.23", 0x10, 0x21, 0x01);
    sim::FakeActionResponder other_mask("127.0.0.24", 0x10, 0x20, 0x02);
    command_.SetScheduledTimeEnabled(true);
    // Both 32-bit halves are non-zero and different, so a time that lost a half or had them
    // swapped would not compare equal below.
    command_.SetScheduledTime(0x0000000123456789ull);
    ASSERT_TRUE(command_.Send(300).IsOK()); // waits the whole time: nobody else may answer
    ASSERT_EQ(command_.GetAcknowledgementCount(), 1u);
    PvString ip;
    command_.GetAcknowledgementIPAddress(0, ip);
    EXPECT_EQ(ip, "127.0.0.21");
    EXPECT_EQ(match.taken(), 1u);
    EXPECT_EQ(match.last_time(), 0x0000000123456789ull);
    EXPECT_EQ(other_device_key.taken() + other_group.taken() + other_mask.taken(), 0u);

    // Without acknowledgements the devices still act, and nothing is waited for.
    ASSERT_TRUE(command_.Send(300, 0, false).IsOK());
    // Zero also shows that the acknowledgement of the previous Send() is not carried over.
    EXPECT_EQ(command_.GetAcknowledgementCount(), 0u);
}

TEST_F(ActionCommand, NeedsAnEnabledInterface) {
    // Every interface is switched off, since a single one left on would be enough to send through.
    for (std::uint32_t i = 0; i < command_.GetInterfaceCount(); ++i)
        ASSERT_TRUE(command_.SetInterfaceEnabled(i, false).IsOK());
    EXPECT_EQ(command_.Send(100).GetCode(), PvResult::Code::STATE_ERROR);
    PvString text;
    // A disabled interface can still be described: index 0 was switched off above.
    ASSERT_TRUE(command_.GetInterfaceDescription(0, text).IsOK());
    EXPECT_EQ(text, "lo");
    ASSERT_TRUE(command_.GetInterfaceIPAddress(0, text).IsOK());
    EXPECT_EQ(text, "127.0.0.1");
    EXPECT_EQ(command_.SetInterfaceEnabled(99, true).GetCode(), PvResult::Code::INVALID_PARAMETER);
}

TEST(ActionAck, OnlyAnAcknowledgeOfTheRequestCounts) {
    // The last two bytes carry the request's ID, high byte first, which is why 0x1234 is accepted
    // and 0x1235 refused below.
    const std::uint8_t ack[8] = {0x80, 0x16, 0x01, 0x01, 0, 0, 0x12, 0x34};
    std::uint16_t status = 0;
    EXPECT_TRUE(gvcp::read_action_ack(ack, 8, 0x1234, status));
    EXPECT_EQ(status, gvcp::kActionStatusLate);
    EXPECT_FALSE(gvcp::read_action_ack(ack, 8, 0x1235, status));
    // The same bytes, but with a stated length one short of the full eight, must be refused.
    EXPECT_FALSE(gvcp::read_action_ack(ack, 7, 0x1234, status));
    // Ends in the same ID as the acknowledgement above, so a matching ID alone must not be enough:
    // the kind of message counts too.
    const std::uint8_t discovery[8] = {0, 0, 0x00, 0x03, 0, 0, 0x12, 0x34};
    EXPECT_FALSE(gvcp::read_action_ack(discovery, 8, 0x1234, status));
}

} // namespace
