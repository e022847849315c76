// The viewer's Camera Features and histogram windows opened with real clicks on a small and a
// large screen (the program is built for each): every frame on the screen and off the main
// window's menu and tool bars, the histogram's kept above Camera Features without hiding its
// title, and Camera Features opening again where the user moved it.
#include "feature_desktop.h"

#include <string>

namespace {

using namespace viewer_desktop;

const char* const kHistogram = "Image Histogram";

struct Frame {
    WindowGeometry outer;
    // The title bar's band at the frame's top, above the window itself.
    WindowGeometry title;
};

bool intersects(const WindowGeometry& a, const WindowGeometry& b) {
    return a.width > 0 && a.height > 0 && b.width > 0 && b.height > 0 && a.x < b.x + b.width &&
           b.x < a.x + a.width && a.y < b.y + b.height && b.y < a.y + a.height;
}

std::string text(const WindowGeometry& g) {
    return std::to_string(g.width) + "x" + std::to_string(g.height) + "+" + std::to_string(g.x) +
           "+" + std::to_string(g.y);
}

class ToolWindowScreens : public FeatureDesktop {
protected:
    // The window's frame as the window manager drew it, read from the X server.
    Frame frame(unsigned long w) {
        const WindowGeometry outer = x_.outer(w), inner = x_.geometry(w);
        return {outer, {outer.x, outer.y, outer.width, inner.y - outer.y}};
    }
    // The frame lies on the screen, clear of the main window's bars (the rows above its image
    // view): beside the main window or below them.
    void expectPlaced(const std::string& title, const Frame& f) {
        SCOPED_TRACE(title);
        ASSERT_TRUE(settled(title));
        EXPECT_TRUE(desktop::onScreen(f.outer, screen_, 1, 1))
            << text(f.outer) << " on " << text(screen_);
        const WindowGeometry main = x_.outer(main_);
        const desktop::LayoutEntry* image = layout_.controlOfType(kMain, "vzviewer::VZImageViewer");
        ASSERT_NE(image, nullptr);
        const WindowGeometry bars{main.x, main.y, main.width, image->box.y - main.y};
        EXPECT_GT(bars.height, 0);
        EXPECT_FALSE(intersects(f.outer, bars)) << text(f.outer) << " over the bars " << text(bars);
        EXPECT_GT(f.title.height, 0) << "no title bar";
    }
};

// Named after the screen the program is built for (VZ_SCREEN_SUITE), so that each screen's run
// has a name of its own.
class VZ_SCREEN_SUITE : public ToolWindowScreens {};

TEST_F(VZ_SCREEN_SUITE, FeaturesAndHistogramOnTheScreenOffTheBarsTitlesInView) {
    openFeatures();
    const auto features = window(kFeatures);
    ASSERT_TRUE(features.has_value());
    const Frame f = frame(*features);
    expectPlaced(kFeatures, f);

    ASSERT_TRUE(clickToolUntil("Show Histogram", [&] {
        return x_.find(kHistogram, viewer_->pid()).has_value();
    })) << "the histogram did not open";
    const auto histogram = window(kHistogram);
    ASSERT_TRUE(histogram.has_value());
    ASSERT_TRUE(settled(kHistogram));
    const Frame h = frame(*histogram);
    expectPlaced(kHistogram, h);
    // The histogram stays above the viewer's other windows: Camera Features' title must lie
    // clear of it; its own shows on top.
    EXPECT_FALSE(intersects(h.outer, f.title))
        << "the histogram " << text(h.outer) << " hides the title " << text(f.title);
    EXPECT_EQ(x_.outer(*features).y, f.outer.y) << "Camera Features moved";
    // Sized down where the screen is smaller than the windows: the plot still shows in it.
    const desktop::LayoutEntry* plot = layout_.controlOfType(kHistogram, "QHistogramPlot");
    ASSERT_NE(plot, nullptr);
    EXPECT_GT(plot->box.h, 200);
    EXPECT_TRUE(plot->box.inside({h.outer.x, h.outer.y, h.outer.width, h.outer.height}))
        << "the plot runs past the window's frame";
    expectWhole(kHistogram);
    x_.close(*histogram);
    ASSERT_TRUE(desktop::waitForWindowGone(x_, *viewer_, kHistogram));

    // Moved by the user along the bars, closed and opened again: where it was.
    const int toX = f.outer.x - 20, toY = f.outer.y;
    ASSERT_TRUE(x_.move(*features, toX, toY));
    ASSERT_TRUE(desktop::waitFor(*viewer_, [&] {
        const WindowGeometry g = x_.outer(*features);
        return g.x == toX && g.y == toY;
    })) << "Camera Features did not move";
    x_.close(*features);
    ASSERT_TRUE(desktop::waitForWindowGone(x_, *viewer_, kFeatures));
    ASSERT_TRUE(until([&] {
        const desktop::LayoutEntry* b = layout_.control(kMain, "Features");
        return b != nullptr && b->has('e');
    }));
    ASSERT_TRUE(clickAt(layout_.control(kMain, "Features")->box));
    const auto again = window(kFeatures);
    ASSERT_TRUE(again.has_value()) << "Camera Features did not open again";
    ASSERT_TRUE(settled(kFeatures));
    const Frame moved = frame(*again);
    EXPECT_EQ(moved.outer.x, toX) << text(moved.outer);
    EXPECT_EQ(moved.outer.y, toY) << text(moved.outer);
    expectPlaced(kFeatures, moved);
    x_.close(main_);
    EXPECT_EQ(viewer_->waitExit(), 0);
}

} // namespace
