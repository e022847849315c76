// The tree editor's rows and editors: names, commits, typed keys, decimal separators, kept places.
#include "propertyeditor/factories.h"
#include "propertyeditor/slider_edit.h"
#include "propertyeditor/tree_browser.h"
#include "qt_app.h"

#include <QApplication>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QStyleHints>
#include <QTreeWidget>
#include <QWindow>
#include <QtTest>

#include <gtest/gtest.h>

namespace {

// One tree with every kind of row, each manager paired with its factory.
struct EditorTest : ::testing::Test {
    static void SetUpTestSuite() { testApplication(); }
    EditorTest() {
        browser.setFactoryForManager(&ints, &spinBoxes);
        browser.setFactoryForManager(&strings, &lineEdits);
        browser.setFactoryForManager(&enums, &combos);
        browser.setFactoryForManager(&buttons, &buttonFactory);
        browser.setFactoryForManager(&doubles, &sliders);
        category = groups.addProperty("Category");
        browser.addProperty(category);
        browser.resize(500, 400);
    }
    QtProperty* add(QtAbstractPropertyManager& manager, const QString& name) {
        QtProperty* p = manager.addProperty(name);
        p->setFeatureName(name);
        category->addSubProperty(p);
        return p;
    }
    // Makes the row current, so the tree opens its editor.
    QWidget* edit(QtProperty* p) {
        browser.setCurrentItem(browser.items(p).value(0));
        return browser.currentEditor();
    }

    QtGroupPropertyManager groups;
    QtIntPropertyManager ints;
    QtStringPropertyManager strings;
    QtEnumPropertyManager enums;
    QtButtonPropertyManager buttons;
    QtDoublePropertyManager doubles;
    QtSpinBoxFactory spinBoxes;
    QtLineEditFactory lineEdits;
    QtEnumEditorFactory combos;
    QtButtonFactory buttonFactory;
    QtSliderSpinBoxFactory sliders;
    QtTreePropertyBrowser browser;
    QtProperty* category = nullptr;
};

// Input as the window system hands it over, without handling what it posts (QTest's own clicks
// and keys handle that after each event): a press and a release.
void Key(QWindow* window, int key, const QString& text) {
    qt_handleKeyEvent(window, QEvent::KeyPress, key, Qt::NoModifier, text);
    qt_handleKeyEvent(window, QEvent::KeyRelease, key, Qt::NoModifier, text);
}
void Click(QWindow* window, const QPoint& at) {
    const QPointF global = window->mapToGlobal(at);
    qt_handleMouseEvent(window, at, global, Qt::LeftButton, Qt::LeftButton,
                        QEvent::MouseButtonPress, Qt::NoModifier, ++QTest::lastMouseTimestamp);
    qt_handleMouseEvent(window, at, global, Qt::NoButton, Qt::LeftButton,
                        QEvent::MouseButtonRelease, Qt::NoModifier, ++QTest::lastMouseTimestamp);
    QTest::lastMouseTimestamp += QGuiApplication::styleHints()->mouseDoubleClickInterval();
}

TEST_F(EditorTest, EditorsAreNamedAndReadOnlyRowsShowLabels) {
    QtProperty* i = add(ints, "Width");
    ints.setRange(i, 0, 1000);
    ints.setValue(i, 640);
    QtProperty* s = add(strings, "Name");
    strings.setValue(s, "cam");
    QtProperty* e = add(enums, "Mode");
    enums.setEnumNames(e, {"Off", "On"});
    enums.setValue(e, 1);
    QtProperty* b = add(buttons, "Reset");
    b->setStatusTip("Execute");
    QtProperty* d = add(doubles, "Gain");
    doubles.setRange(d, 0, 10);
    doubles.setValue(d, 2.5);
    struct Row {
        QtProperty* property;
        const char* editor;
        const char* label;
    } rows[] = {{i, "QSpinBox", "640"},
                {s, "QLineEdit", "cam"},
                {e, "QComboBox", "On"},
                {b, "QPushButton", "Execute"},
                {d, "QtSliderEdit", "2.50"}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.editor);
        QWidget* editor = edit(row.property);
        ASSERT_NE(editor, nullptr);
        EXPECT_EQ(editor->objectName(), row.editor);
        row.property->setReadOnly(true);
        browser.setCurrentItem(nullptr);
        auto* label = qobject_cast<QLabel*>(edit(row.property));
        ASSERT_NE(label, nullptr);
        EXPECT_EQ(label->objectName(), "QLabel");
        EXPECT_EQ(label->text(), row.label);
        browser.setCurrentItem(nullptr);
    }
}

TEST_F(EditorTest, IntegerAndTextCommitOnlyWhenEditingFinishes) {
    QtProperty* i = add(ints, "Width");
    ints.setRange(i, 0, 1000);
    QtProperty* s = add(strings, "Name");
    QSignalSpy intChanges(&ints, &QtIntPropertyManager::valueChanged);
    QSignalSpy textChanges(&strings, &QtStringPropertyManager::valueChanged);

    auto* spin = qobject_cast<QSpinBox*>(edit(i));
    ASSERT_NE(spin, nullptr);
    EXPECT_FALSE(spin->keyboardTracking());
    spin->selectAll();
    QTest::keyClicks(spin, "320");
    EXPECT_EQ(intChanges.count(), 0);
    EXPECT_EQ(ints.value(i), 0);
    QTest::keyClick(spin, Qt::Key_Return);
    EXPECT_EQ(ints.value(i), 320);
    EXPECT_EQ(intChanges.count(), 1);

    auto* line = qobject_cast<QLineEdit*>(edit(s));
    ASSERT_NE(line, nullptr);
    QTest::keyClicks(line, "abc");
    EXPECT_EQ(textChanges.count(), 0);
    QTest::keyClick(line, Qt::Key_Enter);
    EXPECT_EQ(strings.value(s), "abc");
    EXPECT_EQ(textChanges.count(), 1);
}

TEST_F(EditorTest, EnumerationCommitsAtOnceAndButtonReportsPress) {
    QtProperty* e = add(enums, "Mode");
    enums.setEnumNames(e, {"A", "B", "C"});
    auto* combo = qobject_cast<QComboBox*>(edit(e));
    ASSERT_NE(combo, nullptr);
    combo->setCurrentIndex(2);
    EXPECT_EQ(enums.value(e), 2);

    QtProperty* b = add(buttons, "Start");
    b->setStatusTip("Go");
    QSignalSpy pressed(&buttons, &QtButtonPropertyManager::pressed);
    auto* button = qobject_cast<QPushButton*>(edit(b));
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->text(), "Go");
    button->click();
    ASSERT_EQ(pressed.count(), 1);
    EXPECT_EQ(pressed.at(0).at(0).value<QtProperty*>(), b);
}

TEST_F(EditorTest, SliderAttributesAndOpenEditKeepsItsValues) {
    QtProperty* d = add(doubles, "ExposureTime");
    QSignalSpy steps(&doubles, &QtDoublePropertyManager::sliderStepChanged);
    QSignalSpy types(&doubles, &QtDoublePropertyManager::sliderTypeChanged);
    EXPECT_EQ(doubles.sliderStep(d), 10);
    doubles.setSliderStep(d, -5);
    EXPECT_EQ(doubles.sliderStep(d), 0);
    EXPECT_EQ(steps.count(), 1);
    doubles.setSliderType(d, 0);
    EXPECT_EQ(types.count(), 0);
    doubles.setSliderType(d, 1);
    EXPECT_EQ(types.count(), 1);
    EXPECT_EQ(doubles.sliderStep(nullptr), 0);
    EXPECT_EQ(doubles.sliderType(nullptr), 0);

    doubles.setSliderStep(d, 1000);
    doubles.setRange(d, 0, 100);
    doubles.setValue(d, 50);
    auto* slider = qobject_cast<QtSliderEdit*>(edit(d));
    ASSERT_NE(slider, nullptr);
    EXPECT_EQ(sliders.currentEdit(), slider);
    EXPECT_EQ(slider->sliderPosition(), 968);
    doubles.setValue(d, 10);
    doubles.setRange(d, 0, 20);
    EXPECT_DOUBLE_EQ(slider->spinBox()->value(), 50);
    EXPECT_EQ(slider->sliderPosition(), 968);
    EXPECT_EQ(browser.treeWidget()->topLevelItem(0)->child(0)->text(1), "10.00");

    // Moving the slider commits only on release.
    slider->slider()->setValue(900);
    EXPECT_DOUBLE_EQ(doubles.value(d), 10);
    emit slider->slider()->sliderReleased();
    EXPECT_DOUBLE_EQ(doubles.value(d), 20); // 33.34 kept inside the new range
    browser.setCurrentItem(nullptr);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(sliders.currentEdit(), nullptr);
}

// Typing on a row right after a click on it: every key reaches the row's editor, whose whole
// text the first one replaces, and nothing is committed before Return; a click on the value
// gives the editor the keyboard with its text selected.
TEST_F(EditorTest, EveryKeyTypedAfterAClickReachesTheEditorAndReturnCommits) {
    QtProperty* width = add(ints, "Width");
    ints.setRange(width, 0, 4096);
    ints.setValue(width, 320);
    QtProperty* name = add(strings, "Name");
    strings.setValue(name, "cam");
    QtProperty* gain = add(doubles, "Gain");
    doubles.setRange(gain, 0, 100);
    doubles.setValue(gain, 1.5);
    QSignalSpy committedInts(&ints, &QtIntPropertyManager::valueChanged);
    QSignalSpy committedStrings(&strings, &QtStringPropertyManager::valueChanged);
    QSignalSpy committedDoubles(&doubles, &QtDoublePropertyManager::valueChanged);
    browser.setExpanded(browser.items(category).first(), true);
    browser.show();
    QVERIFY(QTest::qWaitForWindowExposed(&browser));
    QTreeWidget* tree = browser.treeWidget();
    const struct {
        QtProperty* row;
        int column;
        const char* typed;
        const char* expected;
    } cases[] = {
        {width, 0, "256", "256"},    {width, 1, "128", "128"},  {name, 0, "left", "left"},
        {name, 1, "right", "right"}, {gain, 0, "7.25", "7.25"},
    };
    // Numbers in the user's notation.
    const auto notation = [](const char* text) {
        return QString(text).replace('.', QLocale().decimalPoint());
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.expected) + " typed in column " + std::to_string(c.column));
        browser.setCurrentItem(nullptr);
        tree->setFocus();
        QTreeWidgetItem* item =
            tree->topLevelItem(0)->child(category->subProperties().indexOf(c.row));
        const QPoint at = tree->visualItemRect(item).topLeft() +
                          QPoint(tree->header()->sectionPosition(c.column) + 20, 5);
        QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, at);
        ASSERT_NE(browser.currentEditor(), nullptr);
        // Each key to the widget that has the keyboard, as the window system sends it.
        const int before =
            committedInts.count() + committedStrings.count() + committedDoubles.count();
        for (const QChar ch : notation(c.typed))
            QTest::keyClicks(QApplication::focusWidget(), QString(ch));
        EXPECT_EQ(committedInts.count() + committedStrings.count() + committedDoubles.count(),
                  before)
            << "committed while typing";
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        EXPECT_TRUE(c.row->valueText().startsWith(notation(c.expected)))
            << c.row->valueText().toStdString();
    }
    EXPECT_EQ(ints.value(width), 128);
    EXPECT_EQ(strings.value(name), "right");
    EXPECT_DOUBLE_EQ(doubles.value(gain), 7.25);
}

// Clicks into a number row's value, as the window system delivers them: the first opens the
// row's editor and a second lands in it, on a decimal row's slider or its field. Return after
// them writes nothing (not even the value rounded to the two decimals it shows), a text the field
// refuses keeps the value, and a typed one is written exactly. Run in the C and a German locale.
TEST_F(EditorTest, ClicksIntoANumberRowAndReturnWriteOnlyWhatWasTyped) {
    const QLocale user;
    const QString point = user.decimalPoint(), group = user.groupSeparator();
    QtProperty* gain = add(doubles, "Gain");
    doubles.setRange(gain, -100, 100);
    doubles.setSliderStep(gain, 1000);
    QtProperty* count = add(ints, "Count");
    ints.setRange(count, 0, 1000);
    browser.setExpanded(browser.items(category).first(), true);
    browser.show();
    browser.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&browser));
    QWindow* window = browser.window()->windowHandle();
    QTreeWidget* tree = browser.treeWidget();
    QSignalSpy committedDoubles(&doubles, &QtDoublePropertyManager::valueChanged);
    QSignalSpy committedInts(&ints, &QtIntPropertyManager::valueChanged);
    const struct {
        QtProperty* row;
        QString typed; // nothing: Return alone
        bool refused;
        double written; // the value after Return
    } cases[] = {
        {gain, "", false, 4.256},
        {gain, "7" + group + "5", true, 4.256},
        {gain, "2" + point + "5", false, 2.5},
        {count, "", false, 640},
        {count, "1" + group + "5", true, 640},
        {count, "128", false, 128},
    };
    // Across the value cell: a decimal row's slider takes its left part, its field the right.
    for (const double across : {0.05, 0.25, 0.5, 0.9})
        for (const auto& c : cases) {
            SCOPED_TRACE(c.row->propertyName().toStdString() + " at " + std::to_string(across) +
                         " <- '" + c.typed.toStdString() + "'");
            browser.setCurrentItem(nullptr);
            doubles.setValue(gain, 4.256);
            ints.setValue(count, 640);
            committedDoubles.clear();
            committedInts.clear();
            QTreeWidgetItem* item =
                tree->topLevelItem(0)->child(category->subProperties().indexOf(c.row));
            const QRect row = tree->visualItemRect(item);
            const int x =
                tree->header()->sectionPosition(1) + int(tree->header()->sectionSize(1) * across);
            const QPoint at =
                tree->viewport()->mapTo(browser.window(), QPoint(x, row.center().y()));
            for (int click = 0; click < 2; ++click)
                QTest::mouseClick(window, Qt::LeftButton, {}, at);
            ASSERT_NE(browser.currentEditor(), nullptr);
            EXPECT_EQ(committedDoubles.count() + committedInts.count(), 0) << "a click wrote";
            // The second click has placed the caret: the user's text replaces the whole.
            if (!c.typed.isEmpty())
                QTest::keyClick(window, Qt::Key_A, Qt::ControlModifier);
            for (const QChar ch : c.typed)
                QTest::keyClick(window, ch.toLatin1());
            QTest::keyClick(window, Qt::Key_Return);
            const double now = c.row == gain ? doubles.value(gain) : ints.value(count);
            EXPECT_EQ(now, c.written);
            EXPECT_EQ(committedDoubles.count() + committedInts.count(),
                      !c.typed.isEmpty() && !c.refused ? 1 : 0);
            auto* field = browser.currentEditor()->findChild<QAbstractSpinBox*>();
            if (field == nullptr)
                field = qobject_cast<QAbstractSpinBox*>(browser.currentEditor());
            ASSERT_NE(field, nullptr);
            EXPECT_EQ(field->text().toStdString(), c.row->valueText().toStdString())
                << "the field does not show the row's value";
        }
}

// A busy desktop hands the program a Return, a click on the row's name and the next value's keys
// in one batch: the editor's close that the Return asked for comes through before the click, so
// the keys typed after it stay in the row's editor, whole, and nothing is written before the
// next Return (a close coming later took the keyboard back to the tree: the focus loss wrote the
// first digit, and the keys after it were lost). Each case with its row's own kind of field.
TEST_F(EditorTest, KeysTypedAfterReturnAndAClickInOneBatchStayInTheEditor) {
    const QString point = QLocale().decimalPoint();
    QtProperty* gain = add(doubles, "Gain");
    doubles.setRange(gain, 0, 100);
    QtProperty* count = add(ints, "Count");
    ints.setRange(count, 0, 1000);
    browser.setExpanded(browser.items(category).first(), true);
    browser.show();
    browser.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&browser));
    QWindow* window = browser.window()->windowHandle();
    QTreeWidget* tree = browser.treeWidget();
    QSignalSpy committedDoubles(&doubles, &QtDoublePropertyManager::valueChanged);
    QSignalSpy committedInts(&ints, &QtIntPropertyManager::valueChanged);
    const struct {
        QtProperty* row;
        QString typed;
        double written;
    } cases[] = {{gain, "3" + point + "5", 3.5}, {count, "128", 128}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.row->propertyName().toStdString());
        doubles.setValue(gain, 2.5);
        ints.setValue(count, 640);
        browser.setCurrentItem(browser.items(c.row).first());
        QTreeWidgetItem* item =
            tree->topLevelItem(0)->child(category->subProperties().indexOf(c.row));
        const QRect row = tree->visualItemRect(item);
        const auto inWindow = [&](int x) {
            return tree->viewport()->mapTo(browser.window(), QPoint(x, row.center().y()));
        };
        const QPoint value = inWindow(tree->header()->sectionPosition(1) + 5);
        const QPoint name = inWindow(tree->header()->sectionPosition(0) + 20);
        QTest::mouseClick(window, Qt::LeftButton, {}, value);
        QApplication::processEvents();
        committedDoubles.clear();
        committedInts.clear();
        // The batch: what it posts waits until the first typed key is handled.
        Key(window, Qt::Key_Return, "\r");
        Click(window, name);
        Key(window, c.typed.at(0).unicode(), c.typed.left(1));
        QApplication::processEvents();
        for (const QChar ch : c.typed.mid(1)) {
            Key(window, ch.unicode(), ch);
            QApplication::processEvents();
        }
        auto* field = browser.currentEditor()->findChild<QAbstractSpinBox*>();
        if (field == nullptr)
            field = qobject_cast<QAbstractSpinBox*>(browser.currentEditor());
        ASSERT_NE(field, nullptr);
        EXPECT_EQ(field->text().toStdString(), c.typed.toStdString()) << "a key was lost";
        EXPECT_EQ(committedDoubles.count() + committedInts.count(), 0) << "written before Return";
        QTest::keyClick(window, Qt::Key_Return);
        QApplication::processEvents();
        EXPECT_EQ(c.row == gain ? doubles.value(gain) : ints.value(count), c.written);
    }
}

// Number fields read the user's decimal separator and refuse its group separator visibly: a
// value typed with one (which, dropped, would join two numbers: "5000,5" read as 50005 in the C
// locale) shows in red and Return keeps the value as it was. The rows show the user's
// separator. Run in the C and in a German locale.
TEST_F(EditorTest, NumberFieldsReadTheUsersDecimalSeparatorAndRefuseItsGroupSeparator) {
    const QLocale user;
    const QString point = user.decimalPoint(), group = user.groupSeparator();
    QtProperty* exposure = add(doubles, "Exposure");
    doubles.setRange(exposure, 0, 100000);
    doubles.setValue(exposure, 1);
    QtProperty* height = add(ints, "Height");
    ints.setRange(height, 0, 100000);
    ints.setValue(height, 1);
    browser.setExpanded(browser.items(category).first(), true);
    browser.show();
    QVERIFY(QTest::qWaitForWindowExposed(&browser));
    const struct {
        QtProperty* row;
        QString typed;
        bool refused;
        double committed;
    } cases[] = {
        {exposure, "5000" + point + "5", false, 5000.5},
        {exposure, "5000" + group + "5", true, 5000.5},
        {height, "1" + group + "024", true, 1},
        {height, "1024", false, 1024},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed.toStdString());
        browser.setCurrentItem(browser.items(c.row).first());
        browser.treeWidget()->setFocus();
        for (const QChar ch : c.typed)
            QTest::keyClicks(QApplication::focusWidget(), QString(ch));
        auto* field = qobject_cast<QAbstractSpinBox*>(QApplication::focusWidget());
        ASSERT_NE(field, nullptr);
        EXPECT_EQ(field->text().toStdString(), c.typed.toStdString()) << "a key was not taken";
        auto* text = field->findChild<QLineEdit*>();
        ASSERT_NE(text, nullptr);
        EXPECT_EQ(text->palette().color(QPalette::Text) == QColor(200, 0, 0), c.refused);
        QTest::keyClick(field, Qt::Key_Return);
        if (c.row == exposure)
            EXPECT_DOUBLE_EQ(doubles.value(exposure), c.committed);
        else
            EXPECT_EQ(ints.value(height), int(c.committed));
        if (c.refused)
            EXPECT_EQ(field->text(), c.row->valueText()) << "the refused text stays";
    }
    doubles.setValue(exposure, 2.5);
    EXPECT_EQ(exposure->valueText().toStdString(), ("2" + point + "50").toStdString());
}

// A row of a hexadecimal number shows "0x00FF" and takes the value typed in decimal or with
// "0x"; a key that is no digit of the number is not taken, as in any number field.
TEST_F(EditorTest, HexadecimalRowsShowHexAndTakeDecimalOrHex) {
    QtProperty* hex = add(ints, "TestHex");
    ints.setRange(hex, 0, 0x7FFFFFFF);
    ints.setDisplayBase(hex, 16);
    QtProperty* plain = add(ints, "Plain");
    ints.setRange(plain, 0, 1000);
    ints.setValue(plain, 255);
    EXPECT_EQ(hex->valueText(), "0x0000");
    EXPECT_EQ(plain->valueText(), "255");
    browser.setExpanded(browser.items(category).first(), true);
    browser.show();
    QVERIFY(QTest::qWaitForWindowExposed(&browser));
    const struct {
        const char* typed;
        int committed;
        const char* shown;
    } cases[] = {
        {"255", 255, "0x00FF"},   {"0x1a2b3", 0x1a2b3, "0x1A2B3"}, {"0XFF", 255, "0x00FF"},
        {"4096", 4096, "0x1000"}, {"12g", 12, "0x000C"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        browser.setCurrentItem(nullptr);
        auto* spin = qobject_cast<QSpinBox*>(edit(hex));
        ASSERT_NE(spin, nullptr);
        EXPECT_EQ(spin->text(), hex->valueText());
        spin->selectAll();
        QTest::keyClicks(spin, c.typed);
        QTest::keyClick(spin, Qt::Key_Return);
        EXPECT_EQ(ints.value(hex), c.committed);
        EXPECT_EQ(hex->valueText().toStdString(), c.shown);
        EXPECT_EQ(spin->text().toStdString(), c.shown);
    }
    // A read-only row shows the same form.
    hex->setReadOnly(true);
    browser.setCurrentItem(nullptr);
    auto* label = qobject_cast<QLabel*>(edit(hex));
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->text(), "0x000C");
}

// A row whose editor is open keeps its height when its value changes, so the rows below it stay
// where the user sees them.
TEST_F(EditorTest, RowsKeepTheirPlacesWhenTheEditedRowChanges) {
    QtProperty* width = add(ints, "Width");
    ints.setRange(width, 0, 4096);
    QtProperty* height = add(ints, "Height");
    browser.setExpanded(browser.items(category).first(), true);
    browser.show();
    QVERIFY(QTest::qWaitForWindowExposed(&browser));
    QTreeWidget* tree = browser.treeWidget();
    QTreeWidgetItem* below = tree->topLevelItem(0)->child(1);
    const QRect before = tree->visualItemRect(below);
    ASSERT_NE(edit(width), nullptr);
    ints.setValue(width, 640);
    QApplication::processEvents();
    EXPECT_EQ(tree->visualItemRect(below), before);
    EXPECT_EQ(height->valueText(), "0");
}

TEST_F(EditorTest, LookupByFeatureNameAndRowsFollowManagers) {
    QtProperty* a = add(ints, "Width");
    add(ints, "Height");
    EXPECT_EQ(ints.propertyByFeatureName("Width"), a);
    EXPECT_EQ(ints.propertyByFeatureName("Depth"), nullptr);
    QTreeWidget* tree = browser.treeWidget();
    ASSERT_EQ(tree->topLevelItem(0)->childCount(), 2);
    ints.setValue(a, 7);
    EXPECT_EQ(tree->topLevelItem(0)->child(0)->text(1), "7");
    category->removeSubProperty(a);
    EXPECT_EQ(tree->topLevelItem(0)->childCount(), 1);
    ints.clear();
    EXPECT_EQ(tree->topLevelItem(0)->childCount(), 0);
    EXPECT_EQ(tree->headerItem()->text(0), "Features");
    EXPECT_EQ(tree->headerItem()->text(1), "Value");
    browser.clear();
    EXPECT_EQ(tree->topLevelItemCount(), 0);
}

// A pixel of each row's name cell, away from the text: selector rows and selected rows get their
// own background, plain rows the view's base colours.
TEST_F(EditorTest, RowColoursByRole) {
    QtProperty* selector = add(ints, "Selector");
    selector->setSelector(0);
    QtProperty* selected = add(ints, "Selected");
    selected->setSelector(1);
    add(ints, "Plain");
    browser.setExpanded(browser.items(category).first(), true);
    browser.show();
    QApplication::processEvents();
    QTreeWidget* tree = browser.treeWidget();
    const QImage image = tree->viewport()->grab().toImage();
    auto pixelOfRow = [&](int child) {
        const QRect r = tree->visualItemRect(tree->topLevelItem(0)->child(child));
        return QColor(image.pixel(r.right() - 3, r.center().y()));
    };
    EXPECT_EQ(pixelOfRow(0), QColor(179, 218, 255));
    EXPECT_EQ(pixelOfRow(1), QColor(204, 230, 255));
    const QColor plain = pixelOfRow(2);
    EXPECT_NE(plain, QColor(179, 218, 255));
    EXPECT_NE(plain, QColor(204, 230, 255));
}

} // namespace
