// The slider's position-to-value mappings, the slider edit's commits and what moves its slider.
#include "propertyeditor/slider_edit.h"
#include "qt_app.h"

#include <QApplication>
#include <QDoubleSpinBox>
#include <QLocale>
#include <QSignalSpy>
#include <QSlider>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QWheelEvent>
#include <QtTest>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

// Steps and maximum vary per test, while the lower limit stays at the mapping's default, which the
// expectations below take as 0.
SliderMapping logarithmic(int steps, double maximum) {
    SliderMapping m;
    m.sliderMaximum = steps;
    m.maximum = maximum;
    m.type = 1;
    return m;
}

TEST(SliderMapping, LogarithmicPositionsAndValues) {
    const SliderMapping m = logarithmic(1000, 100);
    EXPECT_DOUBLE_EQ(m.valueAt(0), 0);
    // The expected numbers fit maximum * (1 - log(steps - position) / log(steps)): at 500 that is
    // 100 * (1 - 6.2146 / 6.9078) = 10.034, and at 900 it is 100 * (1 - 2/3).
    EXPECT_NEAR(m.valueAt(500), 10.034, 0.001);
    EXPECT_NEAR(m.valueAt(900), 33.333, 0.001);
    // One step is left here and log(1) is 0, so the maximum is already reached. The next position
    // would need log(0) and has to give the maximum as well.
    EXPECT_DOUBLE_EQ(m.valueAt(999), 100);
    EXPECT_DOUBLE_EQ(m.valueAt(1000), 100);
    // The inverse: 1000 - 1000^(1 - 50/100) = 968.4, cut to a whole position.
    EXPECT_EQ(m.positionOf(50), 968);
    EXPECT_EQ(m.positionOf(0), 0);
}

TEST(SliderMapping, LinearPositionsAndValues) {
    SliderMapping m;
    m.sliderMaximum = 100;
    m.minimum = -10;
    m.maximum = 10;
    // A range of 20 over 100 slider steps. Value 5 lies 15 above the minimum, and 15 / 0.2 gives
    // position 75.
    EXPECT_DOUBLE_EQ(m.step(), 0.2);
    EXPECT_DOUBLE_EQ(m.valueAt(0), -10);
    EXPECT_DOUBLE_EQ(m.valueAt(50), 0);
    EXPECT_EQ(m.positionOf(5), 75);
    EXPECT_EQ(m.positionOf(-10), 0);
}

// Limits that would divide by zero or take the logarithm of zero, and positions or values far
// outside the range: each maps to a position inside the slider and a finite value.
TEST(SliderMapping, DegenerateLimitsStayInside) {
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // In each case the position goes only to valueAt and the value only to positionOf, so the two
    // need not match each other.
    struct Case {
        const char* what;
        int sliderMax;
        double minimum, maximum;
        int type;
        int position;
        double value;
        int expectedPosition;
    } cases[] = {
        {"no slider steps, linear", 0, 0, 10, 0, 5, 3, 0},
        {"no slider steps, log", 0, 0, 10, 1, 5, 3, 0},
        {"empty range, linear", 100, 5, 5, 0, 40, 5, 0},
        {"log maximum zero", 100, 0, 0, 1, 40, 5, 0},
        {"log maximum negative", 100, 0, -10, 1, 40, -5, 0},
        {"value above range", 100, 0, 10, 0, 200, 1e300, 100},
        {"value below range", 100, 0, 10, 0, -5, -1e300, 0},
        {"log value above maximum", 1000, 0, 100, 1, 2000, 1e6, 1000},
        {"infinite value", 100, 0, 10, 0, 10, inf, 100},
        {"not a number", 100, 0, 10, 1, 10, nan, 0},
        {"unknown type", 100, 0, 10, 7, 10, 5, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SliderMapping m;
        m.sliderMaximum = c.sliderMax;
        m.minimum = c.minimum;
        m.maximum = c.maximum;
        m.type = c.type;
        EXPECT_TRUE(std::isfinite(m.step()));
        // Only finiteness is asked of the value; the exact result is checked for the position
        // alone.
        EXPECT_TRUE(std::isfinite(m.valueAt(c.position)));
        EXPECT_EQ(m.positionOf(c.value), c.expectedPosition);
    }
}

// The application is made in SetUpTestSuite because the edit is a widget member, built anew with
// the fixture for each test, and a widget needs a QApplication first.
struct SliderEditTest : ::testing::Test {
    static void SetUpTestSuite() { testApplication(); }
    QtSliderEdit edit;
    // Not a gtest hook: a test that wants the logarithmic setup calls it first. Signals are
    // connected last, after the starting values are in place.
    void setUpLog() {
        edit.setSliderType(1);
        edit.setMinimum(0);
        edit.setMaximum(100);
        edit.setSliderMinimum(0);
        edit.setSliderMaximum(1000);
        edit.setValue(0);
        edit.connectSignals();
    }
};

TEST_F(SliderEditTest, SliderShowsRaisedValueAndCommitsOnRelease) {
    setUpLog();
    QSignalSpy committed(&edit, &QtSliderEdit::modifyValue);
    // The field shows the mapped value rounded up to two decimals: 10.034 becomes 10.04 and 33.333
    // becomes 33.34.
    struct {
        int position;
        double shown;
    } rows[] = {{0, 0}, {500, 10.04}, {900, 33.34}, {999, 100}, {1000, 100}};
    for (const auto& row : rows) {
        edit.slider()->setValue(row.position);
        EXPECT_DOUBLE_EQ(edit.spinBox()->value(), row.shown) << row.position;
    }
    EXPECT_EQ(committed.count(), 0);
    // QSlider::setValue does not emit sliderReleased, so the release is emitted by hand. It
    // commits the last row's value.
    emit edit.slider()->sliderReleased();
    ASSERT_EQ(committed.count(), 1);
    EXPECT_DOUBLE_EQ(committed.at(0).at(0).toDouble(), 100);
}

TEST_F(SliderEditTest, SetValuePlacesSliderAndArrowKeysCommit) {
    setUpLog();
    edit.setValue(50);
    EXPECT_EQ(edit.slider()->value(), 968);
    EXPECT_EQ(edit.sliderPosition(), 968);
    QSignalSpy committed(&edit, &QtSliderEdit::modifyValue);
    // Exactly one of these two releases may commit.
    QTest::keyRelease(&edit, Qt::Key_Left);
    QTest::keyRelease(&edit, Qt::Key_Up);
    ASSERT_EQ(committed.count(), 1);
    // Position 968 maps back to about 49.83, so a commit of 50 shows that placing the slider did
    // not overwrite the entered value.
    EXPECT_DOUBLE_EQ(committed.at(0).at(0).toDouble(), 50);
}

TEST_F(SliderEditTest, TypedEntryCommitsOnEditingFinished) {
    setUpLog();
    QSignalSpy committed(&edit, &QtSliderEdit::modifyValue);
    edit.spinBox()->selectAll();
    // In the user's notation.
    QTest::keyClicks(edit.spinBox(), QString("42") + QLocale().decimalPoint() + "5");
    EXPECT_EQ(committed.count(), 0);
    emit edit.spinBox()->editingFinished();
    ASSERT_EQ(committed.count(), 1);
    EXPECT_DOUBLE_EQ(committed.at(0).at(0).toDouble(), 42.5);
}

// Only the handle moves the slider: a click, double click or middle click beside it and a wheel
// turned over it leave the value and report nothing; a drag of the handle reports once, on
// release.
TEST_F(SliderEditTest, OnlyTheHandleMovesTheSlider) {
    edit.setSliderType(0);
    edit.setMinimum(-100);
    edit.setMaximum(100);
    edit.setSliderMinimum(0);
    edit.setSliderMaximum(1000);
    // The limits and step count come first because the expected position rests on them: (4.25 +
    // 100) / 0.2 = 521.25, so 521.
    edit.setValue(4.25);
    edit.connectSignals();
    edit.resize(300, 24);
    edit.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&edit));
    QSlider* slider = edit.slider();
    QSignalSpy committed(&edit, &QtSliderEdit::modifyValue);
    const int y = slider->height() / 2;
    // The handle sits just right of the middle, so all three points fall beside it.
    for (const int x : {2, slider->width() / 4, slider->width() - 3}) {
        SCOPED_TRACE(x);
        QTest::mouseClick(slider, Qt::LeftButton, {}, QPoint(x, y));
        QTest::mouseDClick(slider, Qt::LeftButton, {}, QPoint(x, y));
        QTest::mouseClick(slider, Qt::MiddleButton, {}, QPoint(x, y));
        QWheelEvent wheel(QPointF(x, y), QPointF(slider->mapToGlobal(QPoint(x, y))), {}, {0, -120},
                          Qt::NoButton, {}, Qt::NoScrollPhase, false);
        QApplication::sendEvent(slider, &wheel);
        EXPECT_EQ(slider->value(), 521);
        // Position 521 itself stands for 4.2, so this also catches a value rewritten from the
        // slider's position.
        EXPECT_EQ(edit.spinBox()->text(), edit.spinBox()->textFromValue(4.25));
    }
    EXPECT_EQ(committed.count(), 0);

    // The handle, dragged a quarter of the way to the right.
    QStyleOptionSlider option;
    // QSlider's own initStyleOption is protected, so the option is filled by hand. Range and
    // position must match the slider's, or the style would compute the handle's place wrongly and
    // the press would miss it.
    option.initFrom(slider);
    option.orientation = Qt::Horizontal;
    option.minimum = slider->minimum();
    option.maximum = slider->maximum();
    option.sliderPosition = option.sliderValue = slider->value();
    const QPoint handle =
        slider->style()
            ->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, slider)
            .center();
    QTest::mousePress(slider, Qt::LeftButton, {}, handle);
    // The event names the left button as still held, as in a real drag. sendEvent delivers it at
    // once, so the count checked next already includes its effect.
    QMouseEvent move(QEvent::MouseMove, handle + QPoint(slider->width() / 4, 0), Qt::LeftButton,
                     Qt::LeftButton, {});
    QApplication::sendEvent(slider, &move);
    EXPECT_EQ(committed.count(), 0);
    QTest::mouseRelease(slider, Qt::LeftButton, {}, handle + QPoint(slider->width() / 4, 0));
    // Where the handle lands depends on the style's handle width, so only the direction is
    // checked, and the commit is compared with the edit's own value.
    EXPECT_GT(slider->value(), 521);
    ASSERT_EQ(committed.count(), 1);
    EXPECT_DOUBLE_EQ(committed.at(0).at(0).toDouble(), edit.value());
    EXPECT_GT(edit.value(), 4.25);
}

} // namespace
