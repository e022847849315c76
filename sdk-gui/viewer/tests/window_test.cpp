// The main window on a scripted camera device: the state table through connect, grab, stop and
// disconnect, the commands, the browser windows and the end of the program.
#include "about_dialog.h"
#include "browser_controllers.h"
#include "camera_event_connector.h"
#include "elided_label.h"
#include "fakes_gui.h"
#include "image_view.h"
#include "main_window.h"
#include "preference_dialogs.h"
#include "qt_application.h"
#include "render_worker.h"
#include "scripted_device.h"

#include "platform/clock.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QSplitter>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <map>

using namespace vzviewer;

namespace {

// Runs the Qt event loop until the predicate holds, or returns false after 10 seconds. Signals
// queued from other threads reach the window only while events are processed, so tests wait
// through this rather than sleeping.
bool waitFor(const std::function<bool()>& pred) {
    return QTest::qWaitFor(pred, 10000);
}

// Members are destroyed in reverse order, so the window, declared after the device, prompts,
// receiver and connector it has pointers or connections to, goes before them. Keep that order when
// adding a member the window refers to.
struct Harness {
    QTemporaryDir dir;
    ScriptedViewerDevice device;
    RecordingPrompts prompts;
    std::vector<std::string> histogramCalls;
    std::vector<int> exits;
    CameraEventReceiver receiver;
    CameraEventConnector connector;
    std::unique_ptr<MainWindow> window;
    // Images the device may still deliver. It is atomic so that a test can set it while the
    // get-image hook counts it down from whichever thread fetches images.
    std::atomic<int> imagesLeft{0};

    // Passing false leaves the window without its device, for tests that look at it in that state
    // or must put a settings file in place before initWithDevice reads it.
    explicit Harness(bool init = true) {
        MainWindowOptions o;
        o.prompts = &prompts;
        o.firewall = std::make_unique<FakeFirewall>();
        o.histogramWindow = [this] {
            return std::make_unique<RecordingHistogramWindow>(&histogramCalls);
        };
        // Records the exit code instead of ending the process, so the test program survives and a
        // test can check both the code and how many times exit was asked for.
        o.exitProcess = [this](int code) { exits.push_back(code); };
        // The settings live in this harness's own temporary directory: a test starts without a
        // file and never touches the settings of the user running it.
        o.settingsFile = dir.filePath("VZViewer.ini");
        window = std::make_unique<MainWindow>(nullptr, std::move(o));
        MainWindow* w = window.get();
        // The window is the receiver of these connections, so a signal raised on another thread is
        // queued to the window's thread, and the connections vanish when the window is destroyed.
        QObject::connect(&connector, &CameraEventConnector::grabbingStarted, w,
                         &MainWindow::onGrabStarted);
        QObject::connect(&connector, &CameraEventConnector::grabError, w, &MainWindow::onGrabError);
        QObject::connect(&connector, &CameraEventConnector::grabbingFinished, w,
                         &MainWindow::onGrabFinished);
        QObject::connect(&connector, &CameraEventConnector::connectionLost, w,
                         &MainWindow::onConnectionLost);
        receiver.setConnector(&connector);
        device.setReceiver(&receiver);
        // Images while grabbing, a few at a time.
        device.onGetImage = [this] {
            // An image is pushed only when the queue is empty, so the hook never piles up a
            // backlog. With imagesLeft at 2, two fetches that find the queue empty each add one
            // image and later ones add nothing.
            if (imagesLeft > 0 && device.getQueueLength() == 0) {
                --imagesLeft;
                ScriptedImage image;
                image.width = 8;
                image.height = 4;
                // One byte for each pixel: 8 x 4 = 32, all of the same grey value.
                image.pixels.assign(32, 90);
                device.push(image);
            }
        };
        if (init)
            window->initWithDevice(&device);
    }
    ~Harness() {
        // Ends a grab the test left running, so no worker outlives the device.
        if (device.grabbing)
            device.stopGrab();
        // The wait also processes the events through which the window lets go of its render
        // worker. When a test has already reset the window, the condition holds at once.
        waitFor([this] { return !window || !window->renderWorker(); });
    }

    QString pane() const { return window->statusText()->toPlainText(); }
    // ASSERT_TRUE returns from this helper only, not from the calling test. A failed connect is
    // therefore reported here, and the test's own checks still run after it.
    void connectCamera(const QString& model = "Tesk-G6-g6") {
        // The full entry is what the camera label shows, while the bare model is what the names of
        // saved images and XML files are built from.
        window->onConnectCamera(0, model + " [00:0C:11:22:33:44]  [127.0.0.1]", model);
        ASSERT_TRUE(waitFor([this] { return window->state() == Connected; }));
    }
    void startGrab() {
        window->onStartGrab();
        ASSERT_TRUE(waitFor([this] { return window->state() == Grabbing; }));
    }
    // The window's commands against the table's row for its state.
    void expectRow(ViewerState state) {
        // The row depends on more than the state: it also takes whether the device is connected
        // and whether saving is enabled, both read at the moment of the check.
        const auto row =
            resolveRow(state, device.isConnected() != 0, window->settings().Enable_Saving);
        for (std::size_t i = 0; i < kCommandCount; ++i) {
            // A cell without a value makes no claim about its command, so it is skipped rather
            // than read as disabled.
            if (row[i]) {
                EXPECT_EQ(window->isCommandEnabled(static_cast<Command>(i)), *row[i])
                    << "state " << state << " command " << i;
            }
        }
    }
};

TEST(MainWindow, NothingDeviceBoundBeforeTheDevice) {
    Harness h(false);
    for (std::size_t i = 0; i < kCommandCount; ++i)
        EXPECT_FALSE(h.window->isCommandEnabled(static_cast<Command>(i))) << i;
    EXPECT_TRUE(h.window->exitAction()->isEnabled());
    EXPECT_TRUE(h.window->aboutAction()->isEnabled());
    // With no device given, both slots must return without effect. The harness's device is not yet
    // known to the window, so its call list has to stay empty.
    h.window->onStartGrab();
    h.window->onStopGrab();
    EXPECT_TRUE(h.device.calls.empty());
    h.window->initWithDevice(&h.device);
    EXPECT_TRUE(h.window->isCommandEnabled(Command::Discovery));
    EXPECT_TRUE(h.window->isCommandEnabled(Command::ConnectWithFile));
    EXPECT_FALSE(h.window->isCommandEnabled(Command::Grab));
    EXPECT_EQ(h.window->windowTitle(), "VZViewer v.0.4.6");
}

TEST(MainWindow, GoingWhileGrabbingEndsTheGrabAndItsWorkersFirst) {
    Harness h;
    h.connectCamera();
    h.startGrab();
    // Makes sure a worker is really running; otherwise the reset below would pass without having
    // had anything to join.
    ASSERT_TRUE(h.window->renderWorker());
    // No stop first: the window itself ends the grab, and the workers are joined before the
    // window, its settings and the device's receiver go.
    h.window.reset();
    EXPECT_FALSE(h.device.grabbing);
    EXPECT_NE(std::find(h.device.calls.begin(), h.device.calls.end(), "stopGrab"),
              h.device.calls.end());
}

TEST(MainWindow, NoSettingsFileGivesTheDefaultLayout) {
    Harness h;
    EXPECT_EQ(h.window->settings().Height_Viewer, 700);
    EXPECT_EQ(h.window->settings().Height_StatusText, 100);
    const QList<int> sizes = h.window->splitter()->sizes();
    // The count is asserted, not just expected, because the indexing below is valid only with
    // three panes.
    ASSERT_EQ(sizes.size(), 3);
    EXPECT_EQ(sizes[2], 70);
    EXPECT_GT(sizes[0], sizes[1]);
}

TEST(MainWindow, ConnectGrabStopDisconnect) {
    Harness h;
    h.expectRow(Disconnected);
    h.connectCamera();
    h.expectRow(Connected);
    EXPECT_EQ(h.window->cameraLabel()->fullText(), "Tesk-G6-g6 [00:0C:11:22:33:44]  [127.0.0.1]");
    EXPECT_TRUE(h.pane().contains("Connecting...") && h.pane().contains("Connected..."));
    // The scripted camera cannot feed the feature browser.
    EXPECT_TRUE(h.pane().contains("Error loading Browser"));

    // Set before the grab starts, so the first fetch already finds an image to deliver.
    h.imagesLeft = 2;
    h.startGrab();
    h.expectRow(Grabbing);
    // Saving is off: Save Current Image is too, and the window says why, once.
    EXPECT_FALSE(h.window->isCommandEnabled(Command::SaveImage));
    const QString why = "Turn on Enable Image Saving in Tools > Image Preferences";
    EXPECT_TRUE(h.window->saveImageAction()->toolTip().contains(why))
        << h.window->saveImageAction()->toolTip().toStdString();
    EXPECT_EQ(h.pane().count(why), 1);
    EXPECT_TRUE(h.window->propertyBrowserController()->isAcquisitionActive());
    ASSERT_TRUE(waitFor([&] { return h.window->imageView()->imageWidget()->hasImage(); }));
    EXPECT_EQ(h.window->zoomLabel()->fullText(), "1/1");
    h.window->onShowStatistics("25.0 fps | Image Counter 2 | 1.0 Mbps | Display: 25 fps");
    EXPECT_FALSE(h.window->statisticsLabel()->fullText().isEmpty());

    // Stop: the rates go with the grab, and a line the loop sent before it stopped is dropped.
    h.window->onStopGrab();
    EXPECT_TRUE(h.pane().contains("Freezed..."));
    EXPECT_TRUE(h.window->statisticsLabel()->fullText().isEmpty());
    h.window->onShowStatistics("25.0 fps | Image Counter 2 | 1.0 Mbps | Display: 25 fps");
    EXPECT_TRUE(h.window->statisticsLabel()->fullText().isEmpty());
    // The state and the worker settle separately, so both are awaited. The state reached is not
    // named here; the row check below uses whatever state the window reports.
    ASSERT_TRUE(waitFor([&] {
        return h.window->state() != Stopping && h.window->state() != Grabbing &&
               !h.window->renderWorker();
    }));
    EXPECT_FALSE(h.window->propertyBrowserController()->isAcquisitionActive());
    h.expectRow(h.window->state());

    EXPECT_TRUE(h.window->imageView()->imageWidget()->hasImage()); // the last image stays
    h.window->onDisconnectClicked();
    EXPECT_EQ(h.window->state(), Disconnected);
    h.expectRow(Disconnected);
    EXPECT_TRUE(h.window->cameraLabel()->fullText().isEmpty());
    EXPECT_TRUE(h.pane().endsWith("Disconnected..."));
    // A disconnected camera's image is no longer shown.
    EXPECT_FALSE(h.window->imageView()->imageWidget()->hasImage());
}

TEST(MainWindow, FailedConnectReportsAndAllowsANewOne) {
    Harness h;
    // The code does not fit a positive int, so it is cast to its negative counterpart. The pane
    // prints the same bits back as 80070000.
    h.device.connectResult = static_cast<int>(0x80070000u);
    h.window->onCloseDiscovery(); // the dialog closes before the request
    h.window->onConnectCamera(1, "x", "y");
    ASSERT_TRUE(waitFor([&] { return h.pane().contains("failure 80070000"); }));
    // A failed connect leaves the state at Connecting. Discovery is nevertheless enabled again, so
    // the second attempt below works without a disconnect in between.
    EXPECT_EQ(h.window->state(), Connecting);
    EXPECT_TRUE(h.window->isCommandEnabled(Command::Discovery));
    EXPECT_FALSE(h.window->isCommandEnabled(Command::Grab));
    h.device.connectResult = 0;
    h.connectCamera();
}

TEST(MainWindow, DisconnectWhileGrabbingEndsOnTheRenderReport) {
    Harness h;
    h.connectCamera();
    // Enough images to keep the grab busy until the disconnect, so the window has to end a stream
    // that is still delivering.
    h.imagesLeft = 1000;
    h.startGrab();
    ASSERT_TRUE(waitFor([&] { return h.window->imageView()->imageWidget()->hasImage(); }));
    std::uint64_t start = 0, end = 0;
    {
        // Both readings are taken inside this scope, so they come from the same virtual clock and
        // their difference measures only the disconnect call.
        platform::clock::VirtualClockScope clock(100000, kRenderReportGrace);
        start = platform::clock::now_ms();
        h.window->onDisconnectClicked();
        end = platform::clock::now_ms();
    }
    EXPECT_LT(end - start, 5000u); // the report ended the wait, not the time-out
    EXPECT_EQ(h.window->state(), Disconnected);
    // Other calls are filtered out because only the relative order matters: the grab has to be
    // stopped before the camera is disconnected, and each happens exactly once.
    std::vector<std::string> order;
    for (const auto& c : h.device.calls)
        if (c == "stopGrab" || c == "disconnect")
            order.push_back(c);
    EXPECT_EQ(order, (std::vector<std::string>{"stopGrab", "disconnect"}));
}

TEST(MainWindow, ReadOutsAndLabels) {
    Harness h;
    // The argument is a power of two: 3 gives 2^3, shown as 8/1, and -2 gives a quarter, shown as
    // 1/4.
    h.window->onZoomImageView(3);
    EXPECT_EQ(h.window->zoomLabel()->fullText(), "8/1");
    h.window->onZoomImageView(-2);
    EXPECT_EQ(h.window->zoomLabel()->fullText(), "1/4");
    h.window->onMouseSceneMove(3, 4, "17");
    EXPECT_EQ(h.window->pixelLabel()->fullText(), "X: 3 Y: 4 Value: 17");
    h.window->onLeaveImageWidget();
    EXPECT_TRUE(h.window->pixelLabel()->fullText().isEmpty());
    h.window->onShowLostFrames(5);
    EXPECT_EQ(h.window->lostFramesLabel()->fullText(), "lost frames: 5");
    h.window->appendStatusText("hello");
    // Only the last line is matched, since the pane may already hold messages. The pattern accepts
    // any time of day in front of the text.
    EXPECT_TRUE(QRegularExpression("^\\d\\d:\\d\\d:\\d\\d - hello$")
                    .match(h.pane().split('\n').last())
                    .hasMatch());
}

// The number in the name starts at 1 for a newly connected camera and grows by one with each save,
// so three saves use 1 to 3 and leave the counter at 4. The file type picks the extension: 3 gives
// png, 2 gives bmp.
TEST(MainWindow, SavedImageNames) {
    struct Case {
        bool directory;
        int type;
        std::vector<std::string> names;
    };
    const Case cases[] = {
        {true, 3, {"Tesk-G6-g6_image_1.png", "Tesk-G6-g6_image_2.png", "Tesk-G6-g6_image_3.png"}},
        {false, 2, {"Tesk-G6-g6_image_1.bmp", "Tesk-G6-g6_image_2.bmp"}},
    };
    for (const auto& c : cases) {
        Harness h;
        h.connectCamera();
        h.window->settings().Image_Directory = c.directory ? "/images" : "";
        h.window->settings().File_Type = c.type;
        for (std::size_t i = 0; i < c.names.size(); ++i)
            h.window->onSaveImage();
        ASSERT_TRUE(waitFor([&] { return h.device.count("saveImage") == int(c.names.size()); }));
        std::vector<std::string> paths;
        {
            // The list is copied under the device's mutex because saves may be recorded on another
            // thread. The copy can then be sorted and compared without the lock.
            std::lock_guard lock(h.device.mutex);
            paths = h.device.paths;
        }
        // Saves may reach the device in any order, so the test compares the set of names and not
        // their sequence.
        std::sort(paths.begin(), paths.end());
        std::vector<std::string> expected;
        // Without an image directory the device is given the bare file name, although the message
        // checked below names the current directory as the folder.
        for (const auto& n : c.names)
            expected.push_back(c.directory ? "/images/" + n : n);
        EXPECT_EQ(paths, expected);
        EXPECT_EQ(h.window->imageCounter(), int(c.names.size()) + 1);
        // Each saved image is told with the folder it went to.
        const QString folder = c.directory ? QString("/images/") : QDir::currentPath() + "/";
        // The device call and the message are separate events, so having counted the saves does
        // not mean that the lines are in the pane yet. Each line gets its own wait.
        for (const auto& n : c.names) {
            const QString line = "Image saved: " + folder + QString::fromStdString(n);
            EXPECT_TRUE(waitFor([&] { return h.pane().contains(line); })) << line.toStdString();
        }
    }
}

// Every shortcut runs one command: a key given to two would run neither.
TEST(MainWindow, EachShortcutIsBoundOnce) {
    Harness h;
    std::map<QString, QString> owners;
    for (QAction* a : h.window->findChildren<QAction*>()) {
        if (a->shortcut().isEmpty())
            continue;
        const QString key = a->shortcut().toString();
        EXPECT_EQ(owners.count(key), 0u) << key.toStdString() << ": " << a->text().toStdString()
                                         << " and " << owners[key].toStdString();
        owners[key] = a->text();
    }
    // For a missing key operator[] yields an empty string, so a shortcut that was removed fails
    // this comparison instead of throwing.
    EXPECT_EQ(owners["Ctrl+S"], "&Save Current Configuration");
    EXPECT_EQ(owners["Ctrl+I"], "&Image Preferences");
}

// A write the camera refuses is said in the message pane, with the row it came from.
TEST(MainWindow, ARefusedFeatureWriteIsTold) {
    Harness h;
    PropertyBrowserController* features = h.window->propertyBrowserController();
    // The error call carries a code and a text but no feature name. The name in the message comes
    // from the row selected here, so the selection has to come first.
    features->OnFeatureSelected("Gain");
    features->OnFeatureError(int(0x80320000u), "The value is out of range");
    EXPECT_TRUE(h.pane().contains("Gain was not written (0x80320000): The value is out of range"))
        << h.pane().toStdString();
}

// A discovery round that found nothing says what to try.
TEST(MainWindow, AnEmptyDiscoverySaysWhatToTry) {
    // A round without cameras can arrive as an empty list or as a sentence, and both must bring up
    // the hints. The numbered entry further down counts as a camera and must not.
    for (const char* list : {"", "No Cameras found\n"}) {
        Harness h;
        h.window->onDiscoverCameras(list);
        EXPECT_TRUE(h.pane().contains("VZ_GEV_SIMULATED=1")) << list;
        EXPECT_TRUE(h.pane().contains("firewall")) << list;
    }
    Harness h;
    h.window->onDiscoverCameras("1- Tesk-G6-g6\r\n");
    EXPECT_FALSE(h.pane().contains("VZ_GEV_SIMULATED=1"));
}

TEST(MainWindow, ModelNamesCannotSteerPaths) {
    Harness h;
    // Dots and slashes each become an underscore while letters stay: the six characters of
    // "../../" turn into six underscores and the later slash into one more. The image name and the
    // XML preset use the same result.
    h.connectCamera("../../etc/cam");
    h.window->settings().Image_Directory = "/images";
    h.window->settings().File_Type = 3;
    h.window->onSaveImage();
    ASSERT_TRUE(waitFor([&] { return h.device.count("saveImage") == 1; }));
    EXPECT_EQ(h.device.paths.back(), "/images/______etc_cam_image_1.png");
    h.window->saveGenICam();
    EXPECT_EQ(h.prompts.lastPreset, "______etc_cam.xml");
}

TEST(MainWindow, CancelledDialogsChangeNothing) {
    Harness h;
    h.connectCamera();
    const auto before = h.device.calls.size();
    h.window->loadConfigurationFile();
    h.window->connectWithConfigurationFile();
    h.window->saveCurrentConfiguration();
    h.window->saveGenICam();
    h.window->onConfigStream(); // the dialog is rejected
    // Lets work that was queued by a cancelled command run now, so a device call made late would
    // still show up in the count.
    QApplication::processEvents();
    ASSERT_EQ(h.device.calls.size(), before + 1);
    EXPECT_EQ(h.device.calls.back(), "getStreamConfig");
    EXPECT_TRUE(h.prompts.boxes.empty());
    // The captions follow the order of the four calls above, which proves that each command did
    // open its dialog before it was cancelled.
    EXPECT_EQ(h.prompts.captions,
              (std::vector<QString>{"Select a file...|Text files (*.txt)",
                                    "Open configuration file|Text files (*.txt)",
                                    "Save configuration file|Text files (*.txt)",
                                    "Save GenICam XML file|XML files (*.xml)"}));
    EXPECT_EQ(h.prompts.lastPreset, "Tesk-G6-g6.xml");
    EXPECT_EQ(h.prompts.lastParent, h.window.get()); // the save dialogs open over the window
}

TEST(MainWindow, ConfigurationFileResults) {
    Harness h;
    h.connectCamera();
    h.prompts.openAnswer = "/cfg/a.txt";
    h.prompts.saveAnswer = "/cfg/b.txt";
    // Connecting has already written "Error loading Browser" to the pane. Clearing it makes the
    // checks below see only what loading a configuration adds.
    h.window->statusText()->clear();
    h.device.loadConfigResult = -1;
    h.window->loadConfigurationFile();
    EXPECT_EQ(h.prompts.boxes.back(), "Info|Configuration File Loading Failed!");
    EXPECT_FALSE(h.pane().contains("Error loading Browser")); // the browser stays
    h.device.loadConfigResult = 0;
    h.window->loadConfigurationFile();
    EXPECT_EQ(h.prompts.boxes.back(), "Info|Configuration File Loaded!");
    EXPECT_TRUE(h.pane().contains("Error loading Browser"));
    // A failure of the device's own is told with its text for the result.
    h.device.saveConfigResult = -1;
    h.window->saveCurrentConfiguration();
    EXPECT_EQ(h.prompts.boxes.back(), "Info|Error on Save file\n/cfg/b.txt: failure FFFFFFFF");
    h.device.saveXmlResult = -1;
    h.window->saveGenICam();
    EXPECT_EQ(h.prompts.boxes.back(), "Info|Error on Get XML file\n/cfg/b.txt: failure FFFFFFFF");
    EXPECT_EQ(h.prompts.lastPreset, "Tesk-G6-g6.xml");
    h.window->connectWithConfigurationFile();
    ASSERT_TRUE(waitFor([&] { return h.device.count("connectWithFile") == 1; }));
}

TEST(MainWindow, StreamPreferencesWriteTheEditedRecord) {
    Harness h;
    h.connectCamera();
    // Plays the user inside the modal run: it edits the fields, accepts, and hands the dialog's
    // own result back to the window, which then writes the record.
    h.prompts.onRun = [](QDialog& d) {
        auto* stream = dynamic_cast<StreamPreferencesDialog*>(&d);
        EXPECT_NE(stream, nullptr);
        // An emptied field does not become zero: the record written below holds 3000 for the image
        // timeout, next to the 200 that was typed for the packet timeout.
        stream->imageTimeoutEdit()->clear();
        stream->packetTimeoutEdit()->setText("200");
        stream->onSetPreferences();
        return stream->result();
    };
    h.window->onConfigStream();
    EXPECT_EQ(h.device.count("setStreamConfig"), 1);
    EXPECT_EQ(h.device.streamConfig.imageTimeoutMs, 3000u);
    EXPECT_EQ(h.device.streamConfig.packetTimeoutMs, 200u);
    h.device.streamGetResult = static_cast<int>(0x80100000u);
    h.window->onConfigStream();
    EXPECT_TRUE(h.pane().endsWith("failure 80100000"));
}

TEST(MainWindow, AcquisitionStartTwiceGrabsOnce) {
    Harness h;
    h.connectCamera();
    auto* features = h.window->propertyBrowserController();
    // Both starts run back to back with no event processing between them, so the second arrives
    // before any queued report of the first could be handled.
    features->OnCommandFeatureExecuted("AcquisitionStart");
    features->OnCommandFeatureExecuted("AcquisitionStart");
    ASSERT_TRUE(waitFor([&] { return h.window->state() == Grabbing; }));
    EXPECT_EQ(h.device.grabsStarted.load(), 1);
    features->OnCommandFeatureExecuted("AcquisitionStop");
    ASSERT_TRUE(
        waitFor([&] { return h.window->state() != Grabbing && h.window->state() != Stopping; }));
    EXPECT_EQ(h.device.count("stopGrab"), 1);
}

TEST(MainWindow, WidthResizesTheViewOffsetDoesNot) {
    Harness h;
    h.connectCamera();
    // A single image, so that no later one can size the view again between the Width change and
    // the check that follows it.
    h.imagesLeft = 1;
    h.startGrab();
    ASSERT_TRUE(waitFor([&] { return h.window->imageView()->imageWidget()->hasImage(); }));
    EXPECT_TRUE(h.window->imageView()->isSized());
    h.window->propertyBrowserController()->OnIntFeatureChanged("OffsetX", 8);
    EXPECT_TRUE(h.window->imageView()->isSized());
    h.window->propertyBrowserController()->OnIntFeatureChanged("Width", 8);
    EXPECT_FALSE(h.window->imageView()->isSized());
}

TEST(MainWindow, MinimiseHidesTheWindowsAndRestoreShowsThemLater) {
    Harness h;
    h.connectCamera();
    h.window->onShowHistogram();
    EXPECT_EQ(h.histogramCalls, (std::vector<std::string>{"init"}));
    // Hiding happens within this call, while restoring only shows the windows after events have
    // run. That is why the check right after the restore still finds "hide" as the last call.
    h.window->setWindowState(Qt::WindowMinimized);
    EXPECT_TRUE(h.window->dialogsHidden());
    EXPECT_EQ(h.histogramCalls.back(), "hide");
    h.window->setWindowState(Qt::WindowMaximized);
    EXPECT_EQ(h.histogramCalls.back(), "hide"); // not yet
    ASSERT_TRUE(waitFor([&] { return h.histogramCalls.back() == "show"; }));
    EXPECT_FALSE(h.window->dialogsHidden());
}

TEST(MainWindow, HiddenWindowsLetImagesPassUnpainted) {
    Harness h;
    h.connectCamera();
    // Minimised before the grab starts, so not even the first image can be painted. The device
    // must still hand out all three, which shows that the stream keeps flowing.
    h.window->setWindowState(Qt::WindowMinimized);
    h.imagesLeft = 3;
    h.startGrab();
    ASSERT_TRUE(waitFor([&] { return h.device.imagesTaken >= 3; }));
    EXPECT_FALSE(h.window->imageView()->imageWidget()->hasImage());
}

TEST(MainWindow, ConnectionLostWhileGrabbing) {
    Harness h;
    h.connectCamera();
    h.window->onShowHistogram();
    h.imagesLeft = 1000;
    h.startGrab();
    // Enters where a device would report the loss: the receiver passes it to the connector, whose
    // signal reaches the window.
    h.receiver.OnConnectionLostEvent();
    ASSERT_TRUE(waitFor([&] { return !h.prompts.boxes.empty(); }));
    EXPECT_EQ(h.prompts.boxes.back(), "Error|Heartbeat timeout error. Camera connection lost!");
    EXPECT_EQ(h.window->state(), Disconnected);
    EXPECT_FALSE(h.window->isRendering());
    EXPECT_EQ(h.histogramCalls.back(), "close");
    EXPECT_EQ(h.device.count("disconnect"), 0); // the device is not told
    EXPECT_FALSE(h.window->imageView()->imageWidget()->hasImage());
}

// Ctrl+X is also the keys for Cut: File > Exit asks before it ends anything, and No leaves the
// camera grabbing (closing the window ends the program without a question, as before).
TEST(MainWindow, TheExitCommandAsksFirst) {
    Harness h;
    h.connectCamera();
    h.imagesLeft = 1000;
    h.startGrab();
    EXPECT_EQ(h.window->exitAction()->shortcut(), QKeySequence("Ctrl+X"));
    h.window->exitAction()->trigger();
    // Asserted because back() on an empty list is undefined.
    ASSERT_FALSE(h.prompts.boxes.empty());
    EXPECT_EQ(h.prompts.boxes.back(), "VZViewer|Exit VZViewer?");
    EXPECT_TRUE(h.exits.empty());
    EXPECT_EQ(h.window->state(), Grabbing);
    EXPECT_EQ(h.device.count("stopGrab"), 0);
    // The answer was No until here. With Yes the same command goes through to the exit hook, and
    // the camera is disconnected once.
    h.prompts.questionAnswer = true;
    h.window->exitAction()->trigger();
    EXPECT_EQ(h.exits, std::vector<int>{0});
    EXPECT_EQ(h.device.count("disconnect"), 1);
}

TEST(MainWindow, ExitWhileGrabbingStopsDisconnectsAndEnds) {
    Harness h;
    h.connectCamera();
    h.imagesLeft = 1000;
    h.startGrab();
    h.window->close();
    EXPECT_EQ(h.exits, std::vector<int>{0});
    // Closing the window must follow the same order as a disconnect: first the grab, then the
    // connection, each once.
    std::vector<std::string> order;
    for (const auto& c : h.device.calls)
        if (c == "stopGrab" || c == "disconnect")
            order.push_back(c);
    EXPECT_EQ(order, (std::vector<std::string>{"stopGrab", "disconnect"}));
    EXPECT_TRUE(QFileInfo::exists(h.window->settings().filePath));
    h.window->exitApplication(); // once only
    EXPECT_EQ(h.exits.size(), 1u);
}

// A damaged settings file: the message pane names the file and the line, the window opens on the
// defaults, and the quit leaves the file for the user to look at.
TEST(MainWindow, ADamagedSettingsFileIsShownAndKeptOverTheQuit) {
    // The window exists but has not read its settings yet, so the damaged file can be written
    // first and is then found by initWithDevice.
    Harness h(false);
    const QByteArray damaged = "[General]\nFPS=fast\nHeight_Vi";
    const QString path = h.dir.filePath("VZViewer.ini");
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(damaged);
    }
    h.window->initWithDevice(&h.device);
    EXPECT_TRUE(h.pane().contains("The settings could not be read whole"))
        << h.pane().toStdString();
    EXPECT_TRUE(h.pane().contains(path + " line 2: FPS \"fast\" is not a whole number"))
        << h.pane().toStdString();
    EXPECT_TRUE(h.pane().contains(path + " line 3: expected [group] or key=value"))
        << h.pane().toStdString();
    EXPECT_EQ(h.window->settings().FPS, 25);
    EXPECT_EQ(h.window->splitter()->sizes().value(2), 70);
    h.window->close();
    EXPECT_EQ(h.exits, std::vector<int>{0});
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // Compared byte for byte: a quit that saved the defaults would replace the damaged text.
    EXPECT_EQ(f.readAll(), damaged);
}

TEST(MainWindow, PreferenceAndAboutDialogsRunModally) {
    Harness h;
    std::vector<std::string> kinds;
    // The real type of the dialog tells which command opened it. Returning Rejected ends each run
    // at once, and opening the about dialog twice shows that it can be run again after being
    // closed.
    h.prompts.onRun = [&](QDialog& d) {
        if (dynamic_cast<ImagePreferencesDialog*>(&d))
            kinds.push_back("image");
        else if (dynamic_cast<AboutDialog*>(&d))
            kinds.push_back("about");
        return int(QDialog::Rejected);
    };
    h.window->saveImagePreferences();
    h.window->about();
    h.window->about();
    EXPECT_EQ(kinds, (std::vector<std::string>{"image", "about", "about"}));
}

} // namespace

// Nothing reads this pointer; it is the initialiser that matters. It runs before main, so the
// QApplication that widgets require is arranged before a test creates a window.
[[maybe_unused]] const ::testing::Environment* const kQt =
    viewer_test::use_qt_application<QApplication>();
