// The feature widget: reports suppressed while loading, each row kind's slot, rows and their
// attributes, state maps, the close report, and row selection.
#include "VZFeatureBrowserWidget/CameraFeatureWidget.h"
#include "propertyeditor/managers.h"
#include "propertyeditor/tree_browser.h"
#include "qt_app.h"
#include "recording_receiver.h"

#include <QComboBox>
#include <QStackedWidget>
#include <QTextEdit>
#include <QTreeWidget>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace {

// Fixture that drives the widget directly, without the facade. fill() and editAll() are a pair:
// the second finds by name the rows the first created, so a level must be filled before it is
// edited.
struct WidgetTest : ::testing::Test {
    static void SetUpTestSuite() { testApplication(); }
    // LEVEL_EXPERT is the level the dialog opens on, seen later as shownLevel() 1.
    WidgetTest() : widget(&receiver, 10, 20, LEVEL_EXPERT, nullptr) {}

    // One row of every kind under "Root" at `level`.
    void fill(TYPE_LEVEL level) {
        // Has to come first: a row whose category is missing is dropped.
        widget.addCategory("Root", level);
        widget.addIntFeature("Root", "Width", 640, 0, 1000, 8, level, false, false, SELECTOR_NONE);
        widget.addDoubleFeature("Root", "Gain", 1.5, 0, 10, 0.1, level, SLIDER_LINEAR, false, false,
                                SELECTOR_NONE);
        widget.addStringFeature("Root", "Name", "cam", level, false, false, ADDRESS_NONE,
                                SELECTOR_NONE);
        // Same row kind as Name, but ADDRESS_IPV4 gives it an input mask and sends its edits to
        // OnAddressFeatureChanged.
        widget.addStringFeature("Root", "CurrentIPAddress", "10.0.0.1", level, false, false,
                                ADDRESS_IPV4, SELECTOR_NONE);
        widget.addEnumFeature("Root", "Mode", 0, {"Off", "On", "Auto"}, level, false, false, false,
                              SELECTOR_IS_SELECTOR);
        // The last flag is what separates this from Mode: with it set, an enum row is reported
        // through OnBoolFeatureChanged with just its index.
        widget.addEnumFeature("Root", "Reverse", 0, {"False", "True"}, level, false, false, true,
                              SELECTOR_NONE);
        widget.addCommandFeature("Root", "AcquisitionStart", "Execute", level, SELECTOR_NONE);
    }
    QtProperty* row(int level, QtAbstractPropertyManager* manager, const char* name) {
        (void)level;
        return manager->propertyByFeatureName(name);
    }
    // Edits every row of the level as a user would, through its manager.
    void editAll(int i) {
        const auto& t = widget.level(i);
        // The values here differ from those set by fill(), so every call is a real change; a value
        // equal to the current one would be no edit to report.
        t.ints->setValue(t.ints->propertyByFeatureName("Width"), 320);
        t.doubles->setValue(t.doubles->propertyByFeatureName("Gain"), 2.5);
        t.strings->setValue(t.strings->propertyByFeatureName("Name"), "x");
        t.strings->setValue(t.strings->propertyByFeatureName("CurrentIPAddress"), "10.0.0.2");
        t.enums->setValue(t.enums->propertyByFeatureName("Mode"), 1);
        t.enums->setValue(t.enums->propertyByFeatureName("Reverse"), 1);
        // A button row has no value to set, so its signal is emitted directly.
        emit t.buttons->pressed(t.buttons->propertyByFeatureName("AcquisitionStart"));
    }

    // Declared before widget, whose constructor takes its address, so it is built first and
    // destroyed last.
    RecordingReceiver receiver;
    CameraFeatureWidget widget;
};

TEST_F(WidgetTest, LoadingSuppressesReportsAndEachKindReportsItsSlot) {
    fill(LEVEL_BEGINNER);
    widget.connectFeatureSignals();
    // Signals are already connected at this point, so the silence that follows is due to this flag
    // alone.
    widget.loading = true;
    editAll(0);
    EXPECT_THAT(receiver.calls, IsEmpty());
    // Filled after connectFeatureSignals, yet its edits are reported below: rows added later need
    // no new connection.
    fill(LEVEL_GURU);
    widget.loading = false;
    editAll(2);
    // The order is that of editAll(). An enum reports both text and index, "On 1", while a bool
    // reports the index only.
    EXPECT_THAT(receiver.calls,
                ElementsAre("OnIntFeatureChanged Width 320", "OnDoubleFeatureChanged Gain 2.5",
                            "OnStringFeatureChanged Name x",
                            "OnAddressFeatureChanged CurrentIPAddress 10.0.0.2",
                            "OnEnumFeatureChanged Mode On 1", "OnBoolFeatureChanged Reverse 1",
                            "OnCommandFeatureExecuted AcquisitionStart"));
}

TEST_F(WidgetTest, ReceiversOwnIntChangeIsNotReportedAgain) {
    fill(LEVEL_BEGINNER);
    widget.connectFeatureSignals();
    const auto& t = widget.level(0);
    QtProperty* width = t.ints->propertyByFeatureName("Width");
    // Imitates a device that corrects a value while handling the report: 100 comes in and 108 is
    // written back from inside the callback. If that nested change were reported too, the hook
    // would be called again with 108 and write 116.
    receiver.onInt = [&](const std::string&, std::int64_t v) { t.ints->setValue(width, v + 8); };
    t.ints->setValue(width, 100);
    EXPECT_THAT(receiver.calls, ElementsAre("OnIntFeatureChanged Width 100"));
    // The nested change is still applied to the row; only its report is held back.
    EXPECT_EQ(t.ints->value(width), 108);
}

TEST_F(WidgetTest, RowsNeedTheirCategoryAndCarryTheirAttributes) {
    // Neither this row nor the subcategory below has a parent in the tree, so both must be
    // ignored. The counts of 1 further down are then the Width and Root that fill() adds.
    widget.addIntFeature("Missing", "Width", 1, 0, 10, 1, LEVEL_BEGINNER, false, false,
                         SELECTOR_NONE);
    widget.addSubCategory("Missing", "Sub", LEVEL_BEGINNER);
    fill(LEVEL_BEGINNER);
    const auto& t = widget.level(0);
    EXPECT_EQ(t.ints->properties().size(), 1);
    EXPECT_EQ(t.groups->properties().size(), 1);
    QtProperty* ip = t.strings->propertyByFeatureName("CurrentIPAddress");
    EXPECT_EQ(t.strings->inputMask(ip), "000.000.000.000");
    // The whatsThis text carries data for the row instead of help: "1" on this IPv4 row, and the
    // step, "0.1", on the double row.
    EXPECT_EQ(ip->whatsThis(), "1");
    EXPECT_EQ(t.doubles->propertyByFeatureName("Gain")->whatsThis(), "0.1");
    // No step count is set in this test, so 1000 is the widget's default.
    EXPECT_EQ(t.doubles->sliderStep(t.doubles->propertyByFeatureName("Gain")), 1000);
    EXPECT_EQ(t.enums->propertyByFeatureName("Mode")->selector(), SELECTOR_IS_SELECTOR);
    // The caption given to addCommandFeature is stored as the button row's status tip.
    EXPECT_EQ(t.buttons->propertyByFeatureName("AcquisitionStart")->statusTip(), "Execute");
    // Update mode finds the row by name and kind.
    widget.addIntFeature("Root", "Width", 5, 0, 4, 2, LEVEL_BEGINNER, true, true, SELECTOR_NONE);
    QtProperty* width = t.ints->propertyByFeatureName("Width");
    // The new value 5 lies above the new maximum 4 and is pulled down to it, which also shows that
    // the limits were updated along with the value.
    EXPECT_EQ(t.ints->value(width), 4);
    EXPECT_TRUE(width->isReadOnly());
    EXPECT_THAT(receiver.calls, IsEmpty());
}

TEST_F(WidgetTest, EmptyStateMapMakesEveryRowEditableAndListsThem) {
    fill(LEVEL_BEGINNER);
    // Makes a row read-only first; otherwise the rows would be editable from the start and the
    // reset could not be seen.
    for (QtProperty* p : widget.level(0).ints->properties())
        p->setReadOnly(true);
    std::map<std::string, bool> states;
    // The map works in both directions. Empty, it is filled with the row names and the rows become
    // editable; with entries, it is applied to the rows.
    widget.modifyFeatureStates(states);
    for (const auto& [name, readOnly] : states)
        EXPECT_FALSE(readOnly) << name;
    // Seven is one entry per row added by fill(); the category Root is not listed. The count also
    // matters because the loop above would pass on a map left empty.
    EXPECT_EQ(states.size(), 7u);
    EXPECT_FALSE(widget.level(0).ints->propertyByFeatureName("Width")->isReadOnly());
    // True means read-only. The map still holds the other six names as false.
    states["Width"] = true;
    widget.modifyFeatureStates(states);
    EXPECT_TRUE(widget.level(0).ints->propertyByFeatureName("Width")->isReadOnly());
}

TEST_F(WidgetTest, CloseReportsPositionAndLastLevelAndEmptiesTrees) {
    fill(LEVEL_BEGINNER);
    fill(LEVEL_EXPERT);
    widget.connectFeatureSignals();
    widget.showFeatureDialog();
    // Lets Qt handle the pending show events before visibility and position are read.
    QCoreApplication::processEvents();
    EXPECT_TRUE(widget.featureDialog()->isVisible());
    EXPECT_EQ(widget.shownLevel(), 1);
    // Moves from expert to guru, a level with no rows, so the close report must follow the combo
    // box and not the level given at construction.
    widget.visibilityCombo()->setCurrentIndex(2);
    auto* stack = widget.featureDialog()->findChild<QStackedWidget*>();
    // Combo index, level index and stacked page have to agree: entry 2 must bring up the tree of
    // level 2.
    EXPECT_EQ(stack->currentWidget(), widget.level(2).browser);
    // Read before closing, so the report can be compared with the place where the dialog last
    // stood.
    const QPoint at = widget.featureDialog()->pos();
    widget.closeDialog();
    EXPECT_FALSE(widget.isDialogVisible());
    ASSERT_FALSE(receiver.calls.empty());
    // The level is reported as its one-based value: index 2 gives 3. Only the last call is
    // checked, since others may come before it.
    EXPECT_EQ(receiver.calls.back(), "OnFeatureDialogClosed " + std::to_string(at.x()) + " " +
                                         std::to_string(at.y()) + " 3");
    // Closing has to empty both the tree items and the managers' properties, on the unfilled level
    // as well as the filled ones.
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(widget.level(i).browser->treeWidget()->topLevelItemCount(), 0);
        EXPECT_TRUE(widget.level(i).ints->properties().isEmpty());
    }
}

TEST_F(WidgetTest, SelectingARowReportsItAndDescriptionShowsTitle) {
    fill(LEVEL_EXPERT);
    widget.connectFeatureSignals();
    QtTreePropertyBrowser* browser = widget.level(1).browser;
    // Root is the only top-level item and Width the first row fill() puts under it, so this
    // selects Width.
    browser->setCurrentItem(browser->topLevelItems().first()->children().first());
    EXPECT_THAT(receiver.calls, ElementsAre("OnFeatureSelected Width"));
    // Set while Width is the current row, so the pane must refresh at once, with the name as title
    // on the first line and the text below it.
    widget.setToolTipText("Width", "Image width");
    EXPECT_EQ(widget.descriptionPane()->toPlainText().toStdString(), "Width\nImage width");
}

} // namespace
