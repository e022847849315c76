// The viewer's camera worker, event connector, grab statistics and render worker.
#include "camera_event_connector.h"
#include "camera_worker.h"
#include "grab_statistics.h"
#include "qt_application.h"
#include "render_stop_latch.h"
#include "render_worker.h"
#include "scripted_device.h"

#include "VZViewerGUI/VZViewerGUI.h"
#include "platform/clock.h"
#include "platform/debuglog.h"

#include <QCoreApplication>
#include <QSignalSpy>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace vzviewer;

namespace {

// ---- camera worker ----

struct WorkerCase {
    int operation;
    bool connected;
    int failure; // result the device gives, 0 success
    bool expectConnected;
    const char* expectError;
};

TEST(CameraWorker, EachOperationReportsItsResult) {
    const WorkerCase cases[] = {
        {Connect, false, 0, true, nullptr},
        {Connect, false, static_cast<int>(0x80070000u), false, "failure 80070000"},
        {ConnectWithFile, false, 0, true, nullptr},
        {ConnectWithFile, false, static_cast<int>(0x80300000u), false, "failure 80300000"},
        {StartGrab, true, 0, false, nullptr},
        {StartGrab, false, 0, false, "failure 80100000"}, // not connected: fails at once
        {SaveImage, true, static_cast<int>(0x800d0000u), false, "failure 800D0000"},
        {SaveImage, true, 0, false, nullptr},
        {9, true, 0, false, nullptr},
    };
    for (const auto& c : cases) {
        ScriptedViewerDevice device;
        device.blockingGrab = false;
        device.connected = c.connected;
        device.connectResult = device.connectWithFileResult = device.saveImageResult = c.failure;
        ViewerSettings settings(QString("/nonexistent/VZViewer.ini"));
        settings.File_Type = 3;
        CameraWorkerThread worker(c.operation, 2, "/tmp/x.png", &settings, &device);
        QSignalSpy connected(&worker, &CameraWorkerThread::cameraConnected);
        QSignalSpy errors(&worker, &CameraWorkerThread::sendError);
        QSignalSpy finished(&worker, &CameraWorkerThread::finished);
        worker.process();
        EXPECT_EQ(connected.count(), c.expectConnected ? 1 : 0) << c.operation;
        ASSERT_EQ(errors.count(), c.expectError ? 1 : 0) << c.operation;
        if (c.expectError) {
            EXPECT_EQ(errors[0][0].toString().toStdString(), c.expectError);
        }
        EXPECT_EQ(finished.count(), 1);
    }
}

TEST(CameraWorker, PassesTheSettingsToTheDevice) {
    ScriptedViewerDevice device;
    device.blockingGrab = false;
    device.connected = true;
    ViewerSettings settings(QString("/nonexistent/VZViewer.ini"));
    settings.Enable_Saving = true;
    settings.Enable_Corrupted_Frames = false;
    settings.File_Type = 2;
    CameraWorkerThread(StartGrab, 0, {}, &settings, &device).process();
    CameraWorkerThread(SaveImage, 0, "a/b.bmp", &settings, &device).process();
    CameraWorkerThread(Connect, 4, {}, &settings, &device).process();
    EXPECT_EQ(device.count("startGrab 10"), 1);
    EXPECT_EQ(device.count("connect 4"), 1);
    ASSERT_EQ(device.fileTypes.size(), 1u);
    EXPECT_EQ(device.fileTypes[0], 2);
    EXPECT_EQ(device.paths.back(), "a/b.bmp");
}

// ---- event connector ----

TEST(CameraEventConnector, ForeignThreadEventsArriveOnTheGuiThreadInOrder) {
    CameraEventReceiver receiver;
    receiver.OnGrabStartedEvent(); // no connector yet: dropped, no crash
    CameraEventConnector connector;
    QObject gui;
    std::vector<std::string> seen;
    std::vector<bool> onGui;
    auto note = [&](const std::string& what) {
        seen.push_back(what);
        onGui.push_back(QThread::currentThread() == gui.thread());
    };
    QObject::connect(&connector, &CameraEventConnector::grabbingStarted, &gui,
                     [&] { note("started"); });
    QObject::connect(&connector, &CameraEventConnector::grabError, &gui,
                     [&](QString t) { note("error " + t.toStdString()); });
    QObject::connect(&connector, &CameraEventConnector::grabbingFinished, &gui,
                     [&] { note("finished"); });
    QObject::connect(&connector, &CameraEventConnector::connectionLost, &gui,
                     [&] { note("lost"); });
    receiver.setConnector(&connector);
    std::thread device([&] {
        receiver.OnGrabStartedEvent();
        receiver.OnGrabErrorEvent("late frame");
        receiver.OnGrabFinishedEvent();
        receiver.OnConnectionLostEvent();
    });
    device.join();
    EXPECT_TRUE(seen.empty()); // queued, not run on the device's thread
    QCoreApplication::processEvents();
    EXPECT_EQ(seen, (std::vector<std::string>{"started", "error late frame", "finished", "lost"}));
    EXPECT_EQ(onGui, std::vector<bool>(4, true));
}

TEST(VZViewerGUI, OneReceiverForItsLifetime) {
    std::vector<std::string> lines;
    platform::set_debug_sink([&](std::string_view l) { lines.emplace_back(l); });
    {
        VZViewerGUI gui;
        ICameraEventReceiver* receiver = gui.getEventReceiver();
        ASSERT_NE(receiver, nullptr);
        EXPECT_EQ(gui.getEventReceiver(), receiver);
        receiver->OnGrabStartedEvent(); // before startGUI: no connector, dropped
    }
    platform::set_debug_sink({});
    EXPECT_EQ(lines, std::vector<std::string>{"VZViewerGUI!\n"});
}

// ---- statistics ----

TEST(GrabStatistics, DisplayRateAndLine) {
    struct Case {
        std::uint32_t frames;
        std::uint64_t elapsed;
        bool showAll;
        std::uint16_t limit;
        double grabFps;
        int rate;
    };
    const Case cases[] = {
        {30, 1000, true, 25, 29.97, 29}, // limited by the stream rate
        {30, 1000, false, 25, 0.0, 25},  // limited by FPS
        {30, 1000, true, 25, 0.0, 30},   // every image shown: no FPS limit
        {0, 1000, true, 25, 10.0, 0},    {5, 0, true, 25, 10.0, 0}, {45, 1500, true, 25, 60.0, 30},
    };
    for (const auto& c : cases)
        EXPECT_EQ(displayRate(c.frames, c.elapsed, c.showAll, c.limit, c.grabFps), c.rate)
            << c.frames << "/" << c.elapsed;
    EXPECT_EQ(statisticsLine(29.97, 1200, 85.3, displayRate(30, 1000, true, 25, 29.97)),
              "30.0 fps | Image Counter 1200 | 85.3 Mbps | Display: 29 fps");
}

// ---- render worker ----

// Runs a worker on the test thread; the GUI answers every image at once, from the loop's own
// thread (a report that comes before the loop waits must still end the wait).
struct RenderRun {
    ScriptedViewerDevice device;
    std::vector<std::uint64_t> shownAt;
    std::vector<QImage> images;
    std::vector<QString> errors, waits, statistics;
    std::vector<qlonglong> lost;
    int histograms = 0;
    bool answerHistogram = true;
    std::function<void(RenderWorkerThread&)> afterImage;
    std::function<void(RenderWorkerThread&)> afterStatistics;
    std::vector<std::uint64_t> statisticsAt;

    void run(RenderWorkerThread& worker) {
        QObject::connect(&worker, &RenderWorkerThread::setImage, [&](QImage img) {
            shownAt.push_back(platform::clock::now_ms());
            images.push_back(img);
            worker.onImageDisplayed();
            if (afterImage)
                afterImage(worker);
        });
        QObject::connect(&worker, &RenderWorkerThread::computeHistogram, [&](VZCameraBuffer* b) {
            ++histograms;
            EXPECT_NE(b->data, nullptr);
            if (answerHistogram)
                worker.onHistogramDisplayed();
        });
        QObject::connect(&worker, &RenderWorkerThread::error,
                         [&](QString e) { errors.push_back(e); });
        QObject::connect(&worker, &RenderWorkerThread::waitingForImages,
                         [&](QString w) { waits.push_back(w); });
        QObject::connect(&worker, &RenderWorkerThread::showGrabStatistics, [&](QString s) {
            statistics.push_back(s);
            statisticsAt.push_back(platform::clock::now_ms());
            if (afterStatistics)
                afterStatistics(worker);
        });
        QObject::connect(&worker, &RenderWorkerThread::lostFrames,
                         [&](qlonglong n) { lost.push_back(n); });
        worker.process();
    }

    // An image on every fetch; the grab ends after `n` images were shown.
    void endlessImages(int n) {
        device.grabbing = true;
        device.connected = true;
        device.onGetImage = [this] { device.push(ScriptedImage{}); };
        afterImage = [this, n](RenderWorkerThread& w) {
            if (static_cast<int>(images.size()) == n) {
                device.onGetImage = nullptr;
                device.grabbing = false;
                w.requestStop();
            }
        };
    }
};

// On an empty queue the loop sleeps until the device's word: a frame queued meanwhile is shown
// at once, after one fetch that found nothing and one that found it, and the end of the run ends
// the loop; no time passes on the clock either way (a poll would fetch again and again, each of
// its sleeps moving virtual time).
TEST(RenderWorker, WhatComesWhileItWaitsOnAnEmptyQueueEndsTheWaitWithoutAPoll) {
    const struct {
        const char* what;
        bool frame; // else the run ends
    } cases[] = {{"a frame is queued", true}, {"the run ends", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        platform::clock::VirtualClockScope clock(1000, kRenderReportGrace);
        RenderRun r;
        r.device.grabbing = true;
        r.device.connected = true;
        std::atomic<int> fetches{0};
        r.device.onGetImage = [&] { ++fetches; };
        r.afterImage = [&](RenderWorkerThread& w) {
            r.device.grabbing = false;
            w.requestStop();
        };
        RenderWorkerThread worker(&r.device, true, false, 25, true, false);
        std::thread device([&] {
            while (fetches == 0)
                std::this_thread::yield();
            if (c.frame)
                r.device.push(ScriptedImage{});
            else
                r.device.stopGrab();
        });
        r.run(worker);
        device.join();
        ASSERT_EQ(r.images.size(), c.frame ? 1u : 0u);
        if (c.frame) {
            EXPECT_EQ(r.shownAt[0], 1000u);
            EXPECT_EQ(fetches.load(), 2);
        } else {
            EXPECT_LE(fetches.load(), 2);
        }
        EXPECT_EQ(platform::clock::now_ms(), 1000u);
        EXPECT_EQ(r.device.listenerCount(), 0u) << "the loop left its listener behind";
    }
}

TEST(RenderWorker, FpsLimitPausesBetweenImages) {
    platform::clock::VirtualClockScope clock(1000);
    RenderRun r;
    r.endlessImages(8);
    RenderWorkerThread worker(&r.device, false, false, 25, true, false);
    r.run(worker);
    ASSERT_EQ(r.images.size(), 8u);
    for (std::size_t i = 1; i < r.shownAt.size(); ++i)
        EXPECT_GE(r.shownAt[i] - r.shownAt[i - 1], 40u) << i;
}

TEST(RenderWorker, ShowAllImagesDoesNotPause) {
    platform::clock::VirtualClockScope clock(1000);
    RenderRun r;
    r.endlessImages(8);
    RenderWorkerThread worker(&r.device, true, false, 25, true, false);
    r.run(worker);
    ASSERT_EQ(r.images.size(), 8u);
    EXPECT_EQ(r.shownAt.back(), r.shownAt.front());
}

TEST(RenderWorker, CountedRunEndsWithAFinalStatisticsLine) {
    platform::clock::VirtualClockScope clock(1000);
    RenderRun r;
    r.device.grabbing = true;
    r.device.connected = true;
    r.device.acquisitionFrameCount = 5;
    r.device.totalFrames = 5;
    r.device.fps = 10.0;
    r.device.networkRate = 1.5;
    r.device.onGetImage = [&] { r.device.push(ScriptedImage{}); };
    RenderWorkerThread worker(&r.device, true, false, 25, true, false);
    // A stop request does not end a counted run early.
    r.afterImage = [](RenderWorkerThread& w) { w.requestStop(); };
    r.run(worker);
    EXPECT_EQ(r.device.imagesTaken.load(), 5);
    ASSERT_FALSE(r.statistics.empty());
    EXPECT_TRUE(r.statistics.back().startsWith("10.0 fps | Image Counter 5 | 1.5 Mbps"))
        << r.statistics.back().toStdString();
}

TEST(RenderWorker, StatisticsAboutOnceASecond) {
    platform::clock::VirtualClockScope clock(1000);
    RenderRun r;
    r.endlessImages(30);
    r.device.fps = 29.97;
    r.device.networkRate = 85.3;
    r.device.totalFrames = 1200;
    // Each image takes 1000/30 ms to come.
    auto push = [&] {
        clock.advance(34);
        r.device.push(ScriptedImage{});
    };
    r.device.onGetImage = push;
    r.afterImage = [&](RenderWorkerThread& w) {
        if (r.images.size() == 30) {
            r.device.onGetImage = nullptr;
            r.device.grabbing = false;
            w.requestStop();
        }
    };
    RenderWorkerThread worker(&r.device, true, false, 25, true, false);
    r.run(worker);
    ASSERT_EQ(r.statistics.size(), 1u);
    EXPECT_EQ(r.statistics[0].toStdString(),
              "30.0 fps | Image Counter 1200 | 85.3 Mbps | Display: 29 fps");
}

// While the camera grabs and no image comes, the statistics line still comes once a second,
// with the rates the device gives then and no display rate: a rate of frames that stopped
// does not stay on the screen.
TEST(RenderWorker, StatisticsLineAlsoWhileNoImageComes) {
    platform::clock::VirtualClockScope clock(1000);
    RenderRun r;
    r.device.grabbing = true;
    r.device.connected = true;
    r.device.totalFrames = 75;
    // Ten seconds without a line end the run, so that the test fails rather than waits on.
    r.device.onGetImage = [&] {
        if (platform::clock::now_ms() > 11000)
            r.device.grabbing = false;
    };
    r.afterStatistics = [&](RenderWorkerThread& w) {
        if (r.statistics.size() == 3) {
            r.device.grabbing = false;
            w.requestStop();
        }
    };
    RenderWorkerThread worker(&r.device, true, false, 25, false, false);
    r.run(worker);
    ASSERT_EQ(r.statistics.size(), 3u);
    for (std::size_t i = 0; i < r.statistics.size(); ++i) {
        EXPECT_EQ(r.statistics[i].toStdString(),
                  "0.0 fps | Image Counter 75 | 0.0 Mbps | Display: 0 fps");
        EXPECT_EQ(r.statisticsAt[i], 1000u + 1000u * (i + 1)) << i;
    }
    EXPECT_TRUE(r.images.empty());
}

TEST(RenderWorker, HistogramOnlyWhileItsWindowIsShown) {
    for (bool shown : {false, true}) {
        RenderRun r;
        r.endlessImages(3);
        RenderWorkerThread worker(&r.device, true, false, 25, true, shown);
        r.run(worker);
        // The stop request after the third image ends the feeding before its histogram.
        EXPECT_EQ(r.histograms, shown ? 2 : 0);
        for (bool requested : r.device.histogramRequests)
            EXPECT_EQ(requested, shown);
    }
}

TEST(RenderWorker, ClosingTheHistogramEndsItsWait) {
    platform::clock::VirtualClockScope clock(1000);
    RenderRun r;
    r.endlessImages(2);
    r.answerHistogram = false;
    RenderWorkerThread worker(&r.device, true, false, 25, true, true);
    VZCameraBuffer* handed = nullptr;
    bool usableWhileAwaited = false;
    QObject::connect(&worker, &RenderWorkerThread::computeHistogram, [&](VZCameraBuffer* b) {
        handed = b;
        usableWhileAwaited = worker.useHistogramBuffer(b, [](VZCameraBuffer*) {});
        worker.setHistogramShown(false);
    });
    r.run(worker);
    EXPECT_EQ(r.histograms, 1);
    EXPECT_EQ(r.images.size(), 2u);
    EXPECT_LT(platform::clock::now_ms(), 1000u + 10000u); // not the GUI time-out
    // A histogram signal that comes through after the loop went on finds its buffer gone.
    EXPECT_TRUE(usableWhileAwaited);
    bool used = false;
    EXPECT_FALSE(worker.useHistogramBuffer(handed, [&](VZCameraBuffer*) { used = true; }));
    EXPECT_FALSE(used);
}

// Image time-outs, with the transport's own time-out in their low bits as the camera library
// gives them (GigE Vision and USB3 Vision), while a camera waits for its trigger: told once per
// wait as a wait when time-outs are to be shown, never as errors; an image ends the wait, so that
// the next wait is told again. Other grab errors are errors either way.
TEST(RenderWorker, ImageTimeoutsAreOneWaitUntilAnImageComes) {
    const int gigeTimeout = static_cast<int>(0x8101C008u),
              u3vTimeout = static_cast<int>(0x9012C008u), grabStop = static_cast<int>(0x80260000u);
    for (const auto& [showTimeout, timeout] :
         {std::pair{false, gigeTimeout}, std::pair{true, gigeTimeout},
          std::pair{true, u3vTimeout}}) {
        SCOPED_TRACE(std::string(showTimeout ? "time-outs shown, " : "time-outs not shown, ") +
                     std::to_string(unsigned(timeout)));
        platform::clock::VirtualClockScope clock(1000);
        RenderRun r;
        r.device.grabbing = true;
        r.device.connected = true;
        // Five turns without an image, the sixth brings one; three more without, then one.
        r.device.grabErrors = {timeout, timeout,  timeout, timeout, timeout,
                               timeout, grabStop, timeout, timeout, timeout};
        int turn = 0;
        r.device.onGetImage = [&] {
            ++turn;
            if (turn == 6 || turn == 10)
                r.device.push(ScriptedImage{});
        };
        r.afterImage = [&](RenderWorkerThread& w) {
            if (r.images.size() == 2) {
                r.device.onGetImage = nullptr;
                r.device.grabbing = false;
                w.requestStop();
            }
        };
        RenderWorkerThread worker(&r.device, true, false, 25, showTimeout, false);
        r.run(worker);
        ASSERT_EQ(r.images.size(), 2u);
        const std::vector<QString> errors{"[Error] - failure 80260000 (CODE_80260000)"};
        EXPECT_EQ(r.errors, errors);
        const QString wait =
            "[Wait] - No image within the time-out: the camera may be waiting for its trigger";
        const std::vector<QString> waits =
            showTimeout ? std::vector<QString>{wait, wait} : std::vector<QString>{};
        EXPECT_EQ(r.waits, waits);
    }
}

TEST(RenderWorker, LostFramesReportedWhenTheyChange) {
    for (bool show : {false, true}) {
        RenderRun r;
        r.endlessImages(3);
        r.device.lostFrames = 4;
        RenderWorkerThread worker(&r.device, true, show, 25, true, false);
        r.run(worker);
        EXPECT_EQ(r.lost, show ? std::vector<qlonglong>{4} : std::vector<qlonglong>{});
    }
}

TEST(RenderWorker, ImagesOwnTheirPixels) {
    VZCameraBuffer grey;
    std::uint8_t g[] = {1, 2, 3, 4, 5, 6};
    grey.data = g;
    grey.width = 3;
    grey.height = 2;
    QImage a = RenderWorkerThread::toImage(grey);
    VZCameraBuffer rgb;
    std::uint8_t c[] = {10, 20, 30, 40, 50, 60};
    rgb.data = c;
    rgb.width = 2;
    rgb.height = 1;
    rgb.isColor = true;
    QImage b = RenderWorkerThread::toImage(rgb);
    std::memset(g, 0, sizeof g);
    std::memset(c, 0, sizeof c);
    EXPECT_EQ(a.format(), QImage::Format_Grayscale8);
    EXPECT_EQ(qRed(a.pixel(2, 0)), 3);
    EXPECT_EQ(qRed(a.pixel(0, 1)), 4);
    EXPECT_EQ(qRed(a.pixel(2, 1)), 6);
    EXPECT_EQ(b.format(), QImage::Format_RGB32);
    EXPECT_EQ(b.pixel(1, 0), qRgb(40, 50, 60));
    EXPECT_TRUE(RenderWorkerThread::toImage(VZCameraBuffer{}).isNull());
}

TEST(RenderWorker, StopReportEndsABlockedWaitItself) {
    platform::clock::VirtualClockScope clock(1000, kRenderReportGrace);
    ScriptedViewerDevice device;
    device.grabbing = true;
    device.connected = true;
    device.onGetImage = [&] { device.push(ScriptedImage{}); };
    auto latch = std::make_shared<RenderStopLatch>();
    latch->arm();
    RenderWorkerThread worker(&device, true, false, 25, true, false);
    worker.setStopLatch(latch);
    std::atomic<int> shown{0};
    // Nobody answers the images: the loop waits for the GUI, as while the GUI thread blocks.
    QObject::connect(
        &worker, &RenderWorkerThread::setImage, &worker, [&](QImage) { ++shown; },
        Qt::DirectConnection);
    std::thread thread([&] { worker.process(); });
    while (shown == 0)
        std::this_thread::yield();
    device.grabbing = false;
    worker.requestStop();
    EXPECT_TRUE(latch->wait(5000));
    EXPECT_LT(platform::clock::now_ms(), 1000u + 5000u);
    thread.join();
}

} // namespace

[[maybe_unused]] const ::testing::Environment* const kQt =
    viewer_test::use_qt_application<QCoreApplication>();
