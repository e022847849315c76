// Trigger selectors, counters, timers and lines: sources as one bit over several words, times in
// internal-clock cycles, reset commands.
#include "quorv_fixture.h"

#include <gtest/gtest.h>

namespace {

using namespace quorv_testing;

// Source n is bit n - 1 counted through the words, and 0 clears them all. For 83 that is bit 82,
// which is bit 18 of the third word, 0x00040000. Comparing the full list of writes also checks
// that the empty words are written, in address order, so no earlier source stays set.
TEST_F(QuorvTest, SourcesAreOneBitOverTheirWords) {
    const struct {
        const char* property;
        int32_t value;
        uint32_t address;
        std::vector<uint32_t> words;
    } cases[] = {
        {"Counter1.EventSource", 83, 0xAA0, {0, 0, 0x00040000}},
        {"LED2.LineSource", 49, 0x924, {0, 0x00010000}},
        {"FrameStart.TriggerSource", 25, 0x870, {0x01000000, 0, 0}},
        {"Timer3.TriggerSource", 0, 0xCC0, {0, 0, 0}},
        {"LineOut1.LineSource", 48, 0x934, {0, 0x8000}},
        {"Counter0.ResetSource", 13, 0xA00, {0x1000, 0, 0}},
        {"DigitalToMB3.LineSource", 52, 0x954, {0, 0x80000}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.property);
        sent();
        ASSERT_EQ(set_mode(c.property, c.value), 0);
        Writes expect;
        for (size_t i = 0; i < c.words.size(); ++i)
            expect.emplace_back(c.address + 4 * static_cast<uint32_t>(i), c.words[i]);
        EXPECT_EQ(sent(), expect);
        EXPECT_EQ(get_int(c.property), c.value);
    }
}

// The first word is empty and gets skipped. In the second, bits 0, 1 and 8 are set and the highest
// counts, giving 32 + 8 + 1 = 41. The third word has a bit too but is not reached.
TEST_F(QuorvTest, SeveralBitsReadAsTheHighestOfTheFirstWordThatHasOne) {
    camera->poke32(0xA10, 0);
    camera->poke32(0xA14, 0x00000103);
    camera->poke32(0xA18, 0x80000000);
    EXPECT_EQ(get_int("Counter0.TriggerSource"), 32 + 8 + 1);
}

// At 50 MHz a millisecond is 50000 cycles. The refused 336 ms would need 16800000, more than the
// 16777215 that 24 bits hold.
TEST_F(QuorvTest, TimesInCyclesOfTheInternalClock) {
    ASSERT_EQ(set_float("Timer2.Delay", 1.0f), 6);
    EXPECT_EQ(camera->peek32(0xCA0), 50000u);
    EXPECT_FLOAT_EQ(get_float("Timer2.Delay"), 1.0f);
    ASSERT_EQ(set_float("ExposureEnd.TriggerDelay", 0.5f), 6);
    EXPECT_EQ(camera->peek32(0x8D8), 25000u);
    ASSERT_EQ(set_float("Counter3.TimeStampTickValue", 2.0f), 6);
    EXPECT_EQ(camera->peek32(0xBB0), 100000u);
    camera->poke32(0xC58, 75000);
    EXPECT_FLOAT_EQ(get_float("Timer1.Value"), 1.5f);
    EXPECT_EQ(set_float("FrameStart.TriggerDelay", 336.0f), -994); // 24-bit range
}

// The exact list shows that each command makes a single write, with no update hold around it.
TEST_F(QuorvTest, ResetCommandsWriteTwo) {
    sent();
    ASSERT_EQ(command("Counter3.Reset"), 6);
    ASSERT_EQ(command("Timer1.Reset"), 6);
    EXPECT_EQ(sent(), (Writes{{0xBB4, 2}, {0xC50, 2}}));
}

// Whole words are compared, so these checks also show that no other bit of the register was set
// along the way.
TEST_F(QuorvTest, PlainFieldsOfTheBlocks) {
    ASSERT_EQ(set_mode("Counter2.ResetActivation", 4), 0);
    EXPECT_EQ(camera->peek32(0xB0C), 4u << 1);
    ASSERT_EQ(set_mode("AcquisitionStart.TriggerActivation", 2), 0);
    EXPECT_EQ(camera->peek32(0x828), 2u << 1);
    ASSERT_EQ(command("SoftwareSignal.Pulse5"), 0);
    EXPECT_EQ(camera->peek32(0x820), 1u << 5);
    camera->poke32(0x90C, 1u << 25);
    EXPECT_EQ(get_int("LineIn1.LineStatus"), 1);
    ASSERT_EQ(set_bool("LED1.LineInverter", 1), 6);
    EXPECT_EQ(camera->peek32(0x904), 1u << 9);
    ASSERT_EQ(set_bool("UserOutput.UserOutputValue7", 1), 0);
    EXPECT_EQ(camera->peek32(0x900), 0x80u);
}

} // namespace
