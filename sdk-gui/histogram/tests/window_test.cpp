// The histogram window offscreen: axes, curves, closes, stand-alone runs and the screenshot.
#include "QHistogramPlot.h"
#include "VZHistogramDialog.h"
#include "VZHistogramWidget.h"
#include "VZHistogramWidget/VZHistogramController.h"
#include "platform/file_size_limit.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QTest>

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

namespace {

using platform::testing::FileSizeLimit;

// Opens real histogram windows on the test's thread and drives them directly, through the widget
// or through the controller. Counting happens on worker threads, so the tests wait with waitFor,
// which serves Qt events between checks; a plain sleep would keep work queued for this thread from
// running. Pixels and bins are locals of each test and have to outlive the run that uses them.
QApplication& app() {
    // Static because QApplication keeps references to argc and argv for as long as it exists.
    static int argc = 1;
    static char name[] = "window_test";
    static char* argv[] = {name, nullptr};
    // Never destroyed: windows deleted late must not outlive the toolkit at exit.
    static QApplication* a = new QApplication(argc, argv);
    return *a;
}

// Atomic counters, so that an event can be counted on one thread and read on another.
struct Sink : IEventHistogram {
    std::atomic<int> refreshed{0}, closed{0};
    void OnHistogramRefreshedEvent() override { ++refreshed; }
    void OnHistogramClosedEvent() override { ++closed; }
};

template <typename Pred>
bool waitFor(Pred pred) {
    // Up to 1000 rounds of 10 ms, about ten seconds. The condition is asked once more at the end,
    // so a change during the last wait still counts.
    for (int i = 0; i < 1000 && !pred(); ++i)
        QTest::qWait(10);
    return pred();
}

// Only the frequencies are set; both intensities keep their starting 0.
HistogramStatistics maxAt(std::int32_t frequency) {
    HistogramStatistics s;
    s.maxFrequency = frequency;
    s.minFrequency = 1;
    return s;
}

class HistogramWindow : public ::testing::Test {
protected:
    // Qt needs the application object before the first widget is made.
    void SetUp() override { app(); }
};

TEST_F(HistogramWindow, StartsAt255BinsAndResetsToTheFirstImagesBinCount) {
    Sink sink;
    VZHistogramWidget widget(&sink, 255);
    widget.start();
    VZHistogramDialog* d = widget.dialog();
    EXPECT_EQ(d->windowTitle(), QStringLiteral("Image Histogram"));
    EXPECT_EQ(d->plot()->xAxis->range().upper, 255);
    EXPECT_EQ(d->plot()->yAxis->range().upper, 1000);
    EXPECT_EQ(d->xTickStep(), 10);

    std::vector<std::uint8_t> pixels{0, 0, 255, 10};
    // One entry for each bin of the input: the worker clears and fills binCount entries without
    // knowing the array's real length.
    std::vector<std::uint32_t> bins(256);
    HistogramInput in;
    in.data = pixels.data();
    in.size = pixels.size();
    in.greyBins = bins.data();
    in.binCount = 256;
    // No owner is passed, so nothing but this test keeps the pixels and bins alive; the wait for
    // the refresh makes sure that the run is over before they change.
    widget.handOver(in, nullptr);
    ASSERT_TRUE(waitFor([&] { return sink.refreshed == 1; }));
    // The axis ends at the bin count, one past the last intensity, 255.
    EXPECT_EQ(d->plot()->xAxis->range().upper, 256);
    // Grey curves are the blue graph.
    EXPECT_EQ(d->plot()->graph(2)->dataCount(), 256);
    EXPECT_EQ(d->plot()->graph(0)->dataCount(), 0);
    EXPECT_EQ(
        d->statisticsLabel()->text(),
        QStringLiteral("Minimum Intensity: 255 Frequency: 1\nMaximum Intensity: 0 Frequency: 2\n"));
    EXPECT_FALSE(d->statisticsLabel()->isHidden());

    // A new array of the larger size; raising binCount on the old one would write past its end.
    std::vector<std::uint32_t> deeper(4096);
    in.greyBins = deeper.data();
    in.binCount = 4096;
    widget.handOver(in, nullptr);
    ASSERT_TRUE(waitFor([&] { return sink.refreshed == 2; }));
    // 4096 is the last bin count with a step of 250.
    EXPECT_EQ(d->xTickStep(), 250);
    EXPECT_EQ(d->plot()->xAxis->range().upper, 4096);
}

TEST_F(HistogramWindow, StoppingTheWorkerEndsItsRunsAndDropsLaterHandOvers) {
    VZHistogramWorkerThread worker;
    std::atomic<int> runs{0};
    // Without a receiver object the lambda runs directly on the emitting worker thread, so the
    // counter has to be atomic.
    QObject::connect(&worker, &VZHistogramWorkerThread::processNextFrame, [&] { ++runs; });
    std::vector<std::uint8_t> pixels(64, 7);
    std::vector<std::uint32_t> bins(256);
    HistogramInput in;
    in.data = pixels.data();
    in.size = pixels.size();
    in.greyBins = bins.data();
    in.binCount = 256;
    // Its use count tells whether the worker still holds a share of the data.
    auto owner = std::make_shared<int>(0);
    worker.handOver(in, owner);
    ASSERT_TRUE(waitFor([&] { return runs == 1; }));
    // The signal is emitted after counting, so the bins are complete once the run has been seen.
    EXPECT_EQ(bins[7], 64u);
    // Stopped with a run asked for: once stop() returns no run holds the data's owner.
    worker.handOver(in, owner);
    worker.stop();
    // Holds whether the second run was dropped before it began or was finished first: stop()
    // clears a waiting owner, and the join outlasts a run in progress.
    EXPECT_EQ(owner.use_count(), 1);
    // May be 1 or 2, depending on whether the second run began before the stop; only a later
    // change matters.
    const int afterStop = runs;
    worker.handOver(in, owner);
    // The refused hand-over lets go of its share when the call returns.
    EXPECT_EQ(owner.use_count(), 1);
    QTest::qWait(20);
    EXPECT_EQ(runs, afterStop);
}

TEST_F(HistogramWindow, YAxisFollowsTheCurveUntilTheRefreshResetsIt) {
    Sink sink;
    VZHistogramWidget widget(&sink, 256);
    widget.start();
    VZHistogramDialog* d = widget.dialog();
    const QVector<double> x{0, 1}, y{2, 20000};
    d->showSerie(2, x, y, 256, maxAt(20000));
    // 100 above the highest count.
    EXPECT_EQ(d->plot()->yAxis->range().upper, 20100);
    // The step is the first table entry above 20000 / 20 = 1000.
    EXPECT_EQ(d->yTickStep(), 1500);

    widget.OnRefresh();
    EXPECT_EQ(d->plot()->yAxis->range().upper, 1000);
    d->showSerie(2, x, y, 256, maxAt(1500));
    EXPECT_EQ(d->plot()->yAxis->range().upper, 1600);
    EXPECT_EQ(d->yTickStep(), 100);

    // A series index beyond the three graphs changes nothing.
    d->showSerie(3, x, y, 256, maxAt(90000));
    EXPECT_EQ(d->plot()->yAxis->range().upper, 1600);

    d->onPositionChanged(0, 5);
    // Position 0 reads 0 although the curve holds 2 there.
    EXPECT_EQ(d->positionLabel()->text(), QStringLiteral("Position: (0,0)"));
    d->onPositionChanged(1, 5);
    EXPECT_EQ(d->positionLabel()->text(), QStringLiteral("Position: (1,20000)"));
    d->onLeavePlot();
    EXPECT_TRUE(d->positionLabel()->text().isEmpty());

    // The guard keeps spans between 20 and twice the bin count.
    d->plot()->xAxis->setRange(0, 5);
    // A span of 5 is below 20, so the axis goes back to 0 to 256 instead of keeping the new range.
    EXPECT_EQ(d->plot()->xAxis->range().upper, 256);
    d->plot()->xAxis->setRange(0, 100);
    // 100 lies between 20 and 512, so this range stays.
    EXPECT_EQ(d->plot()->xAxis->range().upper, 100);
}

TEST_F(HistogramWindow, ProgramCloseSendsNoClosedEventAUsersCloseExactlyOne) {
    Sink sink;
    VZHistogramController controller;
    controller.InitHistogram(false, 255, &sink);
    controller.CloseHistogram();
    // Gives a closed event that is still queued the time to arrive before the count is checked.
    QTest::qWait(20);
    EXPECT_EQ(sink.closed, 0);
    // SetData, Show and Hide without a window do nothing.
    controller.SetData(nullptr, 0, nullptr, nullptr, nullptr, nullptr, 256, 1, false);
    controller.Show();

    controller.InitHistogram(false, 255, &sink);
    QDialog* window = nullptr;
    // The window is found by its title; the visibility check passes over a hidden one that may
    // remain from the first round.
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible() && w->windowTitle() == QStringLiteral("Image Histogram"))
            window = qobject_cast<QDialog*>(w);
    ASSERT_NE(window, nullptr);
    // reject() is also where Escape and the title bar's close button lead in a QDialog, so it
    // stands for the user's close.
    window->reject();
    ASSERT_TRUE(waitFor([&] { return sink.closed == 1; }));
    // Waits on after the first event, so that a second one would be noticed.
    QTest::qWait(20);
    EXPECT_EQ(sink.closed, 1);
    controller.CloseHistogram(); // nothing left to close
    EXPECT_EQ(sink.closed, 1);
}

// With true as its first argument, InitHistogram holds its caller until the window is closed, so
// it gets a thread of its own here. The test's thread owns the application and must keep serving
// events in the meantime.
TEST_F(HistogramWindow, StandaloneOnARunningQtThreadReturnsWhenTheWindowCloses) {
    Sink sink;
    VZHistogramController controller;
    std::atomic<bool> returned{false};
    std::thread caller([&] {
        controller.InitHistogram(true, 255, &sink);
        returned = true;
    });
    QDialog* window = nullptr;
    ASSERT_TRUE(waitFor([&] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->isVisible() && w->windowTitle() == QStringLiteral("Image Histogram"))
                window = qobject_cast<QDialog*>(w);
        return window != nullptr;
    }));
    // Declared outside the feeder because SetData may return before the worker has counted.
    std::vector<std::uint8_t> pixels(64, 7);
    std::vector<std::uint32_t> bins(256);
    std::thread feeder([&] {
        controller.SetData(pixels.data(), pixels.size(), bins.data(), nullptr, nullptr, nullptr,
                           256, 1, false);
    });
    feeder.join();
    ASSERT_TRUE(waitFor([&] { return sink.refreshed == 1; }));
    EXPECT_EQ(bins[7], 64u);
    // A finished count does not end the blocking call; only the close below does.
    EXPECT_FALSE(returned);
    window->reject();
    // Waits for the flag before joining: a join at once would stop this thread from serving events
    // while the caller may still depend on them.
    ASSERT_TRUE(waitFor([&] { return returned.load(); }));
    caller.join();
    EXPECT_EQ(sink.closed, 1);
}

TEST_F(HistogramWindow, ScreenshotShowsTheGreyCurveInBlueAndSavesOnlyKnownSuffixes) {
    Sink sink;
    VZHistogramWidget widget(&sink, 256);
    widget.start();
    VZHistogramDialog* d = widget.dialog();
    QVector<double> x(256), y(256);
    for (int i = 0; i < 256; ++i) {
        x[i] = i;
        // A block of 900 over intensities 100 to 159 with nothing on either side, so one point
        // inside and one outside can be probed.
        y[i] = (i >= 100 && i < 160) ? 900 : 0;
    }
    d->showSerie(2, x, y, 256, maxAt(900));
    // Draws at once, so that the axes are laid out before coordinates are turned into pixels.
    d->plot()->replot();

    const QString dir =
        QDir::tempPath() +
        QStringLiteral("/histogram-shot-%1").arg(QCoreApplication::applicationPid());
    QDir().mkpath(dir);
    const QString png = dir + QStringLiteral("/shot.png");
    // Takes the place of the file dialog, which would wait for a user.
    d->setFilePrompt([&](QWidget*) { return png; });
    d->onSaveScreenshot();
    QImage shot;
    ASSERT_TRUE(shot.load(png, "PNG"));
    EXPECT_EQ(shot.size(), d->plot()->size());

    // Inside the curve's span the fill is blue-tinted; no pixel is reddish.
    const double px = d->plot()->xAxis->coordToPixel(130);
    // 450 is half the block's height, well inside the filled area.
    const double py = d->plot()->yAxis->coordToPixel(450);
    const QColor inside = shot.pixelColor(static_cast<int>(px), static_cast<int>(py));
    EXPECT_GT(inside.blue(), inside.red() + 5);
    // Intensity 50 at the same height lies beside the block, so the bare background must show.
    const QColor outside =
        shot.pixelColor(static_cast<int>(d->plot()->xAxis->coordToPixel(50)), static_cast<int>(py));
    EXPECT_EQ(outside, QColor(Qt::white));
    int red = 0;
    // Every second pixel in both directions, a quarter of the picture, is enough to find a red
    // line or fill.
    for (int j = 0; j < shot.height(); j += 2)
        for (int i = 0; i < shot.width(); i += 2) {
            const QColor c = shot.pixelColor(i, j);
            red += c.red() > 150 && c.green() < 80 && c.blue() < 80;
        }
    EXPECT_EQ(red, 0);

    const QString upper = dir + QStringLiteral("/shot.PNG");
    // The suffix is matched with exact case, so no format is found and no file may appear.
    EXPECT_FALSE(d->saveScreenshot(upper));
    EXPECT_FALSE(QFile::exists(upper));
    EXPECT_TRUE(d->saveScreenshot(dir + QStringLiteral("/shot.bmp")));

    // Each format holds the bytes the plot's own export writes.
    const auto bytes = [](const QString& path) {
        QFile f(path);
        // A file that cannot be opened gives a marker text, which differs from the bytes of any
        // real picture.
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
    };
    const int w = d->plot()->width(), h = d->plot()->height();
    // Same size as the window's plot, scale 1, default quality and 96 dpi; the bytes match only if
    // saveScreenshot exports with equivalent settings.
    ASSERT_TRUE(d->plot()->savePng(dir + "/own.png", w, h, 1.0, -1, 96));
    ASSERT_TRUE(d->plot()->saveJpg(dir + "/own.jpg", w, h, 1.0, -1, 96));
    ASSERT_TRUE(d->plot()->saveBmp(dir + "/own.bmp", w, h, 1.0, 96));
    ASSERT_TRUE(d->saveScreenshot(dir + "/shot.jpg"));
    for (const char* ext : {"png", "jpg", "bmp"})
        EXPECT_EQ(bytes(dir + "/shot." + ext), bytes(dir + "/own." + ext)) << ext;

    // A disk that takes no more bytes: the save fails whole and the old picture stays.
    const QByteArray old = bytes(png);
    {
        // Sixteen bytes cannot hold even a PNG's header, so the write has to fail.
        FileSizeLimit limit(16);
        EXPECT_FALSE(d->saveScreenshot(png));
    }
    EXPECT_EQ(bytes(png), old);
    // Three shots and three own exports; the refused upper-case name added none.
    EXPECT_EQ(QDir(dir).entryList(QDir::Files | QDir::Hidden).size(), 6); // no temporary left
    QDir(dir).removeRecursively();
}

} // namespace
