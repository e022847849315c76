// The main dialog without a device: what its rules enable and check in each state, start-up with
// and without preferences, its size limits and keys, the class and role questions, the recent
// list and the preference commands.
#include "tavrin_app/profile.h"
#include "tavrin_app/recent_projects.h"
#include "tavrin_app/tavrin_dlg.h"
#include "tavrin_app/tavrin_rules.h"

#include "platform/small_file_system.h"
#include "tavrin/player.h"
#include "tavrin/task.h"
#include "tavrin_dlg_fixture.h"
#include "test_data.h"
#include "vazi/display_wnd.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QtTest/QTest>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>

#include <sys/mount.h>

using namespace tavrin;
using tavrin_test::DialogTest;

namespace {

// A default-constructed state stands for the idle program: the tables expect Connect and Open to
// be available on it and Disconnect and Save to be grey. A change to the defaults in UiState
// therefore shifts the meaning of every row built on it.
UiState Unconnected() {
    return UiState{};
}
// Sets both the device and the stream flag, since some rules look at the stream alone. All four
// acquisition flags are on so that a case can clear one and pin the effect on that one.
UiState Connected() {
    UiState s;
    s.connected = s.streamOpen = true;
    s.acquisition[0] = s.acquisition[1] = s.acquisition[2] = s.acquisition[3] = true;
    return s;
}
// Adds streaming to a full connection. A state derived from this one, such as a lost link, has
// everything else in order, so a grey entry there is due to the field the case changed.
UiState Streaming() {
    UiState s = Connected();
    s.streaming = true;
    return s;
}

// Runs the rule functions directly on plain states, with no dialog. Each row names a state, a
// flag, a control and the expected answer; the text in front is printed when the row fails.
TEST(TavrinRules, Controls) {
    UiState grabber = Connected();
    grabber.frameGrabber = true;
    // An open stream without a device counts as a connection for the two connection buttons:
    // Connect is grey and Disconnect works although connected is still false. The device-side
    // Communication button stays grey while the Stream button is available.
    UiState stream_only;
    stream_only.streamOpen = true;
    UiState kroval = Connected();
    kroval.hasKroval = true;
    // Keeps hasKroval but clears the flag the Mode control depends on. Together with the plain
    // connected state, which has the flag but not hasKroval, this shows that the box needs both.
    UiState no_mode = kroval;
    no_mode.acquisition[2] = false;
    // Leaves only acquisition[0] set, so Play is enabled while Stop, Mode and Source are grey. A
    // rule that read the wrong index, or treated the flags as one, would fail on one of those four
    // rows.
    UiState play_only = Connected();
    play_only.acquisition[1] = play_only.acquisition[2] = play_only.acquisition[3] = false;
    const struct {
        const char* what;
        UiState state;
        bool flag;
        int id;
        bool enabled;
    } cases[] = {
        {"unconnected connect", Unconnected(), true, IDC_CONNECT, true},
        {"unconnected disconnect", Unconnected(), true, IDC_DISCONNECT, false},
        {"connected connect", Connected(), true, IDC_CONNECT, false},
        {"stream only connect", stream_only, true, IDC_CONNECT, false},
        {"stream only disconnect", stream_only, true, IDC_DISCONNECT, true},
        {"stream only communication", stream_only, true, IDC_COMMUNICATION, false},
        {"stream only image stream", stream_only, true, IDC_STREAM, true},
        {"connected device", Connected(), true, IDC_DEVICE, true},
        {"connected device, flag off", Connected(), false, IDC_DEVICE, false},
        {"camera link without grabber", Connected(), true, IDC_CAMERA_LINK, false},
        {"camera link on grabber", grabber, true, IDC_CAMERA_LINK, true},
        {"camera link on grabber, flag off", grabber, false, IDC_CAMERA_LINK, false},
        {"play", play_only, true, IDC_PLAY, true},
        {"stop without its state", play_only, true, IDC_STOP, false},
        {"mode without its state", play_only, true, IDC_MODE, false},
        {"source without its state", play_only, true, IDC_SOURCE, false},
        {"play, flag off", Connected(), false, IDC_PLAY, false},
        {"kroval with mode", kroval, true, IDC_KROVAL, true},
        {"kroval without mode", no_mode, true, IDC_KROVAL, false},
        {"kroval absent", Connected(), true, IDC_KROVAL, false},
        {"tessoval absent", kroval, true, IDC_TESSOVAL, false},
    };
    for (const auto& c : cases) {
        // The control id chooses the rule function: two ids go to the connection rule, four to the
        // parameter buttons and the rest to the acquisition controls. The connection rule takes no
        // flag, so the true in its rows has no effect. A new row for another parameter button must
        // be added to the second condition, or it falls through to the acquisition rule.
        const bool got = (c.id == IDC_CONNECT || c.id == IDC_DISCONNECT)
                             ? ConnectionEnabled(c.id, c.state)
                         : (c.id == IDC_COMMUNICATION || c.id == IDC_DEVICE || c.id == IDC_STREAM ||
                            c.id == IDC_CAMERA_LINK)
                             ? ParameterButtonEnabled(c.id, c.state, c.flag)
                             : AcquisitionControlEnabled(c.id, c.state, c.flag);
        EXPECT_EQ(got, c.enabled) << c.what;
    }
}

TEST(TavrinRules, Menus) {
    UiState lost = Streaming();
    lost.linkLost = true;
    UiState locked = Connected();
    locked.acquisitionLocked = true;
    // Not connected, yet Open is expected to be grey: an open communication window is enough to
    // block it, through the accelerator as well as the menu.
    UiState browsing = Unconnected();
    browsing.communicationOpen = true;
    UiState video = Streaming();
    video.videoFormat = true;
    UiState receiver;
    receiver.role = kRoleData;
    UiState controller;
    controller.role = kRoleCtrl;
    // The mode and the rate pick the checked entry in each group: with deinterlacing 2 the weave
    // entry is marked and Off is not, and with 30 the entry for 30 is marked and the one for 60 is
    // not.
    UiState weave = Streaming();
    weave.deinterlacing = 2;
    weave.targetFps = 30;
    UiState serial = Connected();
    serial.serialSupported = true;
    serial.serialTerminalOpen = true;
    UiState bridge = Connected();
    bridge.cameraBridgeManager = bridge.cameraBridgeOpen = true;
    UiState files = Connected();
    files.fileAccess = true;
    // The same values serve both columns: for the check mark, On means checked and Grey means
    // unchecked. Keep in the checked column means that the rule must have no check function at
    // all, so the entry's mark is left alone.
    enum { Grey = 0, On = 1, Keep = 2 };
    // Enabled and checked are judged separately. "deinterlacing not streaming" is grey and still
    // checked, because the default mode is Off and the mark shows it whether or not it can be
    // changed. The row for ID_RECENT_FIRST + 3 uses an id inside the range of recent entries, so
    // the lookup has to cover the whole range and not just its ends.
    const struct {
        const char* what;
        UiState state;
        int command;
        int enabled, checked;
    } cases[] = {
        {"open", Unconnected(), ID_FILE_OPEN, On, Keep},
        {"open, accelerator", browsing, ID_ACCEL_OPEN, Grey, Keep},
        {"open while locked", locked, ID_FILE_OPEN, Grey, Keep},
        {"recent while lost", lost, ID_RECENT_FIRST + 3, Grey, Keep},
        {"recent", Unconnected(), ID_RECENT_LAST, On, Keep},
        {"save unconnected", Unconnected(), ID_FILE_SAVE, Grey, Keep},
        {"save connected", Connected(), ID_ACCEL_SAVE, On, Keep},
        {"save while lost", lost, ID_FILE_SAVE, Grey, Keep},
        {"save as while locked", locked, ID_FILE_SAVE_AS, Grey, Keep},
        {"gev defaults", Unconnected(), ID_DEFAULT_GEV, On, Keep},
        {"gev defaults, role controller", controller, ID_DEFAULT_GEV, On, Keep},
        {"u3v defaults, role receiver", receiver, ID_DEFAULT_U3V, Grey, Keep},
        {"gev defaults connected", Connected(), ID_DEFAULT_GEV, Grey, Keep},
        {"event monitor", Unconnected(), ID_EVENT_MONITOR, On, Grey},
        {"serial terminal", serial, ID_SERIAL_COMMUNICATION, On, On},
        {"serial terminal unsupported", Connected(), ID_SERIAL_COMMUNICATION, Grey, Grey},
        {"camera bridge", bridge, ID_CAMERA_BRIDGE, On, On},
        {"camera bridge without manager", Connected(), ID_CAMERA_BRIDGE, Grey, Grey},
        {"filtering unconnected", Unconnected(), ID_IMAGE_FILTERING, Grey, Grey},
        {"deinterlacing weave full", weave, ID_DEINTERLACING_WEAVE_FULL, On, On},
        {"deinterlacing off", weave, ID_DEINTERLACING_OFF, On, Grey},
        {"deinterlacing not streaming", Connected(), ID_DEINTERLACING_OFF, Grey, On},
        {"display 30", weave, ID_DISPLAY_30, On, On},
        {"display 60", weave, ID_DISPLAY_60, On, Grey},
        {"reset statistics", Connected(), ID_RESET_STATISTICS, Grey, Keep},
        {"save current image", Streaming(), ID_SAVE_CURRENT_IMAGE, On, Keep},
        {"save current image, video", video, ID_SAVE_CURRENT_IMAGE, Grey, Keep},
        {"save images, video", video, ID_SAVE_IMAGES, On, Keep},
        {"save preferences while lost", lost, ID_SAVE_PREFERENCES, Grey, Keep},
        {"restore defaults", Unconnected(), ID_RESTORE_DEFAULTS, On, Keep},
        {"file transfer", files, ID_FILE_TRANSFER, On, Keep},
        {"file transfer unsupported", Connected(), ID_FILE_TRANSFER, Grey, Keep},
        {"xml", Connected(), ID_SAVE_XML, On, Keep},
        {"xml while lost", lost, ID_SAVE_XML, Grey, Keep},
        {"html unconnected", Unconnected(), ID_SAVE_HTML, Grey, Keep},
    };
    for (const auto& c : cases) {
        // The lookup gives null for a command without a rule, so this has to stop the test before
        // the pointer is used. The loop further down relies on the same null for commands that no
        // state changes.
        const MenuRule* rule = FindMenuRule(c.command);
        ASSERT_NE(rule, nullptr) << c.what;
        if (c.enabled != Keep) {
            ASSERT_NE(rule->enabled, nullptr) << c.what;
            EXPECT_EQ(rule->enabled(c.state), c.enabled == On) << c.what;
        }
        if (c.checked == Keep)
            EXPECT_EQ(rule->checked, nullptr) << c.what;
        else
            EXPECT_EQ(rule->checked(c.state), c.checked == On) << c.what;
    }
    // These commands have no rule, so updating the menus has nothing to apply to them whatever the
    // state. Giving one of them a rule means moving it into the table above.
    for (int command :
         {ID_FILE_EXIT, ID_TOOLS_SETUP, ID_BUFFER_OPTIONS, ID_ABOUT, ID_REGISTER_INTERFACE})
        EXPECT_EQ(FindMenuRule(command), nullptr) << command;
}

// A first start writes the defaults file but not the preferences file; the latter appears only
// once preferences are saved. No window or message may come up on the way.
TEST_F(DialogTest, StartsWithDefaultsAndWritesThem) {
    TavrinDlg& dlg = Open();
    EXPECT_TRUE(std::filesystem::exists(DataPath("TavrinDefaults.pvcfg")));
    EXPECT_FALSE(std::filesystem::exists(DataPath("Tavrin.pvcfg")));
    const std::string defaults = tavrin_test::read_file(DataPath("TavrinDefaults.pvcfg"));
    // Carried from one search to the next, so each entry must come after the one before it and not
    // merely exist. Once an entry is missing, the position is npos and all the later searches fail
    // too; the first failure is the one to look at.
    std::size_t at = 0;
    for (const char* entry :
         {"tavrinconfig", "communicationbrowser", "devicebrowser", "streambrowser",
          "defaultcommu3vbrowser", "defaultcommgevbrowser", "gevcommunication", "u3vcommunication",
          "setupversion", "displayoptions"}) {
        at = defaults.find(std::string("name=\"") + entry + "\"", at);
        EXPECT_NE(at, std::string::npos) << entry << " in order";
    }
    // With nothing connected, no device may be recorded in the defaults.
    EXPECT_EQ(defaults.find("<device"), std::string::npos);
    EXPECT_EQ(dlg.windowTitle(), "VZ Tavrin 2.50");
    EXPECT_TRUE(dlg.GetDlgItem(IDC_CONNECT)->isEnabled());
    EXPECT_FALSE(dlg.GetDlgItem(IDC_DISCONNECT)->isEnabled());
    EXPECT_FALSE(dlg.GetDlgItem(IDC_PLAY)->isEnabled());
    EXPECT_FALSE(dlg.GetDlgItem(IDC_CAMERA_LINK)->isVisible());
    // The codec boxes each in a row of their own, below the buttons, inside their group.
    const QRect group = dlg.GetDlgItem(1041)->geometry();
    const QRect kroval = dlg.GetDlgItem(IDC_KROVAL)->geometry();
    const QRect tessoval = dlg.GetDlgItem(IDC_TESSOVAL)->geometry();
    EXPECT_GT(kroval.top(), dlg.GetDlgItem(IDC_STREAM)->geometry().bottom());
    EXPECT_GT(tessoval.top(), kroval.bottom());
    EXPECT_TRUE(group.contains(tessoval));
    // An empty "Open Recent" already exists, after "&Open...".
    ASSERT_NE(dlg.RecentMenu(), nullptr);
    EXPECT_TRUE(dlg.RecentMenu()->actions().isEmpty());
    QMenu* file = dlg.menuBar()->actions().at(0)->menu();
    EXPECT_EQ(file->actions().at(1)->menu(), dlg.RecentMenu());
    EXPECT_EQ(file->actions().at(1)->text(), "Open Recent");
    EXPECT_TRUE(modals_.empty());
}

// Follows one value through the files: 30 is saved, the next start comes up with 30, restoring
// gives 60, and the start after that has 60 as well. The last step matters because the saved
// preferences held 30: if restoring changed only the running player, 30 would come back.
TEST_F(DialogTest, PreferencesOpenedAtStartAndRestoredToDefaults) {
    {
        TavrinDlg& dlg = Open();
        dlg.player().GetDisplayThread().SetTargetFPS(30);
        dlg.OnCommand(ID_SAVE_PREFERENCES);
        ASSERT_TRUE(std::filesystem::exists(DataPath("Tavrin.pvcfg")));
        // Destroys the dialog so that the next Open is a real restart reading from disk. The
        // reference above dangles from here on, which is why it lives in a scope of its own.
        dlg_.reset();
    }
    TavrinDlg& dlg = Open();
    EXPECT_EQ(dlg.player().GetDisplayThread().GetTargetFPS(), 30u);
    // The defaults file was rewritten at this start, before the preferences were opened.
    dlg.OnCommand(ID_RESTORE_DEFAULTS);
    EXPECT_EQ(dlg.player().GetDisplayThread().GetTargetFPS(), 60u);
    dlg_.reset();
    TavrinDlg& again = Open();
    EXPECT_EQ(again.player().GetDisplayThread().GetTargetFPS(), 60u);
    EXPECT_TRUE(prompts_.messages.empty());
}

TEST_F(DialogTest, FailedPreferenceWriteIsShownAndKeepsTheChangeMarks) {
    TavrinDlg& dlg = Open();
    dlg.player().GetDisplayThread().SetTargetFPS(30);
    // Checked before the write as well as after it: without a pending change at this point, the
    // final check could not tell marks that were kept from marks that were never set.
    ASSERT_TRUE(dlg.player().HasChanged());
    // A folder in the file's place cannot be written over.
    std::filesystem::create_directories(DataPath("Tavrin.pvcfg"));
    dlg.OnCommand(ID_SAVE_PREFERENCES);
    ASSERT_EQ(prompts_.messages.size(), 1u);
    EXPECT_TRUE(
        prompts_.messages[0].text.contains(QString::fromStdString(DataPath("Tavrin.pvcfg"))));
    EXPECT_EQ(prompts_.messages[0].title, "VZ Tavrin 2.50");
    EXPECT_TRUE(dlg.player().HasChanged());
}

TEST_F(DialogTest, SizeLimitsAndKeys) {
    TavrinDlg& dlg = Open();
    // At least 800 x 547, and room for every control whatever the font's dialog units come to.
    EXPECT_GE(dlg.minimumWidth(), 800);
    EXPECT_GE(dlg.minimumHeight(), 547);
    // Smaller than the minimum in both directions, so Qt has to clamp it and the dialog ends up at
    // exactly its minimum size.
    dlg.resize(300, 200);
    // Lets the event loop turn, so that the layout is done before geometry is read; the same wait
    // follows the second resize.
    QTest::qWait(1);
    EXPECT_EQ(dlg.size(), dlg.minimumSize());
    for (int id : {int(IDC_KROVAL), int(IDC_TESSOVAL), 1041, 1043, int(IDC_STATUS)})
        EXPECT_TRUE(dlg.Client()->rect().contains(dlg.GetDlgItem(id)->geometry())) << id;

    // The display area and the status box follow the window.
    QWidget* status = dlg.GetDlgItem(IDC_STATUS);
    const QRect display_before = dlg.displayWindow().geometry();
    const QRect status_before = status->geometry();
    // The window grows by 100 across and 40 down. The display area takes up both; the status box
    // becomes 100 wider and moves down by 40 but keeps its height, so the extra height all goes to
    // the picture.
    dlg.resize(dlg.width() + 100, dlg.height() + 40);
    QTest::qWait(1);
    EXPECT_EQ(dlg.displayWindow().width(), display_before.width() + 100);
    EXPECT_EQ(dlg.displayWindow().height(), display_before.height() + 40);
    EXPECT_EQ(status->y(), status_before.y() + 40);
    EXPECT_EQ(status->height(), status_before.height());
    EXPECT_EQ(status->width(), status_before.width() + 100);

    // By default a QDialog closes on Escape, and Return presses its default button. Here neither
    // key may end the program; the Exit command does, and it finishes with Accepted, whereas
    // closing through reject would give Rejected.
    QTest::keyClick(&dlg, Qt::Key_Escape);
    QTest::keyClick(&dlg, Qt::Key_Return);
    EXPECT_TRUE(dlg.isVisible());
    dlg.OnCommand(ID_FILE_EXIT);
    EXPECT_FALSE(dlg.isVisible());
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
}

TEST_F(DialogTest, ReceiverRoleGreysTheDefaultParameterEntries) {
    TavrinDlg& dlg = Open();
    // Shows the entry enabled under the starting role first, so that it is the role change that
    // greys it later.
    dlg.UpdateMenus();
    EXPECT_TRUE(dlg.Action(ID_DEFAULT_GEV)->isEnabled());
    dlg.player().GetSetup().SetRole(kRoleData);
    // The rules run when a menu opens.
    emit dlg.menuBar()->actions().at(1)->menu()->aboutToShow();
    EXPECT_FALSE(dlg.Action(ID_DEFAULT_GEV)->isEnabled());
    EXPECT_FALSE(dlg.Action(ID_DEFAULT_U3V)->isEnabled());
    // Save is grey for want of a connection, as in the "save unconnected" row of the rule table,
    // and not because of the role. Open stays available to a receiver.
    EXPECT_FALSE(dlg.Action(ID_FILE_SAVE)->isEnabled());
    EXPECT_TRUE(dlg.Action(ID_FILE_OPEN)->isEnabled());
}

// The commands act on the display thread at once, even when nothing is streaming, while the menu
// marks follow from the rules when the menus are updated. Blending is mode 3. The chunk data
// command is a toggle, so a second call turns it off again.
TEST_F(DialogTest, DisplayCommandsSetTheDisplayThread) {
    TavrinDlg& dlg = Open();
    DisplayThread& display = dlg.player().GetDisplayThread();
    dlg.OnCommand(ID_DISPLAY_30);
    dlg.OnCommand(ID_DEINTERLACING_BLENDING);
    dlg.OnCommand(ID_DISPLAY_CHUNK_DATA);
    EXPECT_EQ(display.GetTargetFPS(), 30u);
    EXPECT_EQ(display.GetDeinterlacing(), 3u);
    EXPECT_TRUE(display.GetDisplayChunkDataEnabled());
    dlg.UpdateMenus();
    EXPECT_TRUE(dlg.Action(ID_DISPLAY_30)->isChecked());
    EXPECT_FALSE(dlg.Action(ID_DISPLAY_60)->isChecked());
    EXPECT_TRUE(dlg.Action(ID_DEINTERLACING_BLENDING)->isChecked());
    // Checked but grey: the rate in force is shown although it cannot be picked from the menu now.
    EXPECT_FALSE(dlg.Action(ID_DISPLAY_30)->isEnabled()); // not streaming
    dlg.OnCommand(ID_DISPLAY_CHUNK_DATA);
    EXPECT_FALSE(display.GetDisplayChunkDataEnabled());
}

// A receiver, transceiver or peripheral when the role would receive data: the questions, and
// "No" leaves all as it was.
TEST_F(DialogTest, ClassAndRoleQuestions) {
    const struct {
        PvDeviceClass device_class;
        std::int32_t role;
        const char* question;
    } cases[] = {
        {PvDeviceClassReceiver, kRoleCtrlData,
         "You have chosen to connect to a receiver however VZ Tavrin 2.50 is currently set up to "
         "connect as a controller and data receiver. \r\n\r\nRe-attempt connection as a "
         "controller?"},
        {PvDeviceClassPeripheral, kRoleData,
         "You have chosen to connect to a peripheral however VZ Tavrin 2.50 is currently set up "
         "to connect as a data receiver. \r\n\r\nRe-attempt connection as a controller?"},
        {PvDeviceClassTransceiver, kRoleCtrlData,
         "You have chosen to connect to a transceiver. VZ Tavrin 2.50 does not fully\r\nsupport "
         "transceivers in this version. Re-attempt connection as a \r\ncontroller?"},
    };
    // One dialog serves all the cases, so the role, the port and the recorded questions are set
    // afresh in each round; otherwise a question left from the round before would upset the count.
    TavrinDlg& dlg = Open();
    for (const auto& c : cases) {
        vazi::detail::DeviceInfoData data;
        data.deviceClass = c.device_class;
        data.ipText = "127.0.0.1";
        PvDeviceInfoGEV info(data);
        tavrin::Setup& setup = dlg.player().GetSetup();
        setup.SetRole(c.role);
        // A port set by hand, so that a refused question which still reset the port would show up
        // below.
        setup.SetUnicastPort(4321);
        prompts_.questions.clear();
        dlg.Connect(&info);
        ASSERT_EQ(prompts_.questions.size(), 1u) << c.question;
        EXPECT_EQ(prompts_.questions[0].text, c.question);
        EXPECT_EQ(prompts_.questions[0].caption, "VZ Tavrin 2.50");
        EXPECT_EQ(setup.GetRole(), c.role);
        EXPECT_EQ(setup.GetUnicastPort(), 4321);
        // No device object exists afterwards, so the refusal ended the attempt before a connection
        // was made. It is not an error either, hence no message.
        EXPECT_EQ(dlg.player().GetDeviceObject(), nullptr);
        EXPECT_TRUE(prompts_.messages.empty());
    }
}

// Marks when a widget was disabled, on the widget's thread.
class DisabledWatch : public QObject {
public:
    explicit DisabledWatch(std::atomic<bool>& disabled) : disabled_(disabled) {}
    bool eventFilter(QObject* watched, QEvent* event) override {
        // Qt sends EnabledChange for both directions, so the widget's present state tells them
        // apart. The cast relies on the filter being installed on widgets only.
        if (event->type() == QEvent::EnabledChange && !static_cast<QWidget*>(watched)->isEnabled())
            disabled_ = true;
        // False lets the event go on to the widget; the filter only observes.
        return false;
    }

private:
    std::atomic<bool>& disabled_;
};

// A task on the progress window's worker sends to the dialog: answered while the dialog's
// thread waits in the progress window, before the send returns.
TEST_F(DialogTest, SendsFromTheWorkerAreAnsweredDuringTheProgressWindow) {
    TavrinDlg& dlg = Open();
    std::atomic<bool> disabled{false};
    class Sending : public Task {
    public:
        Sending(TavrinDlg& d, std::atomic<bool>& off) : Task(nullptr), dlg(d), disabled(off) {}
        void Execute() override {
            // Unconnected, the handler disables "Play".
            dlg.SendNotification(WM_DEVICE_STATE, 0, 0);
            // Read straight after the send returns. It is true only if the dialog's thread ran the
            // handler while this thread was waiting; a send that merely queued the message could
            // come back with the flag still false.
            handled_in_time = disabled.load();
            dlg.DeliverNotification(WM_UPDATE_STATUS, 0, 0);
        }
        TavrinDlg& dlg;
        std::atomic<bool>& disabled;
        bool handled_in_time = false;
    } task(dlg, disabled);
    QWidget* play = dlg.GetDlgItem(IDC_PLAY);
    // Play starts out disabled without a connection. Disabling it again would raise no
    // EnabledChange and the filter would see nothing, so it is enabled first, before the filter is
    // installed.
    play->setEnabled(true);
    DisabledWatch watch(disabled);
    play->installEventFilter(&watch);
    std::unique_ptr<IProgress> progress(dlg.CreateProgressDlg());
    // Blocks the dialog's thread until the task is done, so the worker's sends can be answered
    // only from inside the progress window. If that window did not serve them, both threads would
    // wait for each other.
    EXPECT_EQ(progress->RunTask(task), 1);
    EXPECT_TRUE(task.handled_in_time);
    EXPECT_FALSE(play->isEnabled());
    play->removeEventFilter(&watch);
}

// Posts and status-timer changes from a worker run on the dialog's thread once its loop turns,
// and a post that finds the dialog gone is dropped.
TEST_F(DialogTest, PostsAndTimerChangesFromAWorkerRunOnTheDialogsThread) {
    TavrinDlg& dlg = Open();
    QWidget* play = dlg.GetDlgItem(IDC_PLAY);
    play->setEnabled(true);
    // The dialog's thread serves while the worker still hands over, as it does in the player.
    std::atomic<bool> handedOver{false};
    std::thread worker([&] {
        for (int i = 0; i < 50; ++i) {
            dlg.StartStatusTimer();
            // Unconnected, the handler disables "Play".
            dlg.PostNotification(WM_DEVICE_STATE, 0, 0);
        }
        // Set after the last hand-over, so the loop below may see it while posts are still queued.
        handedOver = true;
    });
    while (!handedOver)
        QCoreApplication::sendPostedEvents();
    worker.join();
    // Handles what the worker queued between the loop's last pass and its end. Without this the
    // last of the 50 rounds might not have run when the results are checked.
    QCoreApplication::sendPostedEvents();
    EXPECT_FALSE(play->isEnabled());
    EXPECT_TRUE(dlg.IsStatusTimerRunning());

    // The thread is joined before the queue is served, so the stop request crosses over from a
    // thread that has already ended.
    std::thread([&] { dlg.StopStatusTimer(); }).join();
    QCoreApplication::sendPostedEvents();
    EXPECT_FALSE(dlg.IsStatusTimerRunning());

    // The post is queued, the dialog is destroyed, and only then is the queue served. The order is
    // the point: the handler must not run on a dialog that no longer exists.
    std::thread([&] { dlg.PostNotification(WM_DEVICE_STATE, 0, 0); }).join();
    dlg_.reset();
    QCoreApplication::sendPostedEvents();
}

TEST_F(DialogTest, RecentProjects) {
    TavrinDlg& dlg = Open();
    // Queues the answer for the file prompt before the command, since the command asks for the
    // name while it runs.
    auto save_as = [&](const std::string& name) {
        prompts_.save_answers.push_back(QString::fromStdString(home_ / name));
        dlg.OnCommand(ID_FILE_SAVE_AS);
    };
    save_as("a.pvcfg");
    EXPECT_EQ(dlg.windowTitle(), "a.pvcfg - VZ Tavrin 2.50");
    EXPECT_TRUE(prompts_.asked.back().startsWith("save Save vAZI SDK Project"));
    dlg.OnCommand(ID_FILE_SAVE); // the same project again
    // Saving under the same name twice leaves one entry, so a path already in the list is not
    // added again.
    ASSERT_EQ(dlg.RecentFiles().size(), 1);
    EXPECT_EQ(dlg.RecentFiles()[0], QString::fromStdString(home_ / "a.pvcfg"));
    EXPECT_EQ(dlg.RecentMenu()->actions().size(), 1);

    // With a.pvcfg this makes eleven projects for a list of ten. The newest goes to the front and
    // the oldest drops out: p10 is at index 0, p1 at index 9, and a.pvcfg is gone from both the
    // list and the menu.
    for (int i = 1; i <= 10; ++i)
        save_as("p" + std::to_string(i) + ".pvcfg");
    ASSERT_EQ(dlg.RecentFiles().size(), 10);
    EXPECT_EQ(dlg.RecentFiles()[0], QString::fromStdString(home_ / "p10.pvcfg"));
    EXPECT_FALSE(dlg.RecentFiles().contains(QString::fromStdString(home_ / "a.pvcfg")));
    const QList<QAction*> entries = dlg.RecentMenu()->actions();
    ASSERT_EQ(entries.size(), 10);
    EXPECT_EQ(entries[0]->text(), "1 - " + QString::fromStdString(home_ / "p10.pvcfg"));
    for (QAction* a : entries)
        EXPECT_FALSE(a->text().contains("a.pvcfg"));
    // Read through a separate Profile while the dialog is still open, so the list is written as it
    // changes and not just on closing. The keys count from 0 while the menu texts count from 1:
    // MRU/9 is the tenth entry.
    EXPECT_EQ(tavrin::Profile(tavrin::ProfilePath().toStdString()).Value("MRU/9"),
              QString::fromStdString(home_ / "p1.pvcfg"));

    // A recent entry opens its project.
    dlg.player().GetDisplayThread().SetTargetFPS(30);
    // Index 9 is p1, saved while the rate was still 60. The rate was set to 30 just before, so
    // getting 60 back shows that the project was really loaded and not just made the current one.
    dlg.RecentMenu()->actions().at(9)->trigger();
    EXPECT_EQ(dlg.CurrentProject(), QString::fromStdString(home_ / "p1.pvcfg"));
    EXPECT_EQ(dlg.player().GetDisplayThread().GetTargetFPS(), 60u);
    EXPECT_TRUE(prompts_.messages.empty());

    // The list survives the program.
    dlg_.reset();
    TavrinDlg& again = Open();
    EXPECT_EQ(again.RecentFiles().size(), 10);
    EXPECT_EQ(again.RecentMenu()->actions().size(), 10);
}

// Opening a file that does not exist gives one message, titled "Error" and not with the program's
// name as for a failed preference write. The path does not enter the recent list.
TEST_F(DialogTest, UnreadableProjectShowsItsError) {
    TavrinDlg& dlg = Open();
    prompts_.open_answers.push_back(QString::fromStdString(home_ / "missing.pvcfg"));
    dlg.OnCommand(ID_ACCEL_OPEN);
    EXPECT_TRUE(prompts_.asked.back().startsWith("open Open vAZI SDK Project"));
    ASSERT_EQ(prompts_.messages.size(), 1u);
    EXPECT_EQ(prompts_.messages[0].title, "Error");
    EXPECT_TRUE(dlg.RecentFiles().isEmpty());
}

// A settings file that cannot be used is told at the start, with the file, the line and the
// reason; the player starts on its defaults and the file stays as it is while nothing changes.
TEST_F(DialogTest, ADamagedProfileIsToldAndKeptAtTheStart) {
    const std::filesystem::path folder = home_.path / "config" / "vz";
    std::filesystem::create_directories(folder);
    const std::filesystem::path file = folder / "VZ_Tavrin.ini";
    const struct {
        const char* what;
        std::function<void()> make;
        std::string problem;
    } cases[] = {
        {"damaged",
         [&] { std::ofstream(file, std::ios::binary) << "[MRU]\n0=/p/a.pvcfg\n\x01\x02\n"; },
         file.string() + " line 3: not a text file (byte 0x01)"},
        {"folder", [&] { std::filesystem::create_directory(file); },
         file.string() + ": " + std::strerror(EISDIR)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Clears whatever the case before left, be it a file or a folder, since the next case
        // makes something else under the same path.
        std::filesystem::remove_all(file);
        c.make();
        prompts_.messages.clear();
        TavrinDlg& dlg = Open();
        ASSERT_EQ(prompts_.messages.size(), 1u);
        EXPECT_EQ(prompts_.messages[0].icon, MessageIcon::Warning);
        EXPECT_EQ(prompts_.messages[0].title, dlg.GetAppTitle());
        EXPECT_TRUE(prompts_.messages[0].text.contains(QString::fromStdString(c.problem)))
            << prompts_.messages[0].text.toStdString();
        EXPECT_TRUE(dlg.RecentFiles().isEmpty());
        EXPECT_EQ(dlg.windowTitle(), dlg.GetAppTitle());
        dlg_.reset();
    }
    // The folder case ran last, so the folder must still be there after the dialog has closed.
    EXPECT_TRUE(std::filesystem::is_directory(file));
    std::filesystem::remove_all(file);
    // Writes the damaged file again and compares it byte for byte after a start and a close.
    // Replacing it with a fresh list would lose the entry the user could still recover by hand.
    std::ofstream(file, std::ios::binary) << "[MRU]\n0=/p/a.pvcfg\n\x01\x02\n";
    Open();
    dlg_.reset();
    std::ifstream in(file, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}),
              "[MRU]\n0=/p/a.pvcfg\n\x01\x02\n");
}

// A home that cannot be written: the defaults saved at every start cannot go there, and the
// player says why in the system's words, naming the folder it could not make or, where the
// folders are there, the file it could not write. It starts on its defaults all the same. (A
// read-only file system: read-only for root too.)
TEST_F(DialogTest, AReadOnlyHomeIsToldWithTheSystemsReason) {
    const platform::testing::SmallFileSystem small(home_.path, "64k");
    // Mounting needs rights that a test run may not have; without them the test is skipped and
    // gives the reason.
    if (!small.mounted())
        GTEST_SKIP() << small.why_not();
    const std::filesystem::path data = home_.path / "data";
    const std::string read_only = std::strerror(EROFS);
    // The two cases stop at different steps. Without the data folder, making it fails first and
    // the message names the folder; with the folders in place, the write gets as far as its
    // temporary file and the message names the target beside it.
    const struct {
        const char* what;
        bool folders_made;
        std::string reason;
    } cases[] = {
        {"no folders yet", false, "cannot create " + data.string() + ": " + read_only},
        {"folders made", true,
         "cannot create a temporary file beside " + DataPath("TavrinDefaults.pvcfg") + ": " +
             read_only},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The round before left the file system read-only, so it has to become writable again
        // before the folders can be removed or made. It goes back to read-only before the dialog
        // opens.
        ASSERT_EQ(::mount(nullptr, home_.path.c_str(), nullptr, MS_REMOUNT, nullptr), 0)
            << std::strerror(errno);
        std::filesystem::remove_all(data);
        if (c.folders_made)
            std::filesystem::create_directories(data / "Dozive");
        ASSERT_EQ(::mount(nullptr, home_.path.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr), 0)
            << std::strerror(errno);
        prompts_.messages.clear();
        TavrinDlg& dlg = Open();
        ASSERT_EQ(prompts_.messages.size(), 1u);
        EXPECT_EQ(prompts_.messages[0].icon, MessageIcon::Error);
        EXPECT_EQ(prompts_.messages[0].text.toStdString(), "Unable to write the file " +
                                                               DataPath("TavrinDefaults.pvcfg") +
                                                               ".\r\n\r\n" + c.reason);
        // The failed write does not stop the start: the dialog is up and ready to connect.
        EXPECT_TRUE(dlg.GetDlgItem(IDC_CONNECT)->isEnabled());
        dlg_.reset();
    }
    // The loop ends with the file system read-only; this makes the home writable again for
    // whatever follows the test.
    ASSERT_EQ(::mount(nullptr, home_.path.c_str(), nullptr, MS_REMOUNT, nullptr), 0);
}

} // namespace
