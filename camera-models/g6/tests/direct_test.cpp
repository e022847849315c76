// Tesk-G6 handlers called directly, past the framework's bounds and inactive flags: the
// integration split into lines and remainder, the extra lines, and the refused binning.
#include "g6/handlers.h"
#include "g6/tokens.h"
#include "model_testing/direct_model_test.h"
#include "models/access.h"

#include <gtest/gtest.h>

namespace {

using model_testing::int_value;
using model_testing::writes;

// Runs on the monochrome tesk_g6_g6. The write helpers set registers through their tokens and
// accept any status that is not negative, so that a positive notice does not end a test.
class G6DirectTest : public model_testing::DirectModelTest {
protected:
    void SetUp() override { ASSERT_NO_FATAL_FAILURE(open("tesk_g6_g6")); }
    void write(PropertyToken token, int32_t v) { ASSERT_GE(models::write_int(0, token, v), 0); }
    void write_bool(PropertyToken token, int32_t v) {
        ASSERT_GE(models::write_bool(0, token, v), 0);
    }
};

// Each line here is 100 units of 8 cycles, so 800 cycles. 60030 cycles make 75 lines with 30
// cycles left, and 30 / 8 truncates to 3 units. 500 cycles make no whole line and 62 units, which
// only readout mode 0 raises to 100.
TEST_F(G6DirectTest, ExposureCyclesSplitIntoLinesAndRemainder) {
    const struct {
        int32_t ll, cycles, mode, factor;
        uint32_t lines, remainder;
    } cases[] = {
        {100, 60030, 0, 0, 75, 3}, // 30 cycles left: 3 units of 8, truncated
        {100, 500, 0, 0, 0, 100},  // below one line, readout mode 0: at least 100
        {100, 500, 2, 0, 0, 62},
        {100, 5, 1, 0, 0, 1}, // modes 1 and 3 too get at least 1 without whole lines
        {100, 5, 3, 0, 0, 1},
        {100, 700, 2, 3, 0, 12}, // at most LL x 8 / 64 with the clock factor 3
        {100, 1600, 0, 0, 2, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.cycles << " mode " << c.mode);
        // The split reads all three settings from the camera, so they must be in place before the
        // handler is called.
        write(g_t_line_length_aux, c.ll);
        write(g_t_ctrl_roi_readout_mode, c.mode);
        write(g_t_chain_cfg_int_clk_mult_factor, c.factor);
        const VZValue e = int_value(VZ_INT, c.cycles);
        ASSERT_EQ(set_expCycles(0, &e), 6);
        EXPECT_EQ(reg(0x11C, 2), c.lines);
        // Only the low byte of this word holds the remainder.
        EXPECT_EQ(reg(0x11E, 2) & 0xFF, c.remainder);
        VZValue back{};
        ASSERT_EQ(get_expCycles(0, &back), 0);
        // The reading reports what the registers hold, not what was asked: 60030 comes back as (75
        // * 100 + 3) * 8 = 60024.
        EXPECT_EQ(back.value.i, static_cast<int32_t>((c.lines * 100 + c.remainder) * 8));
    }
}

TEST_F(G6DirectTest, NoLineLengthLeavesTheIntegrationAlone) {
    write(g_t_line_length_aux, 0);
    // Empties the transfer log, so that the check below sees only what the handler itself sends.
    traffic();
    const VZValue e = int_value(VZ_INT, 60030);
    // With a line length of 0 there is no quotient of whole lines, so the handler must answer with
    // an error before it writes anything.
    EXPECT_EQ(set_expCycles(0, &e), -994);
    EXPECT_TRUE(writes(traffic()).empty());
}

TEST_F(G6DirectTest, ExtraLinesFollowBinningAndTheStatisticsOutputs) {
    const struct {
        int32_t binning, histogram, context;
        // Unbinned, both outputs together raise 1 line to 2. Binned, the base is 4, the histogram
        // makes it 6 and the context output 8.
        uint32_t lines;
    } cases[] = {{0, 0, 0, 1}, {1, 0, 0, 4}, {1, 1, 1, 8}, {0, 1, 1, 2}, {1, 1, 0, 6}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.binning << c.histogram << c.context);
        write_bool(g_t_binning_enable_aux, c.binning);
        write_bool(g_t_chain_cfg_roi_histo_en, c.histogram);
        write_bool(g_t_chain_cfg_roi_context_out_en, c.context);
        ASSERT_EQ(set_extraLineNb(0, nullptr), 0);
        // The count sits in the top four bits of the word that also holds the line length.
        EXPECT_EQ(reg(0x108, 2) >> 12, c.lines);
    }
}

TEST_F(G6DirectTest, BinningOfTwoInterfaceColumnsOrOneRowIsRefused) {
    // The register code 24 is decimation 4, so 8 columns become 2 on the interface. The second
    // case is a single row at full width.
    const struct { int32_t width, height, decimation_aux; } cases[] = {{8, 1024, 24}, {1280, 1, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << " x " << c.height);
        write(g_t_roi_w, c.width);
        write(g_t_roi_h, c.height);
        write(g_t_decimation_x_aux, c.decimation_aux);
        traffic();
        VZValue on = int_value(VZ_BOOL, 1);
        EXPECT_EQ(set_binningEnable(0, &on), 6);
        // The handler writes the refusal into the caller's value, which is why this value is not
        // const.
        EXPECT_EQ(on.value.i, 0);
        EXPECT_TRUE(writes(traffic()).empty());
    }
}

} // namespace
