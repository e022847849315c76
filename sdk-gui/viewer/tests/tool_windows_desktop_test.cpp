// The viewer's tool windows on a desktop: each opens off the main window's menu and tool bars.
// The viewer (or the tool window itself) minimised with Camera Features or the histogram open
// while the camera streams, or with the camera chooser open before a camera is connected, and
// restored from the window list: each window back in its normal state, nothing black, and the
// picture streaming on.
#include "feature_desktop.h"

#include <ostream>

namespace {

using namespace viewer_desktop;
using platform::testing::WindowState;

const char* const kHistogram = "Image Histogram";
const char* const kChooser = "System Cameras";

struct MinimiseCase {
    const char* name;
    const char* toolWindow;
    // The tool window minimised instead of the main window.
    bool minimiseToolWindow;
};

void PrintTo(const MinimiseCase& c, std::ostream* out) {
    *out << c.name;
}

class ToolWindowsDesktop : public FeatureDesktop,
                           public ::testing::WithParamInterface<MinimiseCase> {};

TEST_P(ToolWindowsDesktop, MinimisedAndRestoredEveryWindowComesBackNormal) {
    const std::string title = GetParam().toolWindow;
    // The picture streams behind Camera Features and the histogram; the camera chooser opens
    // before a camera is connected.
    const bool streams = title != kChooser;
    ASSERT_TRUE(locateMainWindow());
    if (streams) {
        connectCamera();
        ASSERT_TRUE(clickToolUntil("Grab Camera", [&] { return pictureShown(); }))
            << "the camera's image is not shown";
    }
    if (!streams) {
        clickMain(button(0));
    } else if (title == kFeatures) {
        ASSERT_TRUE(until([&] {
            const desktop::LayoutEntry* b = layout_.control(kMain, "Features");
            return b != nullptr && b->has('e');
        }));
        ASSERT_TRUE(clickAt(layout_.control(kMain, "Features")->box));
    } else {
        ASSERT_TRUE(clickToolUntil("Show Histogram", [&] {
            return x_.find(kHistogram, viewer_->pid()).has_value();
        })) << "the histogram did not open";
    }
    const auto tool = window(title);
    ASSERT_TRUE(tool.has_value()) << title << " is not shown";
    expectOffTheBars(title);

    ASSERT_TRUE(x_.minimize(GetParam().minimiseToolWindow ? *tool : main_));
    ASSERT_TRUE(desktop::waitFor(*viewer_, [&] { return x_.state(main_) == WindowState::iconic; }))
        << "the viewer was not minimised";
    EXPECT_TRUE(
        desktop::waitFor(*viewer_, [&] { return !x_.find(title, viewer_->pid()).has_value(); }))
        << title << " stays on the screen";

    // Restored from the window list: the tool window comes back with it, and neither goes back
    // to the minimised state.
    ASSERT_TRUE(x_.activate(main_));
    ASSERT_TRUE(desktop::waitFor(*viewer_,
                                 [&] {
                                     return x_.state(main_) == WindowState::normal &&
                                            x_.state(*tool) == WindowState::normal &&
                                            x_.find(title, viewer_->pid()).has_value();
                                 }))
        << "main window " << int(x_.state(main_)) << ", " << title << " " << int(x_.state(*tool));
    EXPECT_TRUE(desktop::waitFor(*viewer_, [&] { return shows(main_) && shows(*tool); }))
        << "a window stays black";
    EXPECT_EQ(x_.state(main_), WindowState::normal);
    EXPECT_EQ(x_.state(*tool), WindowState::normal);
    // The picture streams on: beside Camera Features, and where the histogram covered it once
    // the histogram is closed.
    if (title == kHistogram) {
        x_.close(*tool);
        EXPECT_TRUE(desktop::waitForWindowGone(x_, *viewer_, title));
    }
    EXPECT_TRUE(until([&] { return !streams || pictureShown(); }))
        << "the picture does not come back";
    if (streams) {
        std::optional<long long> first;
        ASSERT_TRUE(until([&] { return (first = imageCounter()).has_value(); }));
        EXPECT_TRUE(until([&] { return imageCounter().value_or(0) > *first; }))
            << "the grab stands still at " << *first;
    }
    x_.close(main_);
    EXPECT_EQ(viewer_->waitExit(), 0);
}

INSTANTIATE_TEST_SUITE_P(Cases, ToolWindowsDesktop,
                         ::testing::Values(MinimiseCase{"ViewerWithFeatures", kFeatures, false},
                                           MinimiseCase{"ViewerWithHistogram", kHistogram, false},
                                           MinimiseCase{"FeaturesItself", kFeatures, true},
                                           MinimiseCase{"HistogramItself", kHistogram, true},
                                           MinimiseCase{"ViewerWithTheChooser", kChooser, false}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
