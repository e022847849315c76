// Dialog units scale with the font, and placed controls carry their identifier as name.
#include "dialogunits/dialog_units.h"

#include <QApplication>
#include <QPushButton>

#include <gtest/gtest.h>

namespace {

// Checks unit arithmetic and placement against whatever font the platform supplies, writing
// expected pixels as multiples of the measured base units so that no fixed font width is assumed.
// The arguments sit at file scope because QApplication keeps a reference to argc and needs argv
// for as long as it exists.
int argc = 1;
char arg0[] = "dialog_units_test";
char* argv[] = {arg0, nullptr};

TEST(DialogUnits, ScaleByFontAndNameControls) {
    QApplication app(argc, argv);
    const vzgui::DialogUnits units(QFont("MS Shell Dlg", 8));
    ASSERT_GE(units.base_x(), 1);
    ASSERT_GE(units.base_y(), 1);
    // 8 * base / 4 is exactly two bases, so the integer division drops nothing.
    EXPECT_EQ(units.x(8), 2 * units.base_x());
    EXPECT_EQ(units.y(16), 2 * units.base_y());
    EXPECT_EQ(units.size(4, 8), QSize(units.base_x(), units.base_y()));

    QWidget parent;
    auto* button = new QPushButton("OK", &parent);
    units.place(button, 1, 40, 24, 50, 14);
    EXPECT_EQ(button->objectName(), "1");
    EXPECT_EQ(button->geometry(), units.rect(40, 24, 50, 14));
    EXPECT_EQ(button->x(), 10 * units.base_x());

    // A larger font gives larger units.
    const vzgui::DialogUnits large(QFont("MS Shell Dlg", 24));
    EXPECT_GT(large.base_y(), units.base_y());

    auto* label = new QPushButton("x", &parent);
    label->setObjectName("keep");
    units.place(label, -1, 0, 0, 4, 8);
    EXPECT_EQ(label->objectName(), "keep");
}

} // namespace
