// The serial terminal and bridge manager windows offscreen, on a simulated Camera Link frame
// grabber whose camera answers by script and on a camera without bridges.
#include "gigevision/frame_grabber.h"
#include "platform/gige/testing.h"
#include "vazi/bridges.h"
#include "vazi/tool_windows.h"

#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

#include <memory>

namespace {

namespace gv = simulators::gigevision;

// Runs during static initialization, ahead of main and so before any fixture creates a
// QApplication, a grabber or a device. SetUp skips the tests when it fails.
const bool g_private_network = platform::gige::testing::enter_private_network();
// QApplication keeps references to argc and argv for its whole life, so they are globals and not
// locals of SetUp.
int argc = 1;
char name[] = "vzvaziwindows_tool_tests";
char* argv[] = {name, nullptr};

// Lets unique_ptr release a device through PvDevice::Free, the counterpart of CreateAndConnect, in
// place of a plain delete.
struct Free {
    void operator()(PvDevice* d) const { PvDevice::Free(d); }
};

class ToolWindows : public ::testing::Test {
protected:
    void SetUp() override {
        // A skip returns from SetUp at once, leaving grabber_ and device_ null; the test body is
        // then not run.
        if (!g_private_network)
            GTEST_SKIP() << platform::gige::testing::private_network_problem();
        // Qt allows one application object per process, so the first test creates it and later
        // ones reuse it. It is deliberately left undeleted at the end.
        if (QApplication::instance() == nullptr)
            new QApplication(argc, argv);
        vazi::InstallToolWindows();
        ASSERT_TRUE(platform::gige::testing::add_loopback_address("127.0.0.41"));
        gv::FrameGrabberOptions o;
        o.address = "127.0.0.41";
        grabber_ = std::make_unique<gv::FrameGrabber>(o);
        ASSERT_TRUE(grabber_->running());
        // Scripted answers of the simulated camera: a received "PING" is answered with "PONG",
        // which the terminal test waits for.
        grabber_->set_script({{"PING", "PONG"}, {"GENCP", "OK"}});
        PvResult r;
        device_.reset(PvDevice::CreateAndConnect(PvString("127.0.0.41"), &r));
        ASSERT_TRUE(device_) << r.GetDescription().GetAscii();
    }
    // Drops the provider that SetUp installed, so that it does not stay registered after the test.
    void TearDown() override { PvSetToolWindowProvider({}); }

    // The window's handle is the view that the provider returned, not a QWidget, so it has to pass
    // through ToolWindowWidget to reach the controls.
    static QWidget* widget(const PvToolWindow& w) {
        return vazi::ToolWindowWidget(static_cast<PvGenBrowserView*>(w.GetHandle()));
    }
    // Runs the event loop until `done` or five seconds passed.
    template <typename Done>
    static bool until(Done done) {
        // The limit counts real time, and the condition is checked once more after the loop, so
        // one that turns true in the last pass still counts.
        QElapsedTimer t;
        t.start();
        while (!done() && t.elapsed() < 5000)
            QApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
        return done();
    }

    // Members are destroyed in reverse order, so the device is freed while the grabber it is
    // connected to is still running.
    std::unique_ptr<gv::FrameGrabber> grabber_;
    std::unique_ptr<PvDevice, Free> device_;
};

TEST_F(ToolWindows, TerminalSendsTheLineAndShowsTheAnswer) {
    PvDeviceAdapter adapter(device_.get());
    PvSerialTerminalWnd terminal;
    terminal.SetDevice(&adapter);
    ASSERT_TRUE(terminal.ShowModeless().IsOK());
    QWidget* w = widget(terminal);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->windowTitle(), "Device Serial Communication");
    // The controls are found by the object names given in tool_windows.cpp; renaming one there
    // makes findChild return null here.
    w->findChild<QLineEdit*>("line")->setText("PING");
    w->findChild<QPushButton*>("send")->click();
    auto* shown = w->findChild<QPlainTextEdit*>("received");
    // The answer reaches the pane through the window's polling timer, so the event loop has to run
    // before it can appear. The newline is the answer's line end as the pane shows it.
    EXPECT_TRUE(until([&] { return shown->toPlainText() == "PONG\n"; }))
        << shown->toPlainText().toStdString();
    terminal.Close();
    EXPECT_FALSE(terminal.IsOpen());
}

TEST_F(ToolWindows, CameraBridgeWindowConnectsAndTellsItsState) {
    PvCameraBridgeManagerWnd manager;
    manager.SetDevice(device_.get());
    ASSERT_TRUE(manager.ShowModeless().IsOK());
    QWidget* w = widget(manager);
    ASSERT_NE(w, nullptr);
    auto* status = w->findChild<QLabel*>("status");
    EXPECT_EQ(status->text(), "Camera bridge 0: not connected.");
    // setChecked emits toggled and runs the handler directly, so the grabber's state can be
    // checked on the next line without running the event loop. The same holds for click() below.
    w->findChild<QCheckBox*>("pocl")->setChecked(true);
    EXPECT_TRUE(grabber_->pocl_enabled());
    w->findChild<QPushButton*>("connectGenCP")->click();
    EXPECT_EQ(status->text(), "Camera bridge 0: GenCP");
    manager.Close();

    // A camera without bridges: the window says so and offers nothing.
    platform::gige::testing::FakeGigeCamera camera;
    ASSERT_TRUE(camera.running());
    PvResult r;
    // Declared before the manager that uses it, so the manager is destroyed first and never refers
    // to a freed device.
    std::unique_ptr<PvDevice, Free> plain(PvDevice::CreateAndConnect(PvString("127.0.0.1"), &r));
    ASSERT_TRUE(plain);
    PvCameraBridgeManagerWnd none;
    none.SetDevice(plain.get());
    ASSERT_TRUE(none.ShowModeless().IsOK());
    EXPECT_EQ(widget(none)->findChild<QLabel*>("status")->text().toStdString(),
              none.GetStatusText().str());
    // The builder returns right after the status label when there is no bridge 0, so the button
    // was not created.
    EXPECT_EQ(widget(none)->findChild<QPushButton*>("connectGenCP"), nullptr);
}

TEST_F(ToolWindows, SerialBridgeWindowBridgesAPortByItsCheckBox) {
    PvDeviceAdapter adapter(device_.get());
    PvSerialBridgeManagerWnd manager;
    manager.SetDevice(&adapter);
    ASSERT_TRUE(manager.ShowModeless().IsOK());
    QWidget* w = widget(manager);
    // The digit in the name is the numeric value of the port's enumerator, here PvDeviceSerial0.
    auto* box = w->findChild<QCheckBox*>("port0");
    ASSERT_NE(box, nullptr);
    box->setChecked(true);
    EXPECT_TRUE(manager.IsBridgeEnabled(PvDeviceSerial0));
    EXPECT_TRUE(
        box->text().contains(QString::fromStdString(manager.GetBridgeName(PvDeviceSerial0).str())));
    // Also shows that the handler refreshed the status label after switching the bridge on, since
    // the label was first filled before that.
    EXPECT_EQ(w->findChild<QLabel*>("status")->text(), "1 serial port, 1 bridged.");
    box->setChecked(false);
    EXPECT_FALSE(manager.IsBridgeEnabled(PvDeviceSerial0));
}

// Escape closes each window as its close button does.
TEST_F(ToolWindows, EscapeClosesEachWindow) {
    PvDeviceAdapter adapter(device_.get());
    PvSerialTerminalWnd terminal;
    terminal.SetDevice(&adapter);
    PvCameraBridgeManagerWnd cameras;
    cameras.SetDevice(device_.get());
    PvSerialBridgeManagerWnd ports;
    ports.SetDevice(&adapter);
    // All three windows are tested through their common base, and the trace below adds the
    // window's title to a failure message.
    for (PvToolWindow* window : std::initializer_list<PvToolWindow*>{&terminal, &cameras, &ports}) {
        ASSERT_TRUE(window->ShowModeless().IsOK());
        QWidget* w = widget(*window);
        ASSERT_NE(w, nullptr);
        SCOPED_TRACE(w->windowTitle().toStdString());
        // A shortcut with window context fires only in the active window, so activation has to be
        // complete before the key is sent.
        QApplication::setActiveWindow(w);
        ASSERT_TRUE(until([&] { return QApplication::activeWindow() == w; }));
        // The key goes to the focused control where there is one, as real typing would, which
        // shows that the control does not swallow Escape.
        QTest::keyClick(QApplication::focusWidget() != nullptr ? QApplication::focusWidget() : w,
                        Qt::Key_Escape);
        EXPECT_TRUE(until([&] { return !window->IsOpen(); })) << "Escape left it open";
    }
}

} // namespace
