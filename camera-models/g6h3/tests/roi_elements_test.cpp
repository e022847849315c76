// The Tesk-G6-H3 ROI elements on the simulated camera: the element table behind its port, the
// geometry rules of the setters, the frame header's length, the enclosing window and row timing
// of the mode, and the selection shared by all setters.
#include "g6h3_fixture.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using namespace g6h3_testing;

class RoiElementsTest : public G6H3Test {
protected:
    // A grid of elements straight in the camera: the X of each element of each row, the rows'
    // Y, one element size.
    void grid(const std::vector<std::vector<uint16_t>>& xs, const std::vector<uint16_t>& ys,
              int32_t w, int32_t h) {
        auto& table = camera->table(0x3D1);
        for (size_t r = 0; r < ys.size(); ++r)
            for (size_t e = 0; e < 16; ++e) {
                const uint16_t x = e < xs[r].size() ? xs[r][e] : 0;
                const size_t at = (r * 16 + e) * 4;
                table[at] = static_cast<uint8_t>(x);
                table[at + 1] = static_cast<uint8_t>(x >> 8);
                table[at + 2] = static_cast<uint8_t>(ys[r]);
                table[at + 3] = static_cast<uint8_t>(ys[r] >> 8);
            }
        poke(0x3CA, static_cast<uint32_t>(xs[0].size()), 1);
        poke(0x3CB, static_cast<uint32_t>(ys.size()), 1);
        poke(0x3CC, w, 2);
        poke(0x3CE, h, 2);
        ASSERT_NO_FATAL_FAILURE(reopen());
    }
    uint32_t entry(int row, int element) {
        const auto& t = camera->table(0x3D1);
        const size_t at = static_cast<size_t>(row * 16 + element) * 4;
        return t[at] | t[at + 1] << 8 | t[at + 2] << 16 | static_cast<uint32_t>(t[at + 3]) << 24;
    }
};

TEST_F(RoiElementsTest, ElementColumnsKeepTheirSpacing) {
    ASSERT_NO_FATAL_FAILURE(grid({{0, 100, 300}}, {20}, 64, 10));
    EXPECT_EQ(get_int("ROIElements.X1"), 100);
    EXPECT_EQ(get_int("ROIElements.Y"), 20);
    const struct {
        int32_t x, result;
        uint32_t stored;
    } cases[] = {{50, 100, 100}, {250, 100, 100}, {236, 236, 236}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.x);
        int32_t applied = 0;
        EXPECT_EQ(set_int("ROIElements.X1", c.x, &applied), 6);
        EXPECT_EQ(applied, c.result);
        EXPECT_EQ(entry(0, 1), 20u << 16 | c.stored);
        EXPECT_EQ(get_int("ROIElements.IndexHor"), 1);
    }
    // The port is used with auto-increment off and left on.
    EXPECT_EQ(reg(0x07, 1) & 2, 2u);
    // An element beyond those in use is checked against its left neighbour only.
    EXPECT_EQ(set_int("ROIElements.X5", 10), 6);
    EXPECT_EQ(entry(0, 5), 20u << 16);
    EXPECT_EQ(set_int("ROIElements.X5", 100), 6);
    EXPECT_EQ(entry(0, 5), 20u << 16 | 100);
    EXPECT_EQ(get_int("ROIElements.IndexHor"), 5);
}

TEST_F(RoiElementsTest, AFailedTransferLeavesAutoIncrementOn) {
    ASSERT_NO_FATAL_FAILURE(grid({{0, 100, 300}}, {20}, 64, 10));
    camera->drop_answers_at(0x3D1, 1000); // the data port no longer answers
    StatusCode status = 0;
    get_int("ROIElements.X1", &status);
    EXPECT_LT(status, 0);
    EXPECT_LT(set_int("ROIElements.Y", 30), 0);
    EXPECT_EQ(reg(0x07, 1) & 2, 2u);
    EXPECT_EQ(entry(0, 1), 20u << 16 | 100);
}

TEST_F(RoiElementsTest, RowPositionsKeepTheElementHeightApart) {
    ASSERT_NO_FATAL_FAILURE(grid({{0, 100}, {0, 100}, {0, 100}}, {0, 100, 200}, 64, 50));
    ASSERT_GE(set_int("ROIElements.IndexVer", 1), 0);
    int32_t applied = 0;
    EXPECT_EQ(set_int("ROIElements.Y", 160, &applied), 6);
    EXPECT_EQ(applied, 100); // 200 - 160 < 50
    EXPECT_EQ(set_int("ROIElements.Y", 120), 6);
    // Every entry of the row takes it, the columns stay.
    for (int e = 0; e < 16; ++e)
        EXPECT_EQ(entry(1, e) >> 16, 120u) << e;
    EXPECT_EQ(entry(1, 1) & 0xFFFF, 100u);
    EXPECT_EQ(get_int("ROIElements.IndexVer"), 1);
    EXPECT_EQ(entry(0, 0) >> 16, 0u);
}

TEST_F(RoiElementsTest, CountsAndSizeKeepTheRules) {
    ASSERT_NO_FATAL_FAILURE(grid({{0, 100, 300, 400}, {0, 100, 300, 400}}, {0, 500}, 40, 50));
    int32_t applied = 0;
    // 3 × 40 is no multiple of 16.
    EXPECT_EQ(set_int("ROIElements.NbrElementsHor", 3, &applied), 6);
    EXPECT_EQ(applied, 4);
    EXPECT_EQ(reg(0x3CA, 1), 4u);
    // 4 × 104 is, but 104 does not fit between 0 and 100.
    EXPECT_EQ(set_int("ROIElements.ElementWidth", 104, &applied), 6);
    EXPECT_EQ(applied, 40);
    EXPECT_EQ(set_int("ROIElements.ElementWidth", 38, &applied), 0);
    EXPECT_EQ(applied, 40);
    EXPECT_EQ(set_int("ROIElements.ElementWidth", 96), 6);
    EXPECT_EQ(reg(0x3CC, 2), 96u);
    // The added element 4 sits on the left of element 3 in every row.
    EXPECT_EQ(set_int("ROIElements.NbrElementsHor", 5, &applied), 6);
    EXPECT_EQ(applied, 4);
    // Rows: 500 + 600 passes the sensor; 450 still fits.
    EXPECT_EQ(set_int("ROIElements.ElementHeight", 600, &applied), 6);
    EXPECT_EQ(applied, 50);
    EXPECT_EQ(set_int("ROIElements.ElementHeight", 450), 6);
    EXPECT_EQ(reg(0x3CE, 2), 450u);
    // A third row at 0 stands above the second.
    EXPECT_EQ(set_int("ROIElements.NbrElementsVer", 3, &applied), 6);
    EXPECT_EQ(applied, 2);
    EXPECT_EQ(set_int("ROIElements.NbrElementsVer", 1), 6);
    EXPECT_EQ(reg(0x3CB, 1), 1u);
}

TEST_F(RoiElementsTest, RowsBeyondThoseInUseCanBePrepared) {
    ASSERT_NO_FATAL_FAILURE(grid({{0}, {0}, {0}, {0}}, {0, 100, 200, 300}, 64, 50));
    int32_t applied = 0;
    ASSERT_EQ(set_int("ROIElements.IndexVer", 9, &applied), 6);
    EXPECT_EQ(applied, 9);
    EXPECT_EQ(get_int("ROIElements.IndexVer"), 9);
    ASSERT_EQ(set_int("ROIElements.Y", 900), 6);
    EXPECT_EQ(entry(9, 0) >> 16, 900u);
    // Fewer rows take the selection along; with the mode on it cannot be chosen at all.
    ASSERT_EQ(set_int("ROIElements.NbrElementsVer", 2), 6);
    EXPECT_EQ(get_int("ROIElements.IndexVer"), 1);
    poke(0x3C0, 1, 1);
    ASSERT_NO_FATAL_FAILURE(reopen());
    EXPECT_EQ(set_int("ROIElements.IndexVer", 9), 7);
}

TEST_F(RoiElementsTest, FrameHeaderFillsWholeLines) {
    const struct {
        int per_row, rows, width;
        uint32_t length;
    } cases[] = {{4, 2, 64, 256}, {16, 16, 16, 768}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.per_row);
        std::vector<std::vector<uint16_t>> xs(c.rows);
        std::vector<uint16_t> ys(c.rows);
        for (int r = 0; r < c.rows; ++r) {
            ys[r] = static_cast<uint16_t>(r * 20);
            for (int e = 0; e < c.per_row; ++e)
                xs[r].push_back(static_cast<uint16_t>(e * 70));
        }
        ASSERT_NO_FATAL_FAILURE(grid(xs, ys, c.width, 20));
        ASSERT_EQ(set_bool("ROIElements.EnFrameHeader", 1), 6);
        EXPECT_EQ(reg(0x3C2, 2), c.length);
        EXPECT_EQ(get_int("ROIElements.EnFrameHeader"), 1);
    }
    // The header and the configuration mode exclude each other.
    EXPECT_EQ(set_bool("ROIElements.EnCFGMode", 1), 0);
    EXPECT_EQ(reg(0x3C1, 1), 2u);
    ASSERT_EQ(set_bool("ROIElements.EnFrameHeader", 0), 6);
    EXPECT_EQ(set_bool("ROIElements.EnCFGMode", 1), 6);
    EXPECT_EQ(set_bool("ROIElements.EnFrameHeader", 1), 0);
    EXPECT_EQ(reg(0x3C1, 1), 1u);
}

TEST_F(RoiElementsTest, ModeOnEnclosesTheElements) {
    ASSERT_NO_FATAL_FAILURE(grid({{10, 200}, {30, 260}}, {100, 300}, 50, 50));
    ASSERT_EQ(set_bool("ROIElements.EnFrameHeader", 1), 6);
    ASSERT_EQ(set_int("Window.H", 400), 6);
    ASSERT_EQ(set_int("Window.Y", 60), 6);
    ASSERT_EQ(set_int("Decimation.Y", 3), 6);
    ASSERT_EQ(set_bool("ROIElements.Enable", 1), 6);
    EXPECT_EQ(reg(0x3C0, 1) & 1, 1u);
    EXPECT_EQ(reg(0x3C8, 2), 320u);
    EXPECT_EQ(reg(0x3C6, 2), 0u);
    EXPECT_EQ(reg(0x3C4, 2), 250u);
    EXPECT_EQ(get_int("Window.X"), 0);
    EXPECT_EQ(get_int("Window.W"), 320);
    EXPECT_EQ(get_int("Window.Y"), 100);
    EXPECT_EQ(get_int("Window.H"), 250);
    EXPECT_EQ(get_int("Decimation.Y"), 1);
    EXPECT_EQ(reg(0x878, 2), 60u); // the window's row and height saved
    EXPECT_EQ(reg(0x87A, 2), 400u);
    // The packed image: 2 × 50 columns, 2 × 50 rows and one header line.
    EXPECT_EQ(get_int("Window.WInterface"), 100);
    EXPECT_EQ(get_int("Window.HInterface"), 101);
    EXPECT_EQ(reg(0x303, 2), 100u);
    EXPECT_TRUE(inactive("Window.X"));
    EXPECT_TRUE(inactive("ROIElements.X3"));
    EXPECT_TRUE(inactive("Decimation.Y"));
    // The window is the elements' now.
    EXPECT_EQ(set_int("Window.W", 640), 7);
}

TEST_F(RoiElementsTest, ModeOnSetsTheRowTimingOfThePackedWidth) {
    std::vector<uint16_t> xs;
    for (int e = 0; e < 7; ++e)
        xs.push_back(static_cast<uint16_t>(160 * e));
    xs.push_back(1216);
    ASSERT_NO_FATAL_FAILURE(grid({xs}, {0}, 64, 100));
    ASSERT_EQ(set_mode("SensorTaps", 3), 0);
    ASSERT_EQ(set_bool("ROIElements.Enable", 1), 6);
    EXPECT_EQ(get_int("Window.W"), 1280);
    EXPECT_EQ(reg(0x106, 2), 178u);
    EXPECT_EQ(reg(0x3D3, 2), 178u);
    EXPECT_EQ(reg(0x71, 2), 258u);
}

TEST_F(RoiElementsTest, ModeOffGivesTheFullSensor) {
    ASSERT_NO_FATAL_FAILURE(grid({{10, 200}, {30, 260}}, {100, 300}, 50, 50));
    ASSERT_EQ(set_bool("ROIElements.Enable", 1), 6);
    ASSERT_GE(set_bool("FrameCombine.Enable", 1), 0);
    ASSERT_EQ(set_bool("ROIElements.Enable", 0), 6);
    EXPECT_EQ(reg(0x3C0, 1) & 1, 0u);
    EXPECT_EQ(get_int("Window.W"), 1280);
    EXPECT_EQ(get_int("Window.H"), 1024);
    EXPECT_EQ(get_int("Window.Y"), 0);
    EXPECT_EQ(get_int("FrameCombine.Enable"), 0);
    EXPECT_EQ(reg(0x3C4, 2), 0u);
    EXPECT_EQ(reg(0x3C6, 2), 0u);
    EXPECT_EQ(reg(0x3C8, 2), 1280u);
    EXPECT_FALSE(inactive("Window.X"));
    EXPECT_FALSE(inactive("ROIElements.X3"));
}

TEST_F(RoiElementsTest, ConfigurationModeSendsTheFullSensor) {
    ASSERT_NO_FATAL_FAILURE(grid({{10, 200}, {30, 260}}, {100, 300}, 50, 50));
    ASSERT_EQ(set_bool("ROIElements.EnCFGMode", 1), 6);
    ASSERT_EQ(set_bool("ROIElements.Enable", 1), 6);
    EXPECT_EQ(reg(0x3C0, 1) & 1, 1u);
    EXPECT_EQ(reg(0x3C8, 2), 1280u);
    EXPECT_EQ(get_int("Window.WInterface"), 1280);
    EXPECT_EQ(get_int("Window.HInterface"), 1024);
}

} // namespace
