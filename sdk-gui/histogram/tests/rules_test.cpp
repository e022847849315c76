// Axis, read-out and screenshot rules of the histogram window.
#include "axis_rules.h"

#include <gtest/gtest.h>

namespace rules = histogram_rules;

// Checks each rule function with plain values, without a window or an application object. The
// cases sit on and just beside the limits, where a changed comparison would show first: 256 bins
// still give a step of 10, while 257 already give 50.
TEST(HistogramRules, XTickStepByBinCount) {
    const std::pair<std::uint32_t, double> cases[] = {
        {255, 10}, {256, 10}, {1024, 50}, {4096, 250}, {65536, 500}, {257, 50}, {4097, 500}};
    for (auto [bins, step] : cases)
        EXPECT_EQ(rules::xTickStep(bins), step) << bins;
}

TEST(HistogramRules, YStepTableAndTheStepForAMaximum) {
    const auto table = rules::yStepTable();
    ASSERT_EQ(table.size(), 1000u);
    EXPECT_EQ(table[0], 100u);
    EXPECT_EQ(table[1], 500u);
    EXPECT_EQ(table[999], 499500u);
    // 20000 / 20 is 1000, and the entry must be greater than that, so 1500 is chosen and not 1000
    // itself.
    EXPECT_EQ(rules::yTickStep(table, 20000), 1500);
    // 1500 / 20 is 75, below the table's first entry.
    EXPECT_EQ(rules::yTickStep(table, 1500), 100);
    // Beyond the table: the quotient itself.
    EXPECT_EQ(rules::yTickStep(table, 20000000), 1000000);
}

TEST(HistogramRules, RangeGuard) {
    EXPECT_TRUE(rules::acceptRange(0, 256, 512));
    EXPECT_FALSE(rules::acceptRange(0, 19, 512));
    EXPECT_FALSE(rules::acceptRange(0, 513, 512));
    // A span of exactly 20 is still accepted, wherever the range starts.
    EXPECT_TRUE(rules::acceptRange(10, 30, 512));
}

TEST(HistogramRules, PositionText) {
    const QVector<double> y{5, 6, 7};
    // Position 0 reads 0 although y[0] is 5, because the curve is looked up only above 0.
    EXPECT_EQ(rules::positionText(0, 3, y), QStringLiteral("Position: (0,0)"));
    EXPECT_EQ(rules::positionText(2, 3, y), QStringLiteral("Position: (2,7)"));
    // 3 is one past the last point, so the value falls back to 0.
    EXPECT_EQ(rules::positionText(3, 3, y), QStringLiteral("Position: (3,0)"));
    EXPECT_EQ(rules::positionText(-1, 3, y), QString());
    EXPECT_EQ(rules::positionText(1, -1, y), QString());
    EXPECT_EQ(rules::positionText(1, 0, QVector<double>{0, 1234567}),
              QStringLiteral("Position: (1,1.23457e+06)"));
}

TEST(HistogramRules, StatisticsText) {
    EXPECT_EQ(
        rules::statisticsText(255, 1, 0, 2),
        QStringLiteral("Minimum Intensity: 255 Frequency: 1\nMaximum Intensity: 0 Frequency: 2\n"));
}

TEST(HistogramRules, ScreenshotFormatBySuffix) {
    // The name is searched in a fixed order and with exact case, so "a.jpg.png" is a JPG and
    // "a.PNG" has no format.
    const std::pair<const char*, const char*> cases[] = {
        {"a.jpg", "JPG"}, {"a.png", "PNG"}, {"a.bmp", "BMP"}, {"a.jpg.png", "JPG"},
        {"a.PNG", ""},    {"a.JPG", ""},    {"a.tif", ""},    {"", ""}};
    for (auto [name, format] : cases)
        EXPECT_EQ(rules::screenshotFormat(QString::fromLatin1(name)), QString::fromLatin1(format))
            << name;
}
