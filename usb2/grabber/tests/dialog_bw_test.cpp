// The setup dialog of the black-and-white library: no colour page, 8-bit output as format 3.
#include "../src/dialog/camera_link_widget.h"
#include "dialog_fixture.h"

#include <QCheckBox>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>

namespace usb2grabber::testing {
namespace {

using BwDialog = DialogTest;

// Checks the tab titles in order, and that neither the colour page nor its white balance button
// exists anywhere in the dialog.
TEST_F(BwDialog, FiveTabsWithoutTheColourPage) {
    open();
    auto* tabs = child<QTabWidget>("TabApplet");
    ASSERT_EQ(tabs->count(), 5);
    const char* titles[] = {"USB", "Display", "Trigger", "Exposure", "I/O Signals"};
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(tabs->tabText(i), titles[i]);
    EXPECT_EQ(dialog()->findChild<QWidget*>("frmBayer"), nullptr);
    EXPECT_EQ(dialog()->findChild<QPushButton*>("mPbWhiteBalancing"), nullptr);
    EXPECT_EQ(dialog()->windowTitle(), "Setup Velzora Kestov-N7-g3-Y");
    // Without a colour page the call must return quietly; a message box would have left a text in
    // the recorded prompt.
    dialog()->DoWhiteBalance();
    EXPECT_TRUE(prompt_.texts.empty());
}

TEST_F(BwDialog, EightBitOutputWritesFormatThree) {
    set(700, int32_t{1});
    // The format is set before the dialog opens, because the widget is expected to start from the
    // grabber's current value.
    open()->show();
    auto* link = child<CameraLinkWidget>("frmCameraLink");
    EXPECT_TRUE(link->get16BitOutput());
    dialog()->setUebernehmenButton();
    // Applying without a change must not alter the format; only the click on the 8-bit box
    // followed by OK turns 1 into 3.
    EXPECT_EQ(get<int32_t>(700), 1) << "16-bit output stays format 1";
    QTest::mouseClick(child<QCheckBox>("CheckBox8BitOutput"), Qt::LeftButton);
    QTest::mouseClick(child<QPushButton>("PushButtonOK"), Qt::LeftButton);
    EXPECT_EQ(get<int32_t>(700), 3);
    // OK also closes the dialog, as seen through the exported function.
    EXPECT_EQ(Fg_isOpenDialog(fg_), 0);
}

} // namespace
} // namespace usb2grabber::testing
