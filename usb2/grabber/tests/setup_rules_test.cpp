// The setup pages' arithmetic, without widgets.
#include "../src/dialog/setup_rules.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace usb2grabber::dialog {
namespace {

// The tenth is cut to a whole number, 1024 giving 102, and a maximum below 10 is raised from 0 to
// 1.
TEST(SetupRules, TickIntervalIsATenthAndAtLeastOne) {
    for (auto [maximum, tick] : {std::pair{5, 1}, {9, 1}, {10, 1}, {640, 64}, {1024, 102}})
        EXPECT_EQ(tick_interval(maximum), tick) << maximum;
}

TEST(SetupRules, HundredthsShowWithTwoDecimalsAndReadInSinglePrecision) {
    for (auto [value, text] :
         {std::pair{2550, "25.50"}, {5, "0.05"}, {25, "0.25"}, {15000, "150.00"}})
        EXPECT_EQ(text_of_hundredths(value), text);
    struct Typed {
        const char* text;
        std::optional<int> value;
    };
    // 1.15 and 0.29 have no exact single-precision form; the nearest values lie just below, so
    // cutting to whole hundredths gives 114 and 28. Blanks around a number are accepted, but
    // trailing letters, a decimal comma, empty text and a number out of range give no value.
    for (const Typed& t : {Typed{"25.5", 2550},
                           {"12.34", 1234},
                           {"1.15", 114},
                           {"0.29", 28},
                           {"150", 15000},
                           {" 12.5 ", 1250},
                           {"abc", std::nullopt},
                           {"", std::nullopt},
                           {"12.5abc", std::nullopt},
                           {"12,5", std::nullopt},
                           {"1e99", std::nullopt}})
        EXPECT_EQ(hundredths_of_text(t.text), t.value) << t.text;
    EXPECT_EQ(hundredths_of(0.25), 25);
    EXPECT_EQ(hundredths_of(1.5), 150);
    EXPECT_EQ(hundredths_of(20.0), 2000);
}

TEST(SetupRules, ExposureMaximumAndStrobeDelay) {
    // The results fit the frame period in microseconds less two time units: 1000000 / 50 - 2 * 10
    // = 19980, and 50000 - 0.5 is cut to 49999. A negative difference gives 0.
    EXPECT_EQ(exposure_maximum(50.0, 10.0), 19980);
    EXPECT_EQ(exposure_maximum(20.0, 0.25), 49999);
    EXPECT_EQ(exposure_maximum(0.0, 0.25), 0) << "a failed read divides by nothing";
    EXPECT_EQ(exposure_maximum(1e9, 150.0), 0);
    // The quotient is rounded to the nearest whole number: 1.1 / 0.25 = 4.4 gives 4 and 1.2 / 0.25
    // = 4.8 gives 5. A divisor of 0 gives 0.
    EXPECT_EQ(strobe_periods(1.0, 0.25), 4);
    EXPECT_EQ(strobe_periods(1.1, 0.25), 4);
    EXPECT_EQ(strobe_periods(1.2, 0.25), 5);
    EXPECT_EQ(strobe_periods(5.0, 0.0), 0);
    EXPECT_EQ(strobe_text(100, 2.5), "250");
    EXPECT_EQ(strobe_text(4, 0.25), "1");
    EXPECT_EQ(strobe_text(1023, 0.33), "337.59");
    EXPECT_EQ(strobe_text(3, 1.0 / 3.0), "1");
    // The text keeps six significant digits.
    EXPECT_EQ(strobe_text(7, 1.0 / 3.0), "2.33333");
    EXPECT_EQ(strobe_text(1, 1e-7), "1e-07");
    EXPECT_EQ(strobe_value("337.59"), 337.59);
    EXPECT_EQ(strobe_value("2,5"), std::nullopt);
}

TEST(SetupRules, SignalCodesAndCameraLinkTypes) {
    for (int code = 0; code < 6; ++code)
        EXPECT_EQ(kCcColumnCodes[static_cast<size_t>(cc_column_of(code))], code);
    // Columns do not follow the order of the codes, and a code outside 0 to 5 gives -1, which must
    // not be used as an index.
    EXPECT_EQ(cc_column_of(4), 0);
    EXPECT_EQ(cc_column_of(6), -1);
    EXPECT_EQ(cc_column_of(-1), -1);
    struct Case {
        bool single, dual;
        int bits, code;
    };
    // A single link codes as its bit depth and a dual link as 100 more; a depth not offered for
    // the link, or no link at all, gives -1.
    for (const Case& c : {Case{true, false, 8, 8},
                          {true, false, 16, 16},
                          {false, true, 10, 110},
                          {false, true, 12, 112},
                          {false, true, 14, -1},
                          {true, false, 0, -1},
                          {false, false, 8, -1}})
        EXPECT_EQ(camera_link_code(c.single, c.dual, c.bits), c.code) << c.bits;
}

std::vector<uint8_t> frame_of(int width, int height, uint8_t b, uint8_t g, uint8_t r) {
    std::vector<uint8_t> f;
    for (int i = 0; i < width * height; ++i)
        f.insert(f.end(), {b, g, r});
    return f;
}

TEST(WhiteBalance, GreyGivesNeutralFactors) {
    const auto grey = frame_of(4, 3, 90, 90, 90);
    const WhiteBalance w = white_balance(grey.data(), grey.size(), 4, 3);
    EXPECT_EQ(w.red, 100);
    EXPECT_EQ(w.blue, 100);
}

TEST(WhiteBalance, RowsAreExactlyThreeBytesAPixelForEveryWidth) {
    // Width 2 (4k + 2): a padded walk would start the second row two bytes late and read
    // green as blue; the frame ends exactly after its last pixel.
    const auto colour = frame_of(2, 3, 50, 100, 200);
    // The factors are percentages that bring a channel to the level of green: 100 / 200 is 50 for
    // red and 100 / 50 is 200 for blue.
    const WhiteBalance w = white_balance(colour.data(), colour.size(), 2, 3);
    EXPECT_EQ(w.red, 50);
    EXPECT_EQ(w.blue, 200);
}

TEST(WhiteBalance, SaturatedPixelsAndShortFramesDoNotCount) {
    auto f = frame_of(2, 2, 40, 80, 160);
    // First pixel all extreme: left out; the walk stops at the bytes given.
    f[0] = 0, f[1] = 255, f[2] = 255;
    // Counting the first pixel would give red (255 + 3 * 80) / (255 + 3 * 160), about 67 instead
    // of 50.
    WhiteBalance w = white_balance(f.data(), f.size(), 2, 2);
    EXPECT_EQ(w.red, 50);
    EXPECT_EQ(w.blue, 200);
    const auto black = frame_of(2, 2, 0, 0, 0);
    w = white_balance(black.data(), black.size(), 2, 2);
    EXPECT_EQ(w.red, 100) << "no red at all: neutral";
    EXPECT_EQ(w.blue, 100);
    // A row of width 2 takes 6 bytes, so the 5 given hold none, whatever height is passed.
    w = white_balance(f.data(), 5, 2, 2);
    EXPECT_EQ(w.red, 100) << "not one whole row";
}

} // namespace
} // namespace usb2grabber::dialog
