// The finder's dialogs under the offscreen platform, on simulated boxes on loopback, with the
// prompts answered by the test.
#include "klxfinder/about_dialog.h"
#include "klxfinder/action_dialog.h"
#include "klxfinder/finder_app.h"
#include "klxfinder/finder_dialog.h"
#include "klxfinder/ip_dialog.h"
#include "klxfinder/update_dialog.h"

#include "boxfinder/box_datagrams.h"
#include "boxfinder/simulated/fake_devices.h"
#include "boxfinder/simulated/fake_update_server.h"
#include "boxfinder/simulated/test_network.h"

#include "fake_program.h"
#include "platform/clock.h"
#include "platform/temp_dir.h"
#include "scripted_prompts.h"

#include <QAbstractButton>
#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <fstream>
#include <functional>

#if defined(__SANITIZE_ADDRESS__)
// Qt 5's offscreen platform never frees its screen and cursor.
extern "C" __attribute__((visibility("default"))) const char* __asan_default_options() {
    // The slower unwinder yields whole stacks even through libraries built without frame pointers.
    // The suppression below matches a function name in the stack, so a stack cut short would not
    // be recognised.
    return "fast_unwind_on_malloc=0";
}
// The leak checker looks this hook up by its exact name, hence the C linkage and default
// visibility. The text holds one suppression per line, and the part after "leak:" is matched
// against the frames of a leak's stack.
extern "C" __attribute__((visibility("default"))) const char* __lsan_default_suppressions() {
    return "leak:QGuiApplicationPrivate::createPlatformIntegration\n";
}
#endif

namespace {

using namespace boxfinder;
using namespace boxfinder::simulated;
using namespace klxfinder;
using test_support::FakeProgram;
using test_support::ScriptedPrompts;

// Owns the one QApplication of the test run. gtest calls SetUp() before the first test and
// TearDown() after the last, so widgets made inside tests have an application for their whole
// life.
class QtEnvironment : public testing::Environment {
public:
    void SetUp() override {
        // A platform already chosen in the environment wins. The variable has to be set before the
        // QApplication is constructed, because the constructor loads the platform plugin.
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        app_ = std::make_unique<QApplication>(argc_, argv_);
    }
    // Ends the application while main() is still running, instead of leaving it to the destruction
    // of static objects.
    void TearDown() override { app_.reset(); }

private:
    // QApplication keeps references to argc and argv, so both have to outlive it. Declared ahead
    // of app_, they are destroyed after it. The name fills its array exactly: 15 characters and
    // the terminating zero.
    int argc_ = 1;
    char name_[16] = "KLXFinder_tests";
    char* argv_[2] = {name_, nullptr};
    std::unique_ptr<QApplication> app_;
};

// Runs during static initialisation, so the environment is registered before gtest starts. gtest
// takes ownership of the object; it must not be deleted here.
[[maybe_unused]] testing::Environment* const kQtEnvironment =
    testing::AddGlobalTestEnvironment(new QtEnvironment);

// Before any thread starts: what the finder broadcasts on its default ports stays in a network
// of this test program's own.
const bool g_own_network = enter_broadcast_network();

const MacAddress kMac{0x00, 0x1B, 0x2C, 0x3D, 0x4E, 0x5F};

// A null pointer counts as not enabled, so an absent control fails an EXPECT_TRUE instead of
// crashing the test. An EXPECT_FALSE holds for an absent control as well.
bool enabled(QWidget* w) {
    return w != nullptr && w->isEnabled();
}
// The slots run before click() returns, including any modal dialog they open. A disabled button
// ignores the click. The ASSERT leaves only this helper: the calling test goes on after the
// failure.
void click(QWidget* w) {
    ASSERT_NE(qobject_cast<QAbstractButton*>(w), nullptr);
    qobject_cast<QAbstractButton*>(w)->click();
}
// Reads a label, a line edit or a plain text edit. Any other control, or null, gives a marker
// text, so that it can't pass for an empty control in a comparison.
QString text_of(QWidget* w) {
    if (auto* l = qobject_cast<QLabel*>(w))
        return l->text();
    if (auto* e = qobject_cast<QLineEdit*>(w))
        return e->text();
    if (auto* p = qobject_cast<QPlainTextEdit*>(w))
        return p->toPlainText();
    return "<no text control>";
}

// Runs `act` on the next modal dialog of type T once it is up (while the caller's exec() runs).
template <typename T>
void on_modal(std::function<void(T*)> act) {
    // Has to be armed before the call that opens the dialog, since that call blocks in exec(). The
    // event loop inside exec() then delivers these timeouts, and the timer polls until a dialog of
    // type T is the active modal one.
    auto* timer = new QTimer;
    QObject::connect(timer, &QTimer::timeout, [timer, act] {
        // The cast fails while another type of dialog is on top. That lets calls nest: a poll for
        // CIpDlg armed from the action dialog's callback keeps ticking until the IP dialog covers
        // the action dialog.
        if (auto* dialog = qobject_cast<T*>(QApplication::activeModalWidget())) {
            // Stopped before `act` runs, because `act` may open an event loop of its own, where
            // another timeout would call it a second time. The deferred deletion waits until
            // control is back in the loop that delivered this timeout, so the stored `act`
            // outlives such inner loops.
            timer->stop();
            timer->deleteLater();
            act(dialog);
        }
    });
    timer->start(5);
}

// Gives each test its own folder, scripted prompts and settings. The order of the members matters:
// settings_ is built from the path of dir_. The dialogs get pointers to prompts_ and settings_, so
// they must not outlive the fixture; as locals of the test body they don't.
class DialogFixture : public testing::Test {
protected:
    platform::testing::TempDir dir_{"klxfinder"};
    ScriptedPrompts prompts_;
    FinderSettings settings_{platform::SettingsStore(dir_.path / "KLXFinder.ini", true)};

    // Points a dialog at the fakes of one test by their ports. The result is a plain value, so a
    // test may still change it before handing it over, as the tests that search on another
    // broadcast address do.
    FinderEnvironment environment(uint16_t box_port, uint16_t snmp_port,
                                  bool with_archive = false) {
        FinderEnvironment env;
        env.prompts = &prompts_;
        env.settings = &settings_;
        // The content is no real archive; the tests only need a file at that path. Without the
        // flag, env.archive keeps its default.
        if (with_archive) {
            std::ofstream(dir_ / "TcpDisplay.jar") << "jar";
            env.archive = dir_.path / "TcpDisplay.jar";
        }
        env.network.broadcast = loopback(1);
        env.network.box_port = box_port;
        env.network.local_port = 0;
        env.network.snmp_port = snmp_port;
        return env;
    }
    // Runs the event loop while it polls, for at most 10 seconds, and returns false on a timeout.
    // Callers assert the result, since the list is not complete before the search is over.
    static bool wait_idle(CKLXFinderDlg& dialog) {
        return QTest::qWaitFor([&] { return dialog.Idle(); }, 10000);
    }
    static QTreeWidget* list(CKLXFinderDlg& dialog) {
        return qobject_cast<QTreeWidget*>(dialog.GetDlgItem(CKLXFinderDlg::kDeviceList));
    }
    // Clears the old selection first, so that exactly one row is selected. The row has to exist:
    // topLevelItem() returns null for an index out of range, and the result is used unchecked.
    static void select_row(CKLXFinderDlg& dialog, int row) {
        list(dialog)->clearSelection();
        list(dialog)->topLevelItem(row)->setSelected(true);
    }
};

class FinderDialogs : public DialogFixture {
protected:
    // Lasts for one test, as gtest makes a new fixture object each time. Being in the derived
    // class, it starts after the members of DialogFixture and ends before them.
    platform::clock::VirtualClockScope clock_{0, std::chrono::milliseconds(100)};
};

TEST_F(FinderDialogs, AnEmptyNetworkLeavesTheListEmpty) {
    FakeBoxNetwork boxes({});
    FakeSnmpAgent agent({});
    CKLXFinderDlg dialog(environment(boxes.port(), agent.port()));
    dialog.show();
    EXPECT_EQ(dialog.windowTitle(), "KLXFinder 0.1.0.0");
    // Read before wait_idle(), while the search is still under way: both buttons are off and the
    // wait cursor is shown. The same controls are read again once the dialog is idle.
    EXPECT_FALSE(enabled(dialog.GetDlgItem(CKLXFinderDlg::kFindDevices)));
    EXPECT_FALSE(enabled(dialog.GetDlgItem(CKLXFinderDlg::kShowProperties)));
    EXPECT_EQ(dialog.cursor().shape(), Qt::WaitCursor);
    ASSERT_TRUE(wait_idle(dialog));
    // Two quiet windows of the box search and one of the server search.
    EXPECT_GE(platform::clock::now_ms(), 750u);
    EXPECT_EQ(list(dialog)->topLevelItemCount(), 0);
    EXPECT_TRUE(enabled(dialog.GetDlgItem(CKLXFinderDlg::kFindDevices)));
    EXPECT_FALSE(enabled(dialog.GetDlgItem(CKLXFinderDlg::kShowProperties)));
    EXPECT_EQ(dialog.cursor().shape(), Qt::ArrowCursor);
    // A search sends two datagrams to the boxes and one to the agent. Other tests build on this
    // count: what an action sends to a box follows at index 2.
    EXPECT_EQ(boxes.received().size(), 2u);
    EXPECT_EQ(agent.received().size(), 1u);

    // The button is disabled, so this click does nothing. The single prompt text expected below
    // comes from the direct call of the handler, which checks the selection itself.
    click(dialog.GetDlgItem(CKLXFinderDlg::kShowProperties));
    dialog.OnShowProperties();
    EXPECT_EQ(prompts_.texts(), std::vector<std::string>{"Select a device first!"});

    // Find Devices from the keyboard: disabling the button for the search moves the focus on to
    // "Exit"; it comes back, so that the next Enter searches again rather than ends the program.
    QWidget* find = dialog.GetDlgItem(CKLXFinderDlg::kFindDevices);
    // Keyboard focus exists only in an active window. Without this, focusWidget() could be null,
    // and the check that the focus has moved away would pass for the wrong reason.
    QApplication::setActiveWindow(&dialog);
    find->setFocus();
    ASSERT_EQ(QApplication::focusWidget(), find);
    click(find);
    EXPECT_NE(QApplication::focusWidget(), find);
    ASSERT_TRUE(wait_idle(dialog));
    EXPECT_EQ(QApplication::focusWidget(), find);
}

// A broadcast that has no route fails every query of the search alike: one message says why, and
// the search ends as a quiet one.
TEST_F(FinderDialogs, AFailedSendIsOneMessageWithTheReason) {
    if (!g_own_network)
        GTEST_SKIP() << "no private network: the unroutable address might be routed here";
    FinderEnvironment env = environment(free_udp_port(), free_udp_port());
    env.network.broadcast = 0x0A0000FF; // 10.0.0.255: no route in the test's own network
    CKLXFinderDlg dialog(env);
    dialog.show();
    ASSERT_TRUE(wait_idle(dialog));
    // The whole list is compared, so a repeat of the message for a later query would fail here
    // too.
    EXPECT_EQ(prompts_.texts(),
              std::vector<std::string>{"Failed sendto(): Network is unreachable\n"});
    EXPECT_EQ(list(dialog)->topLevelItemCount(), 0);
    EXPECT_TRUE(enabled(dialog.GetDlgItem(CKLXFinderDlg::kFindDevices)));
}

// With no answer the window says where the search went and what to check, instead of an empty
// list alone; a search that finds a device takes the words away again.
TEST_F(FinderDialogs, ASearchWithoutAnswersSaysWhereItSearched) {
    if (!g_own_network)
        GTEST_SKIP() << broadcast_network_problem();
    // The port is kept in a variable because a box is started on it further down. Until then
    // nothing answers there, and the first search stays without a result.
    const uint16_t box_port = free_udp_port();
    FinderEnvironment env = environment(box_port, free_udp_port());
    env.network.broadcast = INADDR_BROADCAST; // on every network: the camera network here
    env.network.local_port = free_udp_port();
    CKLXFinderDlg dialog(env);
    dialog.show();
    QWidget* words = dialog.GetDlgItem(CKLXFinderDlg::kNoAnswer);
    ASSERT_NE(words, nullptr);
    EXPECT_FALSE(words->isVisible()) << "said before the search was over";
    ASSERT_TRUE(wait_idle(dialog));
    EXPECT_EQ(list(dialog)->topLevelItemCount(), 0);
    EXPECT_TRUE(words->isVisible());
    EXPECT_EQ(text_of(words).toStdString(),
              "No device answered.\nSearched on: vzcam0 (10.77.0.1/24).\nCheck that the devices "
              "are switched on and connected to one of these networks, and that no firewall on "
              "this PC blocks the UDP ports " +
                  std::to_string(box_port) + ", " + std::to_string(env.network.local_port) +
                  " and " + std::to_string(env.network.snmp_port) + ".");
    EXPECT_EQ(prompts_.texts(), std::vector<std::string>{});
    // In a row of their own below the list, the window grown for them (not the list squeezed).
    QApplication::processEvents();
    // Geometry is read only after processEvents(), so that the layout has taken the newly shown
    // words into account.
    const QRect listBox = list(dialog)->geometry();
    const QRect wordsBox = words->geometry();
    EXPECT_GT(wordsBox.top(), listBox.bottom());
    EXPECT_GE(listBox.height(), 200);
    EXPECT_LE(wordsBox.bottom(), dialog.rect().bottom());

    // Comes up on the port the dialog has been searching all along, so the second search finds it
    // without any change to the dialog.
    FakeBoxNetwork boxes({{loopback(2), "Kelvabox KB-7", std::nullopt}}, box_port);
    click(dialog.GetDlgItem(CKLXFinderDlg::kFindDevices));
    EXPECT_FALSE(words->isVisible()) << "still said while searching again";
    ASSERT_TRUE(wait_idle(dialog));
    EXPECT_EQ(list(dialog)->topLevelItemCount(), 1);
    EXPECT_FALSE(words->isVisible());
}

// A main window: Escape, on the list or anywhere in it, neither closes it nor clears its list.
TEST_F(FinderDialogs, EscapeLeavesTheMainWindowOpen) {
    FakeBoxNetwork boxes({{loopback(2), "Kelvabox KB-7", std::nullopt}});
    FakeSnmpAgent agent({});
    CKLXFinderDlg dialog(environment(boxes.port(), agent.port()));
    bool finished = false;
    // Watched in addition to visibility, because a dialog can end with a result as well as merely
    // be hidden. The click on "Exit" at the end shows that the signal does arrive, which gives the
    // earlier EXPECT_FALSE its meaning.
    QObject::connect(&dialog, &QDialog::finished, [&] { finished = true; });
    dialog.show();
    ASSERT_TRUE(wait_idle(dialog));
    QApplication::setActiveWindow(&dialog);
    list(dialog)->setFocus();
    // A key that a child widget leaves unhandled travels up to the dialog, and a plain QDialog
    // answers Escape with reject(). Both the list and a button are tried as starting points.
    QTest::keyClick(list(dialog), Qt::Key_Escape);
    QTest::keyClick(dialog.GetDlgItem(CKLXFinderDlg::kFindDevices), Qt::Key_Escape);
    QApplication::processEvents();
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_FALSE(finished);
    EXPECT_EQ(list(dialog)->topLevelItemCount(), 1);

    click(dialog.GetDlgItem(CKLXFinderDlg::kExit));
    EXPECT_TRUE(finished);
    EXPECT_FALSE(dialog.isVisible());
}

TEST_F(FinderDialogs, ListsBoxesAndServersAndShowsThem) {
    // Covers three kinds of row: a box with a MAC address, a box whose reply carries an empty one
    // and so shows an empty cell, and a serial server found through the agent. The boxes are
    // listed ahead of the server.
    FakeBoxNetwork boxes({{loopback(2), "Kelvabox KB-7",
                           CapabilityReply(0x7F, inet_addr("255.255.255.0"), 5001, kMac)},
                          {loopback(3), "Kelvabox without MAC", CapabilityReply(0x01, 0, 0, {})}});
    FakeSnmpAgent agent({FakeSerialServer{}});
    CKLXFinderDlg dialog(environment(boxes.port(), agent.port()));
    // A fixed size, with room below the three rows for the strip that the last pixel check reads.
    dialog.resize(640, 300);
    dialog.show();
    ASSERT_TRUE(wait_idle(dialog));
    QTreeWidget* tree = list(dialog);
    ASSERT_EQ(tree->topLevelItemCount(), 3);
    const auto row = [&](int r) {
        QStringList cells;
        for (int c = 0; c < 3; ++c)
            cells << tree->topLevelItem(r)->text(c);
        return cells;
    };
    EXPECT_EQ(tree->headerItem()->text(0), "IP Address");
    EXPECT_EQ(tree->headerItem()->text(1), "Description");
    EXPECT_EQ(tree->headerItem()->text(2), "MAC Address");
    EXPECT_EQ(row(0), (QStringList{"127.0.0.2", "Kelvabox KB-7", "00-1B-2C-3D-4E-5F"}));
    EXPECT_EQ(row(1), (QStringList{"127.0.0.3", "Kelvabox without MAC", ""}));
    EXPECT_EQ(row(2), (QStringList{"127.0.0.20", "Droskel", "00-40-9D-12-34-56"}));
    EXPECT_TRUE(enabled(dialog.GetDlgItem(CKLXFinderDlg::kShowProperties)));
    EXPECT_FALSE(dialog.GetDlgItem(CKLXFinderDlg::kNoAnswer)->isVisible());

    // What the screen shows: the selected row in the highlight colour, text in the others,
    // nothing below the last row.
    select_row(dialog, 1);
    QApplication::processEvents();
    const QImage shot = tree->viewport()->grab().toImage();
    const qreal scale = shot.devicePixelRatio();
    // Counts the pixels of `r` that satisfy `pred`, and returns that with the number of pixels
    // looked at. `r` comes in widget coordinates and is scaled to the image: at a ratio of 2, a
    // row 20 high covers 40 image lines. It is then clipped, because pixel() is not valid outside
    // the image. QRect's right and bottom are inclusive, hence the `<=`.
    const auto count = [&](QRect r, auto&& pred) {
        r = QRect(r.topLeft() * scale, r.size() * scale).intersected(shot.rect());
        int n = 0;
        for (int y = r.top(); y <= r.bottom(); ++y)
            for (int x = r.left(); x <= r.right(); ++x)
                n += pred(QColor(shot.pixel(x, y)));
        return std::pair(n, r.width() * r.height());
    };
    // The Active group is named explicitly, since a palette may hold another highlight colour for
    // inactive windows.
    const QColor highlight = tree->palette().color(QPalette::Active, QPalette::Highlight);
    const QColor base = tree->palette().color(QPalette::Base);
    const auto is = [](QColor want) { return [want](QColor c) { return c == want; }; };
    const auto dark = [](QColor c) { return c.lightness() < 100; };
    const QRect selected = tree->visualItemRect(tree->topLevelItem(1));
    const QRect first = tree->visualItemRect(tree->topLevelItem(0));
    const QRect last = tree->visualItemRect(tree->topLevelItem(2));
    const auto [lit, lit_of] = count(selected, is(highlight));
    // More than half is enough, as the text drawn over the highlight takes up part of the row. The
    // next check asks for 20 dark pixels only, so it doesn't depend on a particular font.
    EXPECT_GT(lit, lit_of / 2) << "selected row not highlighted";
    EXPECT_GT(count(first, dark).first, 20) << "no text in the first row";
    EXPECT_EQ(count(first, is(highlight)).first, 0);
    const QRect below(0, last.bottom() + 2, tree->viewport()->width(), 20);
    const auto [plain, plain_of] = count(below, is(base));
    EXPECT_EQ(plain, plain_of) << "something drawn below the last row";
}

TEST_F(FinderDialogs, ActionButtonsFollowTheCapabilities) {
    // The first box reports its capabilities; the second gives a description but no capability
    // reply, and so is expected to offer no action at all.
    FakeBoxNetwork boxes({{loopback(2), "all", CapabilityReply(0x7F, 0, 5001, kMac)},
                          {loopback(3), "only described", std::nullopt}});
    FakeSnmpAgent agent({});
    for (const bool archive : {false, true}) {
        SCOPED_TRACE(archive);
        // Never shown: the search runs without show(), so waiting for idle is enough to fill the
        // list.
        CKLXFinderDlg dialog(environment(boxes.port(), agent.port(), archive));
        ASSERT_TRUE(wait_idle(dialog));
        ASSERT_EQ(list(dialog)->topLevelItemCount(), 2);
        // Filled by the callbacks and compared after the loop. If an action dialog failed to come
        // up, its entry would be absent and the comparison would fail.
        std::vector<std::vector<bool>> seen;
        for (int r = 0; r < 2; ++r) {
            select_row(dialog, r);
            // The callback runs inside OnShowProperties() of the same pass, so capturing `r` and
            // `seen` by reference is fine. It has to end the dialog itself with reject(),
            // otherwise OnShowProperties() would not return.
            on_modal<CActionDlg>([&](CActionDlg* action) {
                std::vector<bool> states;
                for (int id : {CActionDlg::kReset, CActionDlg::kChangeIp, CActionDlg::kTcpDisplay,
                               CActionDlg::kWebBrowser, CActionDlg::kFirmwareUpdate})
                    states.push_back(enabled(action->GetDlgItem(id)));
                seen.push_back(states);
                EXPECT_EQ(text_of(action->GetDlgItem(CActionDlg::kIpAddress)),
                          r == 0 ? "127.0.0.2" : "127.0.0.3");
                EXPECT_EQ(text_of(action->GetDlgItem(CActionDlg::kMacAddress)),
                          r == 0 ? "00-1B-2C-3D-4E-5F" : "");
                action->reject();
            });
            dialog.OnShowProperties();
        }
        EXPECT_EQ(seen, (std::vector<std::vector<bool>>{{true, true, archive, true, true},
                                                        {false, false, false, false, false}}));
    }
}

TEST_F(FinderDialogs, AConfirmedResetResetsTheBoxAndClearsTheList) {
    FakeBoxNetwork boxes({{loopback(2), "KB-7", CapabilityReply(0x01, 0, 0, {})}});
    FakeSnmpAgent agent({});
    CKLXFinderDlg dialog(environment(boxes.port(), agent.port()));
    ASSERT_TRUE(wait_idle(dialog));
    select_row(dialog, 0);
    prompts_.answers = {false, true}; // first No, then Yes
    on_modal<CActionDlg>([](CActionDlg* action) {
        // "No" leaves the reset unconfirmed and the dialog open for a second try. No reject()
        // follows the second call: the confirmed reset is what closes the dialog and lets
        // OnShowProperties() return.
        action->OnReset();
        EXPECT_FALSE(action->ResetConfirmed());
        action->OnReset();
    });
    dialog.OnShowProperties();
    EXPECT_EQ(prompts_.questions,
              (std::vector<std::string>{"Really reset device?", "Really reset device?"}));
    // Two queries of the search and then the reset make three datagrams, so the reset is the one
    // at index 2.
    ASSERT_TRUE(boxes.wait_received(3, 2000));
    // A box with only its description set is enough to build the expected datagram for this
    // device.
    KLXBox expected{BoxNetwork{}};
    expected.description = "KB-7";
    EXPECT_EQ(boxes.received()[2].bytes, ResetDatagram(expected));
    EXPECT_TRUE(dialog.Boxes().empty());
    EXPECT_EQ(list(dialog)->topLevelItemCount(), 0);
    EXPECT_FALSE(enabled(dialog.GetDlgItem(CKLXFinderDlg::kShowProperties)));
}

TEST_F(FinderDialogs, ChangeIpSendsTheNewAddressAndNetmask) {
    // The flags 0x0A and 0x02 differ in bit 0x08. Only the first box has its netmask field enabled
    // and filled in below; the second takes an address alone.
    FakeBoxNetwork boxes(
        {{loopback(2), "KB-7", CapabilityReply(0x0A, inet_addr("255.255.0.0"), 0, {})},
         {loopback(3), "KB-8", CapabilityReply(0x02, 0, 0, {})}});
    FakeSnmpAgent agent({});
    CKLXFinderDlg dialog(environment(boxes.port(), agent.port()));
    ASSERT_TRUE(wait_idle(dialog));
    for (int r = 0; r < 2; ++r) {
        select_row(dialog, r);
        on_modal<CActionDlg>([r](CActionDlg* action) {
            // Armed before OnChangeIp(), which blocks until the IP dialog is closed. The inner
            // callback ends that dialog with OK, then the outer one goes on and closes the action
            // dialog.
            on_modal<CIpDlg>([r](CIpDlg* ip) {
                auto* address = qobject_cast<QLineEdit*>(ip->GetDlgItem(CIpDlg::kIpAddress));
                auto* mask = qobject_cast<QLineEdit*>(ip->GetDlgItem(CIpDlg::kSubnetMask));
                EXPECT_EQ(address->text(), r == 0 ? "127.0.0.2" : "127.0.0.3");
                EXPECT_EQ(mask->isEnabled(), r == 0);
                EXPECT_EQ(mask->text(), r == 0 ? "255.255.0.0" : "");
                // An address without its last number turns OK off. The full address has to turn it
                // on again, or the click below would be ignored and no datagram sent.
                address->setText("10.0.0.");
                EXPECT_FALSE(enabled(ip->GetDlgItem(CIpDlg::kOk)));
                address->setText("10.0.0.9");
                if (r == 0)
                    mask->setText("255.0.0.0");
                click(ip->GetDlgItem(CIpDlg::kOk));
            });
            action->OnChangeIp();
            action->reject();
        });
        dialog.OnShowProperties();
    }
    // Two search queries and one change for each of the two rows make four datagrams, with the
    // changes at index 2 and 3.
    ASSERT_TRUE(boxes.wait_received(4, 2000));
    const auto got = boxes.received();
    // The address and netmask sit at offset 36, four bytes each in network order, so this datagram
    // ends at 36 + 8 = 44.
    ASSERT_EQ(got[2].bytes.size(), 44u);
    EXPECT_EQ(Datagram(got[2].bytes.begin() + 36, got[2].bytes.end()),
              (Datagram{10, 0, 0, 9, 255, 0, 0, 0}));
    // The datagram for the second box is longer, but has the two fields at the same offset. Its
    // netmask field was disabled and empty, which is sent as four zero bytes.
    ASSERT_EQ(got[3].bytes.size(), 64u);
    EXPECT_EQ(Datagram(got[3].bytes.begin() + 36, got[3].bytes.begin() + 44),
              (Datagram{10, 0, 0, 9, 0, 0, 0, 0}));
    EXPECT_EQ(prompts_.messages,
              (std::vector<ScriptedPrompts::Shown>{
                  {"Reset the device to use the new IP-Address.", PromptIcon::information},
                  {"Reset the device to use the new IP-Address.", PromptIcon::information}}));
}

TEST_F(FinderDialogs, WebPageAndRemoteDisplayStartWithTheirArguments) {
    FakeProgram java(dir_.path, "java");
    FakeProgram opener(dir_.path, "opener");
    // Writes to the same file that settings_ was made from. settings_ was built before these
    // entries existed, so it is replaced below by one that reads the file again, before a dialog
    // gets a pointer to it.
    platform::SettingsStore store(dir_.path / "KLXFinder.ini", true);
    store.set_text("Settings", "JavaLauncher", java.path());
    store.set_text("Settings", "WebOpener", opener.path());
    settings_ = FinderSettings(platform::SettingsStore(dir_.path / "KLXFinder.ini", true));

    // The description is no part of what is started.
    FakeBoxNetwork boxes({{loopback(2), "x; rm -rf / $(reboot)", CapabilityReply(0x14, 0, 0, {})}});
    FakeSnmpAgent agent({});
    std::filesystem::path copy;
    {
        // In a scope of its own, so that the check for messages at the end also covers the
        // destruction of the dialog.
        CKLXFinderDlg dialog(environment(boxes.port(), agent.port(), true));
        ASSERT_TRUE(wait_idle(dialog));
        select_row(dialog, 0);
        on_modal<CActionDlg>([](CActionDlg* action) {
            click(action->GetDlgItem(CActionDlg::kWebBrowser));
            click(action->GetDlgItem(CActionDlg::kTcpDisplay));
            action->reject();
        });
        dialog.OnShowProperties();
        copy = dialog.Display().archive_copy();
        // The started program is a separate process. arguments() waits for its record file to
        // appear, so the check doesn't race with the start.
        EXPECT_EQ(opener.arguments(), std::vector<std::string>{"http://127.0.0.2"});
        EXPECT_EQ(java.arguments(), (std::vector<std::string>{"-jar", copy.string(), "127.0.0.2"}));
        EXPECT_TRUE(std::filesystem::exists(copy));
        click(dialog.GetDlgItem(CKLXFinderDlg::kExit));
        EXPECT_FALSE(std::filesystem::exists(copy)); // removed at exit
    }
    EXPECT_TRUE(prompts_.messages.empty());
}

TEST_F(FinderDialogs, ARemoteDisplayThatCannotStartIsTold) {
    platform::SettingsStore store(dir_.path / "KLXFinder.ini", true);
    // Nothing creates this file, so the launcher can't be started and the failure has to reach the
    // user as a message.
    store.set_text("Settings", "JavaLauncher", (dir_.path / "no-java").string());
    settings_ = FinderSettings(platform::SettingsStore(dir_.path / "KLXFinder.ini", true));
    FakeBoxNetwork boxes({{loopback(2), "KB", CapabilityReply(0x04, 0, 0, {})}});
    FakeSnmpAgent agent({});
    CKLXFinderDlg dialog(environment(boxes.port(), agent.port(), true));
    ASSERT_TRUE(wait_idle(dialog));
    select_row(dialog, 0);
    on_modal<CActionDlg>([](CActionDlg* action) {
        action->OnTcpDisplay();
        action->reject();
    });
    dialog.OnShowProperties();
    EXPECT_EQ(prompts_.texts(), std::vector<std::string>{"Error CreateProcess()"});
}

class UpdateSteps : public DialogFixture {
protected:
    // Writes the update file and returns its path. The stream is a temporary that is closed at the
    // end of its statement, so the bytes are in the file before a dialog opens it. The default
    // content is 3 bytes long, a size that ClosingDuringAnUploadIsRefused waits for.
    std::string kxu(const std::string& bytes = "KXU") {
        std::ofstream(dir_ / "new.kxu", std::ios::binary) << bytes;
        return dir_ / "new.kxu";
    }
    // Requires both that no step is running and that "Close" is enabled again, since the tests go
    // on to check or use the other buttons.
    static bool wait_steps_done(KLXUpdateDlg& d) {
        return QTest::qWaitFor(
            [&] { return !d.StepRunning() && enabled(d.GetDlgItem(KLXUpdateDlg::kClose)); }, 10000);
    }
};

class UpdateDialog : public UpdateSteps {
protected:
    platform::clock::VirtualClockScope clock_{0, std::chrono::milliseconds(100)};
};

TEST_F(UpdateDialog, ACancelledFileDialogLeavesNoFile) {
    prompts_.files = {std::nullopt};
    // loopback() returns host byte order and the dialog takes network byte order, hence htonl().
    // No file is chosen, so there is nothing to upload to this port.
    KLXUpdateDlg d(htonl(loopback(1)), 1, prompts_);
    d.show();
    // The dialog asks for a file by itself once shown; no button is clicked. The prompt has been
    // answered when the scripted list is empty, and processEvents() then lets the dialog finish
    // with the answer.
    ASSERT_TRUE(QTest::qWaitFor([&] { return prompts_.files.empty(); }, 5000));
    QApplication::processEvents();
    EXPECT_EQ(prompts_.last_filter, "Kelvabox Firmware Update Files (*.kxu)");
    EXPECT_EQ(prompts_.last_suffix, "kxu");
    EXPECT_EQ(text_of(d.GetDlgItem(KLXUpdateDlg::kFileLabel)), "Update File: ---");
    EXPECT_FALSE(enabled(d.GetDlgItem(KLXUpdateDlg::kStart)));
    EXPECT_FALSE(enabled(d.GetDlgItem(KLXUpdateDlg::kSaveLog)));
    EXPECT_TRUE(enabled(d.GetDlgItem(KLXUpdateDlg::kChangeFile)));
}

TEST_F(UpdateDialog, UploadStartAndSaveLog) {
    UpdateServerScript script;
    script.upload.text = "Image for KB-7 accepted.\r\n";
    script.start.text = "Update complete.\r\n";
    FakeUpdateServer server(script);
    // Taken in order: the first answer is for the file prompt at opening, the second for the name
    // of the saved log.
    prompts_.files = {QString::fromStdString(kxu("firmware-bytes")),
                      QString::fromStdString(dir_ / "log.txt")};
    prompts_.answers = {true};
    KLXUpdateDlg d(htonl(loopback(1)), server.port(), prompts_);
    d.show();
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return enabled(d.GetDlgItem(KLXUpdateDlg::kStart)); }, 10000));
    EXPECT_EQ(text_of(d.GetDlgItem(KLXUpdateDlg::kFileLabel)), "Update File: 'new.kxu'");
    EXPECT_TRUE(text_of(d.GetDlgItem(KLXUpdateDlg::kLog))
                    .contains("Image for KB-7 accepted.\n\nPress 'Start' to start the update.\n"))
        << text_of(d.GetDlgItem(KLXUpdateDlg::kLog)).toStdString();
    EXPECT_FALSE(enabled(d.GetDlgItem(KLXUpdateDlg::kSaveLog)));

    click(d.GetDlgItem(KLXUpdateDlg::kStart));
    // The question is asked within the click, so it is already recorded here. The single scripted
    // "Yes" lets the update go ahead.
    EXPECT_EQ(prompts_.questions,
              std::vector<std::string>{
                  "Make sure the device doesn't get disconnected from the power supply.\n"});
    ASSERT_TRUE(wait_steps_done(d));
    QApplication::processEvents();
    EXPECT_TRUE(text_of(d.GetDlgItem(KLXUpdateDlg::kLog)).endsWith("Update complete.\n"));
    EXPECT_TRUE(enabled(d.GetDlgItem(KLXUpdateDlg::kChangeFile)));
    EXPECT_FALSE(enabled(d.GetDlgItem(KLXUpdateDlg::kStart)));
    ASSERT_TRUE(enabled(d.GetDlgItem(KLXUpdateDlg::kSaveLog)));
    click(d.GetDlgItem(KLXUpdateDlg::kSaveLog));
    EXPECT_EQ(prompts_.last_suffix, "txt");
    std::ifstream saved(dir_ / "log.txt", std::ios::binary);
    // The saved log holds the reply to the start only, not the one to the upload, and keeps the
    // line ends as the device sent them. The log control shows the same text with plain "\n".
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(saved), {}), "Update complete.\r\n");
    EXPECT_TRUE(prompts_.messages.empty());
    const auto r = server.record();
    EXPECT_EQ(std::string(r.file.begin(), r.file.end()), "firmware-bytes");
    EXPECT_TRUE(r.start_received);
}

TEST_F(UpdateDialog, AFailedUploadAllowsAnotherFileButNoStart) {
    UpdateServerScript script;
    script.upload = {5, "Wrong box model.\r\n"};
    FakeUpdateServer server(script);
    prompts_.files = {QString::fromStdString(kxu())};
    KLXUpdateDlg d(htonl(loopback(1)), server.port(), prompts_);
    d.show();
    // The upload starts on its own once the file is chosen, so the warning arrives without a
    // click. Only after it does the test wait for the step to end and the buttons to settle.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !prompts_.messages.empty(); }, 10000));
    ASSERT_TRUE(wait_steps_done(d));
    EXPECT_EQ(prompts_.messages,
              (std::vector<ScriptedPrompts::Shown>{{"Error occured.", PromptIcon::warning}}));
    EXPECT_TRUE(enabled(d.GetDlgItem(KLXUpdateDlg::kChangeFile)));
    EXPECT_FALSE(enabled(d.GetDlgItem(KLXUpdateDlg::kStart)));
    EXPECT_TRUE(text_of(d.GetDlgItem(KLXUpdateDlg::kLog)).endsWith("Wrong box model.\n"));
}

// On the real clock, so that the silent box keeps the step running; the dialog's end cancels it.
TEST_F(UpdateSteps, ClosingDuringAnUploadIsRefused) {
    UpdateServerScript script;
    script.upload.fault = ReplyFault::silent;
    FakeUpdateServer server(script);
    prompts_.files = {QString::fromStdString(kxu())};
    KLXUpdateDlg d(htonl(loopback(1)), server.port(), prompts_);
    d.show();
    // Three bytes are the whole of the default kxu() file. From then on the box has everything and
    // the step can only be waiting for the reply that never comes.
    ASSERT_TRUE(QTest::qWaitFor([&] { return server.record().file_bytes == 3; }, 10000));
    ASSERT_TRUE(d.StepRunning());
    EXPECT_FALSE(enabled(d.GetDlgItem(KLXUpdateDlg::kClose)));
    // Two ways to end a dialog, by its result and by its window. Each is refused with a warning of
    // its own, so two messages are expected.
    d.reject();
    d.close();
    EXPECT_TRUE(d.isVisible());
    EXPECT_EQ(prompts_.messages, (std::vector<ScriptedPrompts::Shown>{
                                     {"Update is in progress.", PromptIcon::warning},
                                     {"Update is in progress.", PromptIcon::warning}}));
}

TEST_F(UpdateDialog, OpensFromTheActionDialogWithTheBoxsPort) {
    FakeUpdateServer server(UpdateServerScript{});
    // The update server's port reaches the dialog only through this reply, so an enabled "Start"
    // later on shows that it was passed along. The box is at loopback(1), where the other tests
    // reach the update server too.
    FakeBoxNetwork boxes({{loopback(1), "KB-7", CapabilityReply(0x20, 0, server.port(), {})}});
    FakeSnmpAgent agent({});
    CKLXFinderDlg dialog(environment(boxes.port(), agent.port()));
    ASSERT_TRUE(wait_idle(dialog));
    select_row(dialog, 0);
    prompts_.files = {QString::fromStdString(kxu())};
    on_modal<CActionDlg>([this](CActionDlg* action) {
        on_modal<KLXUpdateDlg>([](KLXUpdateDlg* update) {
            // Waits in an event loop inside the callback, so that the upload can proceed while the
            // modal dialog is open. "Start" becomes enabled once the file has been accepted.
            EXPECT_TRUE(QTest::qWaitFor(
                [&] { return enabled(update->GetDlgItem(KLXUpdateDlg::kStart)); }, 10000));
            update->reject();
        });
        click(action->GetDlgItem(CActionDlg::kFirmwareUpdate));
        action->reject();
    });
    dialog.OnShowProperties();
    EXPECT_TRUE(prompts_.messages.empty());
    // Closing the update dialog closed the connection the box held open for the start.
    EXPECT_TRUE(server.wait_closed(1, 5000));
    EXPECT_FALSE(server.record().start_received);
}

TEST(IpDialog, OkOnlyForAWholeAddressAndMask) {
    // Needs no fixture, since neither prompts nor network are involved. The address goes in as
    // network byte order, and a netmask of 0 is shown as an empty field.
    CIpDlg ip(inet_addr("10.1.2.3"), kHasNetmask, 0);
    auto* address = qobject_cast<QLineEdit*>(ip.GetDlgItem(CIpDlg::kIpAddress));
    auto* mask = qobject_cast<QLineEdit*>(ip.GetDlgItem(CIpDlg::kSubnetMask));
    EXPECT_TRUE(mask->isEnabled());
    EXPECT_EQ(mask->text(), ""); // no netmask known
    struct Case {
        const char* address;
        const char* mask;
        // An empty mask is accepted but a half-typed one is not, and 300 is no valid address part.
        // The last case has to stay a valid one, because accept() below takes the values it leaves
        // in the fields.
        bool ok;
    } cases[] = {{"10.1.2.3", "", true},
                 {"10.1.2.", "", false},
                 {"10.1.2.300", "", false},
                 {"10.1.2.4", "255.255.", false},
                 {"10.1.2.4", "255.255.0.0", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.address + std::string(" ") + c.mask);
        address->setText(c.address);
        mask->setText(c.mask);
        EXPECT_EQ(enabled(ip.GetDlgItem(CIpDlg::kOk)), c.ok) << address->text().toStdString();
    }
    ip.accept();
    EXPECT_EQ(ip.EnteredAddress(), 0x0A010204u);
    EXPECT_EQ(ip.EnteredNetmask(), inet_addr("255.255.0.0"));
}

TEST(AboutDialog, ShowsTheVersion) {
    CAboutDlg about;
    EXPECT_EQ(text_of(about.GetDlgItem(CAboutDlg::kVersionText)), "KLXFinder 0.1.0.0");
}

TEST(FinderApp, RunsTheMainDialogModallyAndThenEnds) {
    if (!g_own_network)
        GTEST_SKIP() << boxfinder::simulated::broadcast_network_problem();
    platform::testing::TempDir dir("klxfinder");
    // Set before the application object exists, so that settings looked up under the user's
    // configuration folder come from the temporary one.
    qputenv("XDG_CONFIG_HOME", QByteArray::fromStdString(dir.path.string()));
    platform::clock::VirtualClockScope clock(0, std::chrono::milliseconds(20));
    // Armed ahead of InitInstance(), which runs the main dialog modally and returns only after the
    // click on "Exit".
    on_modal<CKLXFinderDlg>([](CKLXFinderDlg* dialog) {
        EXPECT_EQ(dialog->windowTitle(), "KLXFinder 0.1.0.0");
        EXPECT_FALSE(dialog->ArchiveAvailable()); // no archive is installed
        click(dialog->GetDlgItem(CKLXFinderDlg::kExit));
    });
    CKLXFinderApp theApp;
    // False as in MFC, where it means that no message loop is to follow: the program is over when
    // its main dialog is.
    EXPECT_FALSE(theApp.InitInstance());
    EXPECT_EQ(QCoreApplication::organizationName(), "Local AppWizard-Generated Applications");
}

} // namespace
