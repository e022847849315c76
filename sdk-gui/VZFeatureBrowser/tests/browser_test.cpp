// The feature browser on the fake GigE Vision camera, through the device layer.
#include "VZFeatureBrowser/VZFeatureBrowser.h"
#include "VZFeatureBrowserWidget/CameraFeatureBrowser.h"
#include "VZFeatureBrowserWidget/CameraFeatureWidget.h"
#include "platform/clock.h"
#include "platform/debuglog.h"
#include "platform/gige/testing.h"
#include "propertyeditor/managers.h"
#include "propertyeditor/tree_browser.h"
#include "qt_app.h"
#include "recording_receiver.h"

#include <QTextEdit>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <mutex>
#include <set>
#include <sys/mman.h>
#include <unistd.h>

namespace sim = platform::gige::testing;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

namespace {

// Runs during static initialisation, before any test body. The process id in the name gives each
// test process its own slot table, and the variable is set before the network is entered. The
// string is static so that the exit handler, which can capture nothing, can still use it to unlink
// the table.
const bool g_private_network = [] {
    static const std::string table = "/vzbrowser-test-slots-" + std::to_string(getpid());
    setenv("VZ_GEV_SLOT_TABLE", table.c_str(), 1);
    std::atexit([] { shm_unlink(table.c_str()); });
    return sim::enter_private_network();
}();

// The library's camera with refusals, a grabbing state and reset behaviour on demand, and a log
// of the writes and commands that reach it.
class ScriptedCamera : public VZCameraDLL::VZCamera {
public:
    // Names that the integer and string writes answer with an error instead of forwarding.
    // Commands do not consult it.
    std::set<std::string> refused;
    bool grabbing = false;
    // Decides whether a DeviceReset also marks the camera disconnected; it succeeds either way.
    bool resetDrops = false;
    std::vector<std::string> log;

    // The log entry is made before the refusal check, so a refused write is still on record.
    // Writes a test makes directly on the camera are logged too, which matters when a test
    // compares the whole log.
    VZCameraDLL::VZResult SetFeatureInt(const char* name, std::int64_t value) override {
        log.push_back(std::string("int ") + name + " " + std::to_string(value));
        if (refused.count(name))
            return 0x80320000u;
        return VZCamera::SetFeatureInt(name, value);
    }
    VZCameraDLL::VZResult SetFeatureString(const char* name, const char* value) override {
        log.push_back(std::string("string ") + name + " " + value);
        if (refused.count(name))
            return 0x80320000u;
        return VZCamera::SetFeatureString(name, value);
    }
    VZCameraDLL::VZResult SetFeatureCommand(const char* name, std::uint32_t value) override {
        log.push_back(std::string("command ") + name);
        // DeviceReset is answered here and never forwarded to the library's camera, so the
        // connection is lost only when a test asks for it.
        if (std::string(name) == "DeviceReset") {
            if (resetDrops)
                SetDisconnected();
            return 0;
        }
        return VZCamera::SetFeatureCommand(name, value);
    }
    // Answers from the flag alone, so tests can choose the grabbing state without starting a
    // stream.
    std::uint8_t IsGrabbing() override { return grabbing ? 1 : 0; }
};

class Browser : public ::testing::Test {
protected:
    // Qt needs its application object before the first widget is constructed.
    static void SetUpTestSuite() { testApplication(); }
    void SetUp() override {
        // A skip leaves SetUp at once but googletest still calls TearDown, which therefore has to
        // cope with a null browser and an unconnected camera.
        if (!g_private_network)
            GTEST_SKIP() << platform::gige::testing::private_network_problem();
        fake_ = std::make_unique<sim::FakeGigeCamera>();
        ASSERT_TRUE(fake_->running());
        // The sizes the tests calculate with: Width starts at 64 and PayloadSize at 64 * 32 =
        // 2048.
        fake_->set_frame_size(64, 32);
        ASSERT_EQ(camera_.Connect(2, "ip", "127.0.0.1"), 0);
        // The sink captures this fixture, so it must be removed before the fixture goes. The lock
        // keeps the line list consistent if a line arrives from another thread.
        platform::set_debug_sink([this](std::string_view line) {
            std::lock_guard lock(mutex_);
            lines_.emplace_back(line);
        });
    }
    void TearDown() override {
        // Order matters: the sink goes first because it points into the fixture, then the browser
        // while the camera and the receiver it was given still exist, and the connection last.
        platform::set_debug_sink({});
        browser_.reset();
        // Some tests end with the camera already disconnected.
        if (camera_.IsConnected())
            camera_.Disconnect();
    }
    // Loaded and shown at `level`, with `owner` (null: no owner).
    void open(IEventFeatureReceiver* owner, TYPE_LEVEL level = LEVEL_GURU) {
        browser_ = std::make_unique<VZFeatureBrowser>(&camera_, 0, owner);
        ASSERT_EQ(browser_->LoadFeatureBrowser(), 0);
        browser_->ShowDialog(0, 0, level);
        // Lets pending Qt events run before the widget is looked up.
        QCoreApplication::processEvents();
        ASSERT_NE(widget(), nullptr);
        // Drops whatever loading and showing wrote, so a test's log starts with its own action.
        camera_.log.clear();
    }
    CameraFeatureWidget* widget() { return browser_->featureTree().widget(); }
    // The widget counts its trees from 0, while records() counts levels from 1, so index 2 is the
    // third level. The reference is good only while the dialog exists.
    const CameraFeatureWidget::Level& guru() { return widget()->level(2); }
    QtProperty* intRow(const char* name) { return guru().ints->propertyByFeatureName(name); }
    std::vector<std::string> lines() {
        std::lock_guard lock(mutex_);
        return lines_;
    }
    // Searches everything logged since SetUp, because open() does not empty the lines.
    bool logged(const std::string& text) {
        for (const std::string& line : lines())
            if (line.find(text) != std::string::npos)
                return true;
        return false;
    }

    // Members are destroyed in reverse order, so owner_ would go before browser_; the explicit
    // reset in TearDown is what keeps the browser from outliving its receiver.
    std::unique_ptr<sim::FakeGigeCamera> fake_;
    ScriptedCamera camera_;
    std::unique_ptr<VZFeatureBrowser> browser_;
    RecordingReceiver owner_;
    std::mutex mutex_;
    std::vector<std::string> lines_;
};

TEST_F(Browser, LoadFillsEveryLevelAndADisconnectedLoadKeepsTheRows) {
    open(&owner_);
    const CameraFeatureBrowser& tree = browser_->featureTree();
    EXPECT_FALSE(tree.records(LEVEL_BEGINNER).empty());
    EXPECT_GT(tree.records(LEVEL_GURU).size(), tree.records(LEVEL_BEGINNER).size());
    ASSERT_NE(intRow("Width"), nullptr);
    EXPECT_EQ(guru().ints->value(intRow("Width")), 64);
    EXPECT_TRUE(logged("Fill finished !!!"));
    const std::size_t rows = tree.records(LEVEL_GURU).size();
    camera_.Disconnect();
    // The result is compared as a signed int, so this code is the negative number -2147024896. The
    // row count below must be the one taken before the disconnect.
    EXPECT_EQ(browser_->LoadFeatureBrowser(), int(0x80070000u));
    EXPECT_EQ(tree.records(LEVEL_GURU).size(), rows);
}

TEST_F(Browser, IntegerEditIsWrittenReadBackAndPassedOn) {
    open(&owner_);
    // Setting the value through the manager takes the path of a user's edit: widget, receiver,
    // camera, then the read-back into the rows.
    guru().ints->setValue(intRow("Width"), 32);
    EXPECT_THAT(owner_.calls, ElementsAre("OnIntFeatureChanged Width 32"));
    std::int64_t width = 0;
    ASSERT_EQ(camera_.GetFeatureInt("Width", width), 0);
    EXPECT_EQ(width, 32);
    EXPECT_TRUE(logged("Update feature in camera: Width value: 32"));
    EXPECT_TRUE(logged("Update feature in repository: Width value: 32"));
    // The row changes from 2048 to 1024 although nobody edited it, which shows that the write also
    // refreshed the dependent size.
    EXPECT_EQ(guru().ints->value(intRow("PayloadSize")), 32 * 32);
    // The Width refresh rewrites Height with its own value.
    EXPECT_THAT(camera_.log, ::testing::Contains("int Height 32"));
}

// A refused write is told once, and the row shows what the camera holds, not what was refused.
TEST_F(Browser, RefusedWriteReportsOneErrorAndTheRowShowsTheCamerasValueAgain) {
    open(&owner_);
    // Set after open(), so that loading is not affected. The two names cover the integer and the
    // string path.
    camera_.refused = {"Width", "TestLongString"};
    guru().ints->setValue(intRow("Width"), 16);
    ASSERT_EQ(owner_.calls.size(), 1u);
    // The error code appears in the call's text as a signed decimal, here -2144206848.
    EXPECT_THAT(owner_.calls[0], HasSubstr(std::to_string(int(0x80320000u))));
    EXPECT_THAT(owner_.calls[0], HasSubstr("OnFeatureError"));
    // The prefix covers both the camera line and the repository line of a successful edit.
    EXPECT_FALSE(logged("Update feature"));
    EXPECT_EQ(guru().ints->value(intRow("Width")), 64);
    EXPECT_EQ(camera_.log.front(), "int Width 16");
    std::int64_t width = 0;
    ASSERT_EQ(camera_.GetFeatureInt("Width", width), 0);
    EXPECT_EQ(width, 64);

    QtProperty* text = guru().strings->propertyByFeatureName("TestLongString");
    ASSERT_NE(text, nullptr);
    const QString before = guru().strings->value(text);
    // Forgets the integer error so that the count below belongs to the string edit alone.
    owner_.calls.clear();
    guru().strings->setValue(text, "refused");
    ASSERT_EQ(owner_.calls.size(), 1u);
    EXPECT_THAT(owner_.calls[0], HasSubstr("OnFeatureError"));
    EXPECT_EQ(guru().strings->value(text), before);
}

TEST_F(Browser, BinningWaitsOnTheClockBeforeTheReadBack) {
    open(&owner_);
    platform::clock::VirtualClockScope clock;
    // Read inside the clock scope, so both readings come from the same clock.
    const auto before = platform::clock::now_ms();
    guru().ints->setValue(intRow("BinningVertical"), 2);
    EXPECT_GE(platform::clock::now_ms() - before, 300u);
    EXPECT_THAT(owner_.calls, ElementsAre("OnIntFeatureChanged BinningVertical 2"));
}

TEST_F(Browser, SelectorRefreshesItsSelectedRowsNotPayloadSize) {
    open(&owner_);
    // These two writes go round the browser, leaving its rows with old values. A row that shows
    // the new value afterwards must have been read again.
    ASSERT_EQ(camera_.SetFeatureInt("TestSelectedA", 5), 0);
    ASSERT_EQ(camera_.SetFeatureInt("Width", 16), 0);
    QtProperty* selector = guru().enums->propertyByFeatureName("TestLevelSelector");
    ASSERT_NE(selector, nullptr);
    EXPECT_EQ(selector->selector(), SELECTOR_IS_SELECTOR);
    guru().enums->setValue(selector, 2);
    EXPECT_THAT(owner_.calls, ElementsAre("OnEnumFeatureChanged TestLevelSelector Two 2"));
    EXPECT_EQ(guru().ints->value(intRow("TestSelectedA")), 5);
    // The camera's width is already 16, so a refresh would have shown 16 * 32 = 512; the old 2048
    // proves that the selector edit left this row alone.
    EXPECT_EQ(guru().ints->value(intRow("PayloadSize")), 64 * 32);
    // Any other write ends with the PayloadSize refresh.
    guru().ints->setValue(intRow("TestExposure"), 10);
    EXPECT_EQ(guru().ints->value(intRow("PayloadSize")), 16 * 32);
}

// With an owner, a start while idle or a stop while grabbing is handed to the owner and not sent
// to the camera; in the opposite state nothing happens. Without an owner the command goes to the
// camera.
TEST_F(Browser, AcquisitionCommandsFollowOwnerAndGrabbingState) {
    struct Case {
        const char* command;
        bool withOwner;
        bool grabbing;
        bool executed;
        bool passedOn;
    } cases[] = {
        {"AcquisitionStart", true, false, false, true},
        {"AcquisitionStart", false, false, true, false},
        {"AcquisitionStart", true, true, false, false},
        {"AcquisitionStop", true, true, false, true},
        {"AcquisitionStop", false, true, true, false},
        {"AcquisitionStop", true, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.command) + (c.withOwner ? " owner" : "") +
                     (c.grabbing ? " grabbing" : ""));
        RecordingReceiver owner;
        open(c.withOwner ? &owner : nullptr);
        // Set after open(), just before the press, so that only the command sees the state.
        camera_.grabbing = c.grabbing;
        emit guru().buttons->pressed(guru().buttons->propertyByFeatureName(c.command));
        // Compares the whole log, so an executed case means this one command and no other write.
        EXPECT_EQ(camera_.log == std::vector<std::string>{std::string("command ") + c.command},
                  c.executed);
        EXPECT_EQ(owner.calls.size(), c.passedOn ? 1u : 0u);
        // The browser holds a pointer to this iteration's receiver and must go before that
        // receiver leaves scope.
        browser_.reset();
    }
}

TEST_F(Browser, DeviceResetKeepsOrEmptiesTheDialog) {
    open(&owner_);
    emit guru().buttons->pressed(guru().buttons->propertyByFeatureName("DeviceReset"));
    EXPECT_THAT(camera_.log, ElementsAre("command DeviceReset"));
    EXPECT_NE(widget(), nullptr);
    EXPECT_TRUE(owner_.calls.empty());
    // The same command now loses the connection, which closes the dialog and empties the records.
    // Level and property pointers from before the press must not be used after it.
    camera_.resetDrops = true;
    emit guru().buttons->pressed(guru().buttons->propertyByFeatureName("DeviceReset"));
    EXPECT_EQ(widget(), nullptr);
    EXPECT_TRUE(browser_->featureTree().records(LEVEL_GURU).empty());
}

TEST_F(Browser, SelectionShowsTheDescriptionAndRefreshFeatureReadsOneRow) {
    open(&owner_);
    QtTreePropertyBrowser* tree = guru().browser;
    // items() lists the tree items showing a property; value(0) gives null instead of asserting
    // when there are none.
    tree->setCurrentItem(tree->items(intRow("Width")).value(0));
    EXPECT_THAT(owner_.calls, ElementsAre("OnFeatureSelected Width"));
    EXPECT_THAT(widget()->descriptionPane()->toPlainText().toStdString(),
                HasSubstr("Type: Integer"));
    // Written directly to the camera, so the row stays old until RefreshFeature reads it.
    ASSERT_EQ(camera_.SetFeatureInt("Window_W", 48), 0);
    browser_->RefreshFeature("Window_W");
    EXPECT_EQ(guru().ints->value(intRow("Window_W")), 48);
    EXPECT_THAT(camera_.log, ::testing::Contains(::testing::StartsWith("int Height ")));
    EXPECT_TRUE(logged("Refresh feature in repository: Window_W value: 48"));
    // Still only the selection call: a refresh changes the row without reporting an edit to the
    // owner.
    EXPECT_EQ(owner_.calls.size(), 1u);
    browser_->RefreshStates();
    browser_->CloseDialog();
    EXPECT_EQ(widget(), nullptr);
}

TEST_F(Browser, AddressEditsWriteTheFirstOctetHighAndRefuseBadText) {
    open(&owner_);
    // An address row over an integer feature of the camera.
    CameraFeatureBrowser& tree = browser_->featureTree();
    tree.addCategory("Net", LEVEL_GURU);
    // The name also belongs to an integer row, but that one lives in the integer manager, so the
    // lookup in the string manager finds this row.
    tree.addStringFeature("Net", "TestExposure", "0.0.0.0", LEVEL_GURU, false, ADDRESS_IPV4,
                          SELECTOR_NONE);
    QtProperty* row = guru().strings->propertyByFeatureName("TestExposure");
    ASSERT_NE(row, nullptr);
    camera_.log.clear();
    owner_.calls.clear();
    guru().strings->setValue(row, "0.0.1.10");
    // The last octet counts units and the one before it 256s: 1 * 256 + 10 = 266.
    EXPECT_THAT(camera_.log, ElementsAre("int TestExposure 266"));
    EXPECT_THAT(owner_.calls, ElementsAre("OnAddressFeatureChanged TestExposure 0.0.1.10"));
    guru().strings->setValue(row, "1.2.3");
    // Three octets are no address, so the edit stops before the camera: the log keeps its single
    // write and the owner gets an error, -2143617024 in decimal.
    EXPECT_EQ(camera_.log.size(), 1u);
    ASSERT_EQ(owner_.calls.size(), 2u);
    EXPECT_THAT(owner_.calls[1], HasSubstr("OnFeatureError " + std::to_string(int(0x803B0000u))));
}

} // namespace
