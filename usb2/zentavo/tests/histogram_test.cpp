// The histogram's counts against OpenCV's, its scale and its legend.
#include "fixture.h"
#include "histogram.h"
#include "pixels.h"

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <gtest/gtest.h>

TEST(Histogram, CountsMatchCalcHistForGreyAndEachColour) {
    cv::Mat grey(48, 642, CV_8UC1), colour(48, 64, CV_8UC3);
    cv::RNG rng(7);
    rng.fill(grey, cv::RNG::UNIFORM, 0, 256);
    rng.fill(colour, cv::RNG::UNIFORM, 0, 256);
    auto reference = [](const cv::Mat& m, int channel) {
        cv::Mat hist;
        const int size = 256;
        const float range[] = {0, 256};
        const float* ranges[] = {range};
        cv::calcHist(&m, 1, &channel, cv::Mat(), hist, 1, &size, ranges);
        return hist;
    };
    HistogramCounts counts;
    counts.count(grey.data, grey.cols, grey.rows, false);
    const cv::Mat g = reference(grey, 0);
    for (int v = 0; v < 256; ++v)
        ASSERT_EQ(counts.tables[3][size_t(v)], uint32_t(g.at<float>(v))) << v;
    counts.count(colour.data, colour.cols, colour.rows, true);
    // Pixels are blue, green, red: red is byte 2.
    const int byteOf[3] = {2, 1, 0};
    for (int c = 0; c < 3; ++c) {
        const cv::Mat h = reference(colour, byteOf[c]);
        for (int v = 0; v < 256; ++v)
            ASSERT_EQ(counts.tables[size_t(c)][size_t(v)], uint32_t(h.at<float>(v)))
                << c << " " << v;
    }
    // Fewer than 100 pixels still scale: one percent is at least one pixel.
    EXPECT_EQ(HistogramCounts::onePercent(5, 5), 1u);
    EXPECT_EQ(HistogramCounts::onePercent(640, 480), 3072u);
    EXPECT_DOUBLE_EQ(HistogramCounts::heightOf(50, 50), 200);
}

TEST(Histogram, BlackPictureFillsOneBinAndTheLegendClamps) {
    app();
    HistoWidget h(0, 3, nullptr, "h", Qt::Widget);
    std::vector<uint8_t> black(640 * 480, 0);
    h.setSize(640, 480);
    h.setstopPaintHistogramm(false);
    h.setPicture(black.data(), 4);
    EXPECT_EQ(h.legendText(0), "0 = 100.000 % (307200)");
    EXPECT_EQ(h.windowTitle(), "Histogramm Port A Bild # 4");
    const QImage plot = h.pixmap().toImage();
    // One column of 200 pixels for value 0, in the grey of value 0 (black), white beside it.
    EXPECT_EQ(plot.pixelColor(HistoWidget::x0 + 1, HistoWidget::y0 - 150), QColor(0, 0, 0));
    EXPECT_EQ(plot.pixelColor(HistoWidget::x0 + 60, HistoWidget::y0 - 150), QColor(Qt::white));
    const struct { int value, start; } clicks[] = {{3, 0}, {255, 246}, {128, 123}};
    for (const auto& c : clicks)
        EXPECT_EQ(legendStartFor(c.value, true), c.start) << c.value;
    // A tiny picture draws without dividing by zero.
    HistoWidget tiny(1, 0, nullptr, "t", Qt::Widget);
    std::vector<uint8_t> px(3 * 3 * 3, 9);
    tiny.setSize(3, 3);
    tiny.setstopPaintHistogramm(false);
    tiny.setPicture(px.data(), 0);
    EXPECT_EQ(tiny.channel(), 0);
    EXPECT_EQ(tiny.legendText(9), "9 = 9.000 % (9)");
    // A negative number is ignored.
    tiny.setPicture(px.data(), -1);
    EXPECT_EQ(tiny.windowTitle(), "Histogramm Port B Bild # 0");
}
