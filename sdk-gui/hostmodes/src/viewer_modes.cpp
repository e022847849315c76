// sdkgui_host histogram --screenshot FILE | discovery | gige-finder 0|1: a host that makes no
// QApplication of its own and shows the histogram and camera-chooser windows through their
// stand-alone calls, in a private network namespace with simulated cameras; a script plays the
// user's part on each window.
//
// histogram:     Mono8, Mono12Packed and BayerRG8 raw buffers fed from another thread into a
//                stand-alone histogram; the script saves the plot's screenshot and closes the
//                window.
// discovery:     two fake cameras of one model; the script connects the second; prints
//                "selected N".
// gige-finder N: gige.fgd of driver kind N opened without an address; the script picks the
//                simulated 3D camera in the finder window.
// Exit 0 with a last line "sdkgui_host <mode>: ok"; 77 without a private network namespace.
#include "viewer_modes.h"
#include "VZDeviceManager/VZDeviceManager.h"
#include "VZDiscoveryBrowser/VZDiscoveryBrowser.h"
#include "VZHistogram/VZHistogram.h"
#include "acquire/frame_grabber.h"
#include "gige3d/camera3d.h"
#include "platform/gige/testing.h"
#include "ui_script.h"

#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTreeView>
#include <qcustomplot.h>

#include <arpa/inet.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace sim = platform::gige::testing;

int fail(const char* mode, const std::string& why) {
    std::fprintf(stderr, "sdkgui_host %s: %s\n", mode, why.c_str());
    return 1;
}

QWidget* window(const QString& title) {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible() && w->windowTitle() == title)
            return w;
    return nullptr;
}

// Selects camera row `n` (in tree order, under any adapter) of a window's camera tree.
bool selectCamera(QWidget* w, int n) {
    auto* tree = w->findChild<QTreeView*>();
    auto* model = tree ? qobject_cast<QStandardItemModel*>(tree->model()) : nullptr;
    if (model == nullptr)
        return false;
    std::vector<QStandardItem*> cameras;
    for (int r = 0; r < model->rowCount(); ++r)
        for (int k = 0; k < model->item(r)->rowCount(); ++k)
            cameras.push_back(model->item(r)->child(k));
    if (static_cast<int>(cameras.size()) <= n)
        return false;
    tree->selectionModel()->select(cameras[static_cast<std::size_t>(n)]->index(),
                                   QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    return true;
}

bool clickButton(QWidget* w, const QString& text) {
    for (auto* b : w->findChildren<QPushButton*>())
        if (b->text() == text && b->isEnabled()) {
            QMetaObject::invokeMethod(b, "click", Qt::QueuedConnection);
            return true;
        }
    return false;
}

struct Refreshes : IEventHistogram {
    std::atomic<int> refreshed{0}, closed{0};
    void OnHistogramRefreshedEvent() override { ++refreshed; }
    void OnHistogramClosedEvent() override { ++closed; }
};

void fill(VZCameraDLL::VZBuffer& b, vzPixelType type, std::uint32_t w, std::uint32_t h,
          const std::vector<std::uint8_t>& data) {
    std::memcpy(b.Prepare(data.size()), data.data(), data.size());
    b.SetFrame(type, w, h, 1, 0, false);
}

int histogram(const std::string& file) {
    const std::uint32_t w = 256, h = 64;
    std::vector<std::uint8_t> mono(w * h), packed(w * h * 3 / 2), bayer(w * h);
    for (std::uint32_t i = 0; i < w * h; ++i) {
        mono[i] = static_cast<std::uint8_t>((i % w) / 2 + 64);
        bayer[i] = static_cast<std::uint8_t>(i % 7 * 30);
    }
    for (std::size_t i = 0; i + 2 < packed.size(); i += 3) {
        packed[i] = static_cast<std::uint8_t>(i % 200); // two 12-bit pixels per three bytes
        packed[i + 1] = 0x87;
        packed[i + 2] = static_cast<std::uint8_t>(i % 100);
    }
    VZCameraDLL::VZBuffer monoBuffer, packedBuffer, bayerBuffer;
    fill(monoBuffer, vzPixelMono8, w, h, mono);
    fill(packedBuffer, vzPixelMono12Packed, w, h, packed);
    fill(bayerBuffer, vzPixelBayerRG8, w, h, bayer);

    Refreshes receiver;
    VZHistogram histogram(true);
    std::atomic<bool> shown{false}, fed{false};
    std::remove(file.c_str());
    hostscript::install({
        [&] {
            shown = window(QStringLiteral("Image Histogram")) != nullptr;
            return shown.load();
        },
        [&] { return fed.load(); },
        [&] {
            // The plot as "Save screenshot" writes it (the file prompt itself is the unit
            // tests' part: a scripted save-file dialog is not reliable offscreen).
            QWidget* win = window(QStringLiteral("Image Histogram"));
            auto* plot = win ? win->findChild<QCustomPlot*>() : nullptr;
            if (plot == nullptr)
                return false;
            plot->replot();
            return plot->savePng(QString::fromStdString(file), plot->width(), plot->height(), 1.0,
                                 -1, 96);
        },
        [&] {
            QWidget* win = window(QStringLiteral("Image Histogram"));
            if (win == nullptr || !std::ifstream(file).good())
                return false;
            QMetaObject::invokeMethod(win, "reject", Qt::QueuedConnection);
            return true;
        },
    });
    std::thread feeder([&] {
        // The window opens inside InitHistogram.
        for (int i = 0; i < 1000 && !shown; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        histogram.SetBuffer(&monoBuffer, false, 0);
        histogram.SetBuffer(&packedBuffer, false, 0);
        histogram.SetBuffer(&bayerBuffer, false, 0);
        fed = true;
    });
    histogram.InitHistogram(&receiver);
    feeder.join();
    std::printf("refreshed %d closed %d\n", receiver.refreshed.load(), receiver.closed.load());
    char magic[8] = {};
    std::ifstream(file, std::ios::binary).read(magic, 8);
    if (std::memcmp(magic, "\x89PNG\r\n\x1a\n", 8) != 0)
        return fail("histogram", "no PNG screenshot in " + file);
    if (receiver.refreshed < 3 || receiver.closed != 1)
        return fail("histogram", "the window did not count all three images");
    std::printf("sdkgui_host histogram: ok\n");
    return 0;
}

int discovery() {
    // The loopback mask keeps both cameras under one adapter, listed in the order they were found.
    if (!sim::add_loopback_address("127.0.0.2", false))
        return fail("discovery", "no second loopback address");
    sim::FakeGigeCamera first("VZSIM0001"), second("VZSIM0002", std::string(), "127.0.0.2");
    if (!first.running() || !second.running())
        return fail("discovery", "the fake cameras did not start");
    first.set_mac({0x00, 0x0a, 0xbc, 0x00, 0x00, 0x01});
    second.set_mac({0x00, 0x0a, 0xbc, 0x00, 0x00, 0x02});
    VZDeviceManager manager;
    ICameraDevice* device = manager.getCameraDevice();
    VZDiscoveryBrowser browser(device, 0, nullptr, 0, 0);
    hostscript::install({
        [] {
            QWidget* w = window(QStringLiteral("System Cameras"));
            return w != nullptr && selectCamera(w, 1);
        },
        [] {
            QWidget* w = window(QStringLiteral("System Cameras"));
            return w != nullptr && clickButton(w, QStringLiteral("Connect"));
        },
    });
    browser.showStandalone();
    const int selected = browser.GetSelectedCameraIndex();
    std::printf("selected %d\n", selected);
    if (selected != 1)
        return fail("discovery", "the second camera was not chosen");
    std::printf("sdkgui_host discovery: ok\n");
    return 0;
}

int gigeFinder(int kind) {
    simulators::gige3d::Camera3D camera;
    if (!camera.running())
        return fail("gige-finder", "the simulated camera did not start");
    const QString title =
        kind == 1 ? QStringLiteral("System Cameras") : QStringLiteral("GEV Device Selection");
    const QString button = kind == 1 ? QStringLiteral("Connect") : QStringLiteral("OK");
    hostscript::install({
        [title] {
            QWidget* w = window(title);
            return w != nullptr && selectCamera(w, 0);
        },
        [title, button] {
            QWidget* w = window(title);
            return w != nullptr && clickButton(w, button);
        },
    });
    orv3d::core::FrameGrabber* grabber = nullptr;
    orv3d_error e{};
    const char* config = kind == 1 ? "|driver=VZ" : "";
    if (orv3d_frame_grabber_new_from_file("gige.fgd", config, &grabber, &e) != 0)
        return fail("gige-finder", std::string("the driver did not open: ") + e.message);
    orv3d_frame_grabber_release(grabber);
    if (hostscript::completed() < 2)
        return fail("gige-finder", "the finder was not used");
    std::printf("sdkgui_host gige-finder: ok\n");
    return 0;
}

// A script that stops making progress ends the run instead of hanging it.
void startWatchdog(const std::string& mode) {
    std::thread([mode] {
        int last = -1;
        for (int quiet = 0; quiet < 30; ++quiet) {
            std::this_thread::sleep_for(std::chrono::seconds(1));
            const int now = hostscript::completed();
            if (now != last)
                quiet = 0;
            last = now;
        }
        std::fprintf(stderr, "sdkgui_host %s: stuck after %d script steps\n", mode.c_str(), last);
        std::_Exit(1);
    }).detach();
}

} // namespace

const char* const kViewerModesUsage =
    "  histogram --screenshot FILE  the histogram window, its screenshot saved to FILE\n"
    "  discovery                    the camera chooser on simulated cameras\n"
    "  gige-finder 0|1              gige.fgd's device finder of driver kind 0 or 1\n";

int runViewerMode(const char* mode_text, int kind, const char* screenshot) {
    const std::string mode = mode_text;
    if (mode == "histogram") {
        if (screenshot == nullptr) {
            std::fprintf(stderr, "sdkgui_host: histogram needs --screenshot FILE\n");
            return 2;
        }
        startWatchdog(mode);
        return histogram(screenshot);
    }
    if (mode != "discovery" && mode != "gige-finder")
        return -1;
    if (!sim::enter_private_network()) {
        std::fprintf(stderr, "sdkgui_host: %s\n", sim::private_network_problem().c_str());
        return 77;
    }
    startWatchdog(mode);
    if (mode == "discovery")
        return discovery();
    return gigeFinder(kind);
}
