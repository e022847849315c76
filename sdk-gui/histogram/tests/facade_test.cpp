// The histogram facade: formats to bins, the raw path through VZCameraLib, results and waits.
#include "VZHistogram/VZHistogram.h"
#include "histogram_setup.h"
#include "platform/clock.h"

#include <QApplication>
#include <QTest>
#include <qcustomplot.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <future>
#include <memory>
#include <thread>
#include <vector>

namespace {

QApplication& app() {
    static int argc = 1;
    static char name[] = "facade_test";
    static char* argv[] = {name, nullptr};
    // Never destroyed: windows deleted late must not outlive the toolkit at exit.
    static QApplication* a = new QApplication(argc, argv);
    return *a;
}

TEST(HistogramSetup, FormatGivesBinsBytesPerSampleAndHandedFormat) {
    struct Case {
        vzPixelType type;
        std::uint32_t bins;
        std::uint16_t bytes;
        bool colour;
        vzPixelType unpackTo, colourTo;
    };
    const Case cases[] = {
        {vzPixelMono8, 256, 1, false, vzPixelUnknown, vzPixelUnknown},
        {vzPixelMono12Packed, 4096, 2, false, vzPixelMono12, vzPixelUnknown},
        {vzPixelMono10p, 1024, 2, false, vzPixelMono10, vzPixelUnknown},
        {vzPixelMono16, 65536, 2, false, vzPixelUnknown, vzPixelUnknown},
        {vzPixelBayerRG8, 256, 1, true, vzPixelUnknown, vzPixelRGB8},
        {vzPixelBayerGB10, 1024, 2, true, vzPixelUnknown, vzPixelRGB10},
        {vzPixelBayerRG12Packed, 4096, 2, true, vzPixelBayerRG12, vzPixelRGB12},
        {vzPixelBayerGB10Packed, 1024, 2, true, vzPixelBayerGB10, vzPixelRGB10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.type);
        const BinSetup s = binSetupFor(c.type);
        EXPECT_TRUE(s.valid);
        EXPECT_EQ(s.binCount, c.bins);
        EXPECT_EQ(s.bytesPerSample, c.bytes);
        EXPECT_EQ(s.colour, c.colour);
        const RawPlan p = rawPlanFor(c.type);
        EXPECT_TRUE(p.handled);
        EXPECT_EQ(p.unpackTo, c.unpackTo);
        EXPECT_EQ(p.colourTo, c.colourTo);
    }
    EXPECT_FALSE(rawPlanFor(vzPixelRGB8).handled);
    // A format without a bit count gets no bins at all (2^-1 would be none).
    EXPECT_FALSE(binSetupFor(static_cast<vzPixelType>(0x01080008)).valid);
    EXPECT_FALSE(binSetupFor(vzPixelUnknown).valid);
}

struct Receiver : IEventHistogram {
    std::atomic<int> refreshed{0}, closed{0};
    void OnHistogramRefreshedEvent() override { ++refreshed; }
    void OnHistogramClosedEvent() override { ++closed; }
};

QCustomPlot* plotOfWindow() {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible() && w->windowTitle() == QStringLiteral("Image Histogram"))
            return w->findChild<QCustomPlot*>();
    return nullptr;
}

void makeBuffer(VZCameraDLL::VZBuffer& buffer, vzPixelType type, std::uint32_t w, std::uint32_t h,
                const std::vector<std::uint8_t>& data) {
    std::memcpy(buffer.Prepare(data.size()), data.data(), data.size());
    buffer.SetFrame(type, w, h, 1, 0, false);
}

// Runs the raw call on an image thread while this (the window's) thread serves the window.
int rawCall(VZHistogram& h, VZCameraDLL::VZBuffer& buffer, bool demodulate, std::int64_t width) {
    auto result =
        std::async(std::launch::async, [&] { return h.SetBuffer(&buffer, demodulate, width); });
    while (result.wait_for(std::chrono::milliseconds(0)) != std::future_status::ready)
        QTest::qWait(5);
    return result.get();
}

double valueAt(QCustomPlot* plot, int graph, double key) {
    auto data = plot->graph(graph)->data();
    auto it = data->findBegin(key, false);
    return it == data->constEnd() ? -1 : it->value;
}

class HistogramFacade : public ::testing::Test {
protected:
    void SetUp() override { app(); }
};

TEST_F(HistogramFacade, NotInitialisedBeforeInitAndAfterClose) {
    VZHistogram h;
    VZCameraBuffer cb;
    VZCameraDLL::VZBuffer raw;
    EXPECT_EQ(h.SetBuffer(&cb), -1);
    EXPECT_EQ(h.SetBuffer(&raw, false, 0), -1);
    Receiver r;
    h.InitHistogram(&r);
    h.CloseHistogram();
    EXPECT_EQ(h.SetBuffer(&cb), -1);
    EXPECT_EQ(r.closed, 0);
}

TEST_F(HistogramFacade, RawMonoBayerAndPackedImagesAreCountedInTheirForms) {
    Receiver r;
    VZHistogram h;
    h.InitHistogram(&r);
    QCustomPlot* plot = plotOfWindow();
    ASSERT_NE(plot, nullptr);

    // BayerRG8 first: three arrays of 256, handed over debayered as RGB8.
    VZCameraDLL::VZBuffer bayer;
    makeBuffer(bayer, vzPixelBayerRG8, 4, 2, std::vector<std::uint8_t>(8, 40));
    EXPECT_EQ(rawCall(h, bayer, false, 0), 0);
    EXPECT_EQ(r.refreshed, 1);
    QTest::qWait(20);
    EXPECT_EQ(plot->graph(0)->dataCount(), 256);
    EXPECT_EQ(valueAt(plot, 0, 40), 8);
    EXPECT_EQ(valueAt(plot, 1, 40), 8);
    EXPECT_EQ(valueAt(plot, 2, 40), 8);
    EXPECT_EQ(plot->xAxis->range().upper, 256);

    // A deeper grey format later gets bins of its own: 4096, unpacked to 16-bit samples.
    VZCameraDLL::VZBuffer packed;
    // Two 12-bit pixels 0x123 and 0x456 in three bytes.
    makeBuffer(packed, vzPixelMono12Packed, 2, 1, {0x12, 0x63, 0x45});
    EXPECT_EQ(rawCall(h, packed, false, 0), 0);
    QTest::qWait(20);
    EXPECT_EQ(plot->graph(2)->dataCount(), 4096);
    EXPECT_EQ(valueAt(plot, 2, 0x123) + valueAt(plot, 2, 0x456), 2);

    VZCameraDLL::VZBuffer mono;
    makeBuffer(mono, vzPixelMono8, 4, 1, {0, 0, 255, 10});
    EXPECT_EQ(rawCall(h, mono, false, 0), 0);
    QTest::qWait(20);
    EXPECT_EQ(plot->graph(2)->dataCount(), 256);
    EXPECT_EQ(valueAt(plot, 2, 0), 2);
    h.CloseHistogram();
}

// The caller may free its buffer once SetBuffer has returned (the viewer's render worker does
// when a stop or a lost connection ends its wait): the window counts pixels of its own.
TEST_F(HistogramFacade, CameraBufferFormIsHandedOverWithoutWaiting) {
    Receiver r;
    VZHistogram h;
    h.InitHistogram(&r);
    auto pixels = std::make_unique<std::vector<std::uint8_t>>(
        std::vector<std::uint8_t>{1, 0, 1, 0, 0xFF, 0xFF, 2, 0});
    VZCameraBuffer cb;
    cb.data = pixels->data();
    cb.size = pixels->size();
    cb.pixelType = vzPixelMono16;
    EXPECT_EQ(h.SetBuffer(&cb), 0);
    std::fill(pixels->begin(), pixels->end(), std::uint8_t{7});
    pixels.reset();
    cb.data = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] { return r.refreshed == 1; }, 5000));
    QCustomPlot* plot = plotOfWindow();
    ASSERT_NE(plot, nullptr);
    EXPECT_EQ(plot->graph(2)->dataCount(), 65536);
    EXPECT_EQ(valueAt(plot, 2, 1), 2);
    EXPECT_EQ(valueAt(plot, 2, 65535), 1);
    // A format without a bit count is refused: nothing is counted.
    std::vector<std::uint8_t> more{1, 2};
    cb.data = more.data();
    cb.size = more.size();
    cb.pixelType = static_cast<vzPixelType>(0x01080008);
    EXPECT_EQ(h.SetBuffer(&cb), 0);
    QTest::qWait(50);
    EXPECT_EQ(r.refreshed, 1);
    h.CloseHistogram();
}

TEST_F(HistogramFacade, FailedDemodulationAndUnhandledFormats) {
    Receiver r;
    VZHistogram h;
    h.InitHistogram(&r);
    VZCameraDLL::VZBuffer mono;
    makeBuffer(mono, vzPixelMono8, 4, 1, {1, 2, 3, 4});
    EXPECT_EQ(rawCall(h, mono, true, 0), -2);
    EXPECT_EQ(rawCall(h, mono, false, 0), 0);
    EXPECT_EQ(r.refreshed, 1);

    // RGB8 itself is not a raw format: nothing is counted, the call returns after the wait.
    VZCameraDLL::VZBuffer rgb;
    makeBuffer(rgb, vzPixelRGB8, 1, 1, {1, 2, 3});
    platform::clock::VirtualClockScope clock;
    const std::uint64_t before = platform::clock::now_ms();
    EXPECT_EQ(rawCall(h, rgb, false, 0), 0);
    EXPECT_GE(platform::clock::now_ms() - before, 5000u);
    EXPECT_EQ(r.refreshed, 1);
    h.CloseHistogram();
}

TEST_F(HistogramFacade, AUsersCloseEndsTheInitialisedState) {
    Receiver r;
    VZHistogram h;
    h.InitHistogram(&r);
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible() && w->windowTitle() == QStringLiteral("Image Histogram"))
            qobject_cast<QDialog*>(w)->reject();
    ASSERT_TRUE(QTest::qWaitFor([&] { return r.closed == 1; }, 5000));
    VZCameraBuffer cb;
    EXPECT_EQ(h.SetBuffer(&cb), -1);
    // Opened again after a close.
    h.InitHistogram(&r);
    EXPECT_NE(plotOfWindow(), nullptr);
    h.CloseHistogram();
    EXPECT_EQ(r.closed, 1);
}

} // namespace
