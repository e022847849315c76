// The feature tree facade: guru-only categories with their parents, integer limits clamped, edits
// shown on every level, calls before any dialog, reshown dialogs, and stand-alone runs.
#include "VZFeatureBrowserWidget/CameraFeatureBrowser.h"
#include "VZFeatureBrowserWidget/CameraFeatureWidget.h"
#include "propertyeditor/managers.h"
#include "propertyeditor/tree_browser.h"
#include "qt_app.h"
#include "recording_receiver.h"

#include <QTimer>
#include <QTreeWidget>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using ::testing::ElementsAre;

namespace {

// The names of a tree's rows, depth-first, indented by depth.
std::vector<std::string> shape(const CameraFeatureWidget* widget, int level) {
    // Rows come out in pre-order, a parent before its children, with one extra space per depth, so
    // a row two levels down reads "  Deep". ElementsAre can then check nesting and order together.
    std::vector<std::string> out;
    // A std::function rather than a plain auto lambda, because the body calls itself through the
    // captured name.
    std::function<void(QtBrowserItem*, std::string)> walk = [&](QtBrowserItem* item,
                                                                std::string indent) {
        out.push_back(indent + item->property()->propertyName().toStdString());
        for (QtBrowserItem* child : item->children())
            walk(child, indent + " ");
    };
    for (QtBrowserItem* item : widget->level(level).browser->topLevelItems())
        walk(item, "");
    return out;
}

// Fixture that owns the facade along with the receiver and state map handed to it on showing. The
// application is set up once for the suite, before a fixture and its widgets are constructed.
// Tests add rows either before show(), when the facade keeps them for the dialog, or after it,
// when they go into the open one.
struct FacadeTest : ::testing::Test {
    static void SetUpTestSuite() { testApplication(); }
    // The destructor body runs before the members are destroyed, so the dialog closes, and can
    // still report, while receiver and states are alive.
    ~FacadeTest() override { browser.closeDialog(); }
    void show() {
        browser.setNumberOfSteps(1000);
        browser.showDialog(&receiver, 0, 0, states);
    }
    // Declared ahead of browser, because members are destroyed in reverse order and the facade is
    // given pointers or references to these.
    RecordingReceiver receiver;
    std::map<std::string, bool> states;
    CameraFeatureBrowser browser;
};

TEST_F(FacadeTest, GuruOnlyCategoryShowsWithItsParentsInGuruOnly) {
    // The chain Root, Transport, Deep is registered at three levels, but just the guru one gets a
    // feature under it. A category with no feature at a level is expected to be left out there,
    // along with its parents.
    for (TYPE_LEVEL level : {LEVEL_BEGINNER, LEVEL_EXPERT, LEVEL_GURU}) {
        browser.addCategory("Root", level);
        browser.addSubCategory("Root", "Transport", level);
        browser.addSubCategory("Transport", "Deep", level);
    }
    browser.addCategory("Plain", LEVEL_BEGINNER);
    browser.addIntFeature("Plain", "Width", 1, 0, 10, 1, LEVEL_BEGINNER, false, SELECTOR_NONE);
    browser.addIntFeature("Deep", "GevSCPSPacketSize", 1500, 576, 9000, 4, LEVEL_GURU, false,
                          SELECTOR_NONE);
    show();
    // Level indexes are zero-based: 0 is beginner, 1 expert, 2 guru. Root was added at beginner
    // level too but holds no row there, so Plain stands alone.
    EXPECT_THAT(shape(browser.widget(), 0), ElementsAre("Plain", " Width"));
    EXPECT_TRUE(shape(browser.widget(), 1).empty());
    EXPECT_THAT(shape(browser.widget(), 2),
                ElementsAre("Root", " Transport", "  Deep", "   GevSCPSPacketSize"));
}

TEST_F(FacadeTest, IntegerLimitsOutsideInt32AreClamped) {
    browser.addCategory("Root", LEVEL_BEGINNER);
    // The row's manager holds 32-bit values while the facade takes 64-bit ones, so the extremes of
    // int64 show that limits are clamped and not truncated; truncating INT64_MAX to 32 bits would
    // give -1.
    browser.addIntFeature("Root", "Big", INT64_MAX, INT64_MIN, INT64_MAX, 1, LEVEL_BEGINNER, false,
                          SELECTOR_NONE);
    show();
    const auto& t = browser.widget()->level(0);
    QtProperty* p = t.ints->propertyByFeatureName("Big");
    EXPECT_EQ(t.ints->minimum(p), INT32_MIN);
    EXPECT_EQ(t.ints->maximum(p), INT32_MAX);
    EXPECT_EQ(t.ints->value(p), INT32_MAX);
    // The arguments are value, minimum, maximum and step. The casts make the types explicit, so
    // that the intended overload is picked. Only the value and minimum lie outside int32 here; the
    // maximum of 5 passes through unchanged.
    browser.modifyFeature("Big", std::int64_t(INT64_MIN), INT64_MIN, std::int64_t(5), 1u, false);
    EXPECT_EQ(t.ints->value(p), INT32_MIN);
    EXPECT_EQ(t.ints->maximum(p), 5);
    // The stored record keeps the full 64-bit value although the row shows INT32_MIN: clamping
    // belongs to the display, not to the data.
    EXPECT_EQ(browser.records(LEVEL_BEGINNER).back().intValue, INT64_MIN);
}

TEST_F(FacadeTest, ModifyFeatureUpdatesEveryLevelThatHasTheRow) {
    // Beginner level is skipped on purpose: the updates below must cope with a level that lacks
    // the rows.
    for (TYPE_LEVEL level : {LEVEL_EXPERT, LEVEL_GURU}) {
        browser.addCategory("Root", level);
        browser.addDoubleFeature("Root", "ExposureTime", 100, 10, 1000, 1, level,
                                 SLIDER_LOGARITHMIC, false, SELECTOR_NONE);
        browser.addEnumFeature("Root", "Mode", 0, {"A", "B", "C"}, level, false, false,
                               SELECTOR_NONE);
    }
    show();
    QCoreApplication::processEvents();
    browser.modifyFeature("ExposureTime", 250.0, 10.0, 1000.0, 1.0, true);
    // With VALUE_ENUMERATION the text is taken as a zero-based index, so "2" selects "C" out of A,
    // B, C.
    browser.modifyFeature("Mode", "2", VALUE_ENUMERATION, false);
    // A type outside the known values must change nothing. Were it applied, the row would show "B"
    // and the record would hold 1, failing the checks below.
    browser.modifyFeature("Mode", "1", TYPE_VALUE(-1), false);
    for (int i : {1, 2}) {
        const auto& t = browser.widget()->level(i);
        QtProperty* e = t.doubles->propertyByFeatureName("ExposureTime");
        EXPECT_DOUBLE_EQ(t.doubles->value(e), 250);
        // The last argument of modifyFeature was true for ExposureTime, which makes the row
        // read-only without touching its slider type.
        EXPECT_TRUE(e->isReadOnly());
        EXPECT_EQ(t.doubles->sliderType(e), SLIDER_LOGARITHMIC);
        EXPECT_EQ(t.enums->propertyByFeatureName("Mode")->valueText(), "C");
        // records() takes the level value, which is one more than the tree index: index 1 is
        // LEVEL_EXPERT and index 2 is LEVEL_GURU.
        EXPECT_EQ(browser.records(TYPE_LEVEL(i + 1)).back().intValue, 2);
    }
    EXPECT_TRUE(receiver.calls.empty()); // updates are not edits
}

TEST_F(FacadeTest, CallsBeforeAnyDialogDoNothing) {
    std::map<std::string, bool> none;
    // With no dialog shown yet there is no widget to forward to, so these calls have to return
    // without effect.
    browser.hideDialog();
    browser.showDialog();
    browser.modifyFeatureStates(none);
    browser.setToolTipText("x", "y");
    EXPECT_FALSE(browser.isVisible());
    EXPECT_EQ(browser.widget(), nullptr);
    // The step count is kept by the facade itself and can be read back before a widget exists.
    browser.setNumberOfSteps(77);
    EXPECT_EQ(browser.getStepSlider(), 77);
    // An update for an unknown name must not create a record.
    browser.modifyFeature("Unknown", "3", VALUE_TEXT, false);
    EXPECT_TRUE(browser.records(LEVEL_BEGINNER).empty());
}

TEST_F(FacadeTest, ReshownDialogReportsEachEditOnce) {
    browser.addCategory("Root", LEVEL_BEGINNER);
    browser.addIntFeature("Root", "Width", 640, 0, 1000, 8, LEVEL_BEGINNER, false, SELECTOR_NONE);
    show();
    QCoreApplication::processEvents();
    EXPECT_TRUE(browser.isVisible());
    // Closes through the widget, not the facade, so the facade has to cope with a dialog that went
    // away without its own closeDialog being called.
    browser.widget()->closeDialog();
    // Drops what the first showing and its closing reported, leaving just the calls of the second.
    receiver.calls.clear();
    show();
    const auto& t = browser.widget()->level(0);
    // Setting the value through the manager takes the same path as a user's edit. If showing again
    // connected the signals a second time, this one change would be listed twice.
    t.ints->setValue(t.ints->propertyByFeatureName("Width"), 320);
    EXPECT_THAT(receiver.calls, ElementsAre("OnIntFeatureChanged Width 320"));
}

TEST_F(FacadeTest, EmptyDialogAfterClearAndHideKeepsRows) {
    browser.addCategory("Root", LEVEL_BEGINNER);
    browser.addIntFeature("Root", "Width", 640, 0, 1000, 8, LEVEL_BEGINNER, false, SELECTOR_NONE);
    // Clears the rows the facade had stored before the dialog is built, so the tree must start
    // with neither Root nor Width.
    browser.clearFeatureItems();
    show();
    QCoreApplication::processEvents();
    EXPECT_TRUE(shape(browser.widget(), 0).empty());
    browser.addCategory("Root", LEVEL_BEGINNER); // straight into the open dialog
    browser.addIntFeature("Root", "Width", 640, 0, 1000, 8, LEVEL_BEGINNER, false, SELECTOR_NONE);
    EXPECT_THAT(shape(browser.widget(), 0), ElementsAre("Root", " Width"));
    // Hiding, unlike closing, keeps the widget and its trees, which is why the rows can still be
    // read and the argument-free showDialog can bring them back.
    browser.hideDialog();
    EXPECT_FALSE(browser.isVisible());
    EXPECT_THAT(shape(browser.widget(), 0), ElementsAre("Root", " Width"));
    browser.showDialog();
    EXPECT_TRUE(browser.isVisible());
}

TEST_F(FacadeTest, StandaloneInsideARunningApplicationReturnsWhenClosed) {
    browser.addCategory("Root", LEVEL_BEGINNER);
    browser.addIntFeature("Root", "Width", 640, 0, 1000, 8, LEVEL_BEGINNER, false, SELECTOR_NONE);
    // Queued before showStandalone because that call blocks until the dialog closes. The zero
    // timer fires once its event loop runs, by which time the widget exists.
    QTimer::singleShot(0, [&] {
        CameraFeatureWidget* w = browser.widget();
        ASSERT_NE(w, nullptr);
        w->level(0).ints->setValue(w->level(0).ints->propertyByFeatureName("Width"), 64);
        w->closeDialog();
    });
    browser.showStandalone(&receiver, 5, 6, states);
    // By the time the call returns the widget is gone, so results have to be read from receiver
    // and states.
    EXPECT_EQ(browser.widget(), nullptr);
    // ASSERT rather than EXPECT, since the next lines index into the vector.
    ASSERT_EQ(receiver.calls.size(), 2u);
    EXPECT_EQ(receiver.calls[0], "OnIntFeatureChanged Width 64");
    // rfind with position 0 is a prefix test. The coordinates and level that follow are left
    // unchecked, as the window's position may vary.
    EXPECT_EQ(receiver.calls[1].rfind("OnFeatureDialogClosed", 0), 0u);
    // The map was passed in empty, so the entry for Width was written by the stand-alone run.
    EXPECT_EQ(states.count("Width"), 1u);
}

} // namespace
