// The render worker on the real device layer over a scripted camera: what the camera sends is
// what the viewer gets to paint.
#include "fakes.h"
#include "qt_application.h"
#include "render_worker.h"

#include "VZDeviceManager/VZCameraDevice.h"
#include "kr7evaluator/modulator.h"
#include "vzKroval/vzKroval.h"

#include <QCoreApplication>

#include <chrono>
#include <functional>
#include <future>
#include <gtest/gtest.h>
#include <set>
#include <thread>

namespace {

using fakes::ScriptedFrame;

// Runs the device's grab on a second thread and the render worker on the test's own, so a test
// scripts frames, calls startGrab() and then render(), and compares the returned images. The fakes
// are declared before the device that holds pointers to them, so they are destroyed after it.
class DevicePath : public ::testing::Test {
protected:
    fakes::Camera camera;
    fakes::Discovery discovery;
    fakes::Receiver receiver;
    VZCameraDevice device{&camera, &discovery};
    std::future<int> grab;

    void SetUp() override { device.setReceiver(&receiver); }
    // The grab is stopped first because get() waits for the grab call to return. The future is not
    // valid if a test ends before startGrab().
    void TearDown() override {
        device.stopGrab();
        if (grab.valid())
            grab.get();
    }
    void startGrab() {
        grab = std::async(std::launch::async, [this] { return device.startGrab(false, false); });
        // Waits for the receiver to be told of the start, up to 5000 sleeps of 1 ms, so at least
        // five seconds before the check fails.
        for (int i = 0; i < 5000 && receiver.started == 0; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        ASSERT_GT(receiver.started.load(), 0);
    }
    // Runs a worker to its end; the GUI answers every image at once.
    std::vector<QImage> render(std::function<void()> afterImage = {}) {
        std::vector<QImage> shown;
        vzviewer::RenderWorkerThread worker(&device, true, false, 25, true, false);
        // With no receiver object given, the lambda runs directly in the thread that emits the
        // signal. The image is acknowledged before afterImage runs, so a frame pushed there comes
        // after the answer.
        QObject::connect(&worker, &vzviewer::RenderWorkerThread::setImage, [&](QImage image) {
            shown.push_back(image);
            worker.onImageDisplayed();
            if (afterImage)
                afterImage();
        });
        worker.process();
        return shown;
    }
};

TEST_F(DevicePath, CountedRunShowsEveryFrameOnce) {
    constexpr int frames = 6;
    camera.frameCount = frames;
    startGrab();
    // One frame at a time: the queue holds the shown frame until the worker removes it, and a
    // frame must never be shown twice.
    int sent = 0;
    auto send = [&] {
        if (sent == frames)
            return;
        ScriptedFrame f;
        // Each frame gets its own grey value, 10 to 15 for the six frames, so a repeated one can
        // be told from a new one.
        f.data.assign(8, static_cast<std::uint8_t>(10 + sent++));
        camera.push(f);
    };
    // The first frame is pushed by hand, as the callback runs only after an image is shown.
    send();
    const auto shown = render(send);
    ASSERT_EQ(shown.size(), static_cast<std::size_t>(frames));
    std::set<int> values;
    for (const auto& image : shown)
        values.insert(qRed(image.pixel(0, 0)));
    // Six images with one frame shown twice would pass the size check but give only five values
    // here.
    EXPECT_EQ(values.size(), static_cast<std::size_t>(frames));
}

TEST_F(DevicePath, KrovalStreamIsShownDecoded) {
    constexpr int width = 64, rows = 4;
    std::vector<std::uint8_t> plain(width * rows);
    // Values run from 37 to 186 and so fit a byte; pixel 22 gives 37 + 154 % 150 = 41.
    for (std::size_t i = 0; i < plain.size(); ++i)
        plain[i] = static_cast<std::uint8_t>(37 + (i * 7) % 150);
    std::int32_t line = 0;
    ASSERT_EQ(vzKroval_GetModulatedWidth(width, &line), 0);
    ScriptedFrame coded;
    coded.width = static_cast<std::uint32_t>(line);
    coded.height = rows;
    coded.data.assign(static_cast<std::size_t>(line) * rows, 0);
    ASSERT_EQ(kr7::ModulateImage(plain.data(), coded.data.data(), width, rows, line), 0);
    // The reference is the library's own decoding of the coded frame, so the test does not depend
    // on the coding being lossless.
    std::vector<std::uint8_t> expected(plain.size());
    ASSERT_EQ(vzKroval_DeModulateImage(expected.data(), coded.data.data(), width, rows, line), 0);

    camera.kroval = true;
    // The picture's width and the longer or shorter coded line are set apart: the shown image must
    // have the former.
    camera.ints["Window_W"] = width;
    camera.ints["Width"] = line;
    camera.ints["Height"] = rows;
    camera.frameCount = 1;
    startGrab();
    camera.push(coded);
    const auto shown = render();
    ASSERT_EQ(shown.size(), 1u);
    const QImage& image = shown[0];
    ASSERT_EQ(image.width(), width);
    ASSERT_EQ(image.height(), rows);
    for (int y = 0; y < rows; ++y)
        for (int x = 0; x < width; ++x)
            ASSERT_EQ(qRed(image.pixel(x, y)), expected[y * width + x]) << x << "," << y;
}

} // namespace

// Initialised before main() runs the tests; nothing reads the pointer afterwards.
[[maybe_unused]] const ::testing::Environment* const kQt =
    viewer_test::use_qt_application<QCoreApplication>();
