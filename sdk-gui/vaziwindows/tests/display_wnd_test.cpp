// The display window offscreen: pixels of a shown image, the repaint pace on the virtual clock,
// target 0 and the overlay.
#include "platform/clock.h"
#include "vazi/display_wnd.h"

#include <QApplication>
#include <QImage>
#include <gtest/gtest.h>

#include <cstring>
#include <thread>

namespace {

int argc = 1;
char name[] = "vzvaziwindows_tests";
char* argv[] = {name, nullptr};

class DisplayWnd : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        if (QApplication::instance() == nullptr)
            app_ = new QApplication(argc, argv);
    }
    // A 2 x 2 RGB8 image: red, green / blue, white.
    static void colours(PvBuffer& b) {
        ASSERT_TRUE(b.GetImage()->Alloc(2, 2, PvPixelRGB8).IsOK());
        const std::uint8_t px[] = {255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 255, 255};
        std::memcpy(b.GetDataPointer(), px, sizeof px);
    }
    static QApplication* app_;
};
QApplication* DisplayWnd::app_ = nullptr;

TEST_F(DisplayWnd, ShowsTheImageScaledToFit) {
    PvDisplayWnd wnd;
    wnd.resize(200, 100); // the 2 x 2 image becomes 100 x 100 in the middle
    PvBuffer b;
    colours(b);
    std::thread other([&] { ASSERT_TRUE(wnd.Display(b).IsOK()); }); // from another thread
    other.join();
    ASSERT_NE(wnd.GetInternalBuffer(), nullptr);
    EXPECT_EQ(wnd.GetInternalBuffer()->GetImage()->GetPixelType(), PvPixelBGRa8);
    QApplication::processEvents();
    const QImage shot = wnd.grab().toImage();
    EXPECT_EQ(shot.pixelColor(10, 50), QColor(Qt::black));  // left margin
    EXPECT_EQ(shot.pixelColor(75, 25), QColor(255, 0, 0));  // red
    EXPECT_EQ(shot.pixelColor(125, 25), QColor(0, 255, 0)); // green
    EXPECT_EQ(shot.pixelColor(75, 75), QColor(0, 0, 255));  // blue
    EXPECT_EQ(shot.pixelColor(125, 75), QColor(255, 255, 255));
    wnd.Clear();
    EXPECT_EQ(wnd.GetInternalBuffer(), nullptr);
    EXPECT_EQ(wnd.grab().toImage().pixelColor(75, 25), QColor(Qt::black));
}

TEST_F(DisplayWnd, RepaintsAtMostAtTheTargetRate) {
    platform::clock::VirtualClockScope clock(1000);
    PvDisplayWnd wnd;
    PvBuffer b;
    colours(b);
    ASSERT_TRUE(wnd.SetTargetFPS(0).IsOK());
    wnd.Display(b);
    EXPECT_EQ(wnd.GetRepaintCount(), 0u);
    EXPECT_EQ(wnd.GetInternalBuffer(), nullptr); // nothing converted either
    ASSERT_TRUE(wnd.SetTargetFPS(30).IsOK());
    for (int i = 0; i < 100; ++i) { // 100 buffers a second for a second
        wnd.Display(b);
        clock.advance(10);
    }
    EXPECT_EQ(wnd.GetRepaintCount(), 30u);
    EXPECT_EQ(wnd.SetTargetFPS(2000).GetCode(), PvResult::Code::INVALID_PARAMETER);
}

TEST_F(DisplayWnd, OverlayTextIsDrawn) {
    PvDisplayWnd wnd;
    wnd.resize(200, 100);
    wnd.SetTextOverlay("Partial image");
    EXPECT_EQ(wnd.GetTextOverlay(), "Partial image");
    QApplication::processEvents();
    const QImage shot = wnd.grab().toImage();
    bool yellow = false;
    for (int y = 0; y < 30 && !yellow; ++y)
        for (int x = 0; x < 120 && !yellow; ++x)
            yellow = shot.pixelColor(x, y).red() > 128 && shot.pixelColor(x, y).blue() < 64;
    EXPECT_TRUE(yellow);
    PvBuffer unconvertible;
    unconvertible.GetImage()->Alloc(1, 1, 0x01100099);
    EXPECT_EQ(wnd.Display(unconvertible).GetCode(), PvResult::Code::NOT_SUPPORTED);
}

} // namespace
