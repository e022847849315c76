// The display window offscreen: pixels of a shown image, the repaint pace on the virtual clock,
// target 0 and the overlay.
#include "platform/clock.h"
#include "vazi/display_wnd.h"

#include <QApplication>
#include <QElapsedTimer>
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

// An image that comes before its repaint is due is still painted, a period later: the window
// ends on the latest image of a stream, not on the one before.
TEST_F(DisplayWnd, AnImageBetweenRepaintsIsPaintedAPeriodLater) {
    platform::clock::VirtualClockScope clock(1000);
    PvDisplayWnd wnd;
    wnd.resize(40, 40);
    wnd.show();
    struct PaintCounter : QObject {
        int paints = 0;
        bool eventFilter(QObject*, QEvent* e) override {
            paints += e->type() == QEvent::Paint;
            return false;
        }
    } counter;
    wnd.installEventFilter(&counter);
    ASSERT_TRUE(wnd.SetTargetFPS(1000).IsOK());
    PvBuffer first, second;
    colours(first);
    ASSERT_TRUE(second.GetImage()->Alloc(2, 2, PvPixelMono8).IsOK());
    std::memset(second.GetDataPointer(), 0x80, 4);
    // Qt's timer runs on real time; the pacer on the virtual clock, which stands still.
    auto paints_within = [&](int limit_ms) {
        QElapsedTimer real;
        real.start();
        const int before = counter.paints;
        while (counter.paints == before && real.elapsed() < limit_ms)
            QApplication::processEvents();
        return counter.paints > before;
    };
    wnd.Display(first);
    ASSERT_TRUE(paints_within(5000));
    wnd.Display(second); // not due: the same moment
    EXPECT_EQ(wnd.GetRepaintCount(), 1u);
    ASSERT_TRUE(paints_within(5000)) << "the latest image was never painted";
    EXPECT_EQ(wnd.GetRepaintCount(), 2u);
    EXPECT_EQ(wnd.grab().toImage().pixelColor(20, 20), QColor(0x80, 0x80, 0x80));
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
