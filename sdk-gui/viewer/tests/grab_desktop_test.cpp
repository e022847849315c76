// The viewer's grab on a desktop as the camera changes under it: the image size typed into Camera
// Features while the picture streams, the picture whole at the new size and again after Stop and
// Grab; frames that stop coming, the rate down to 0; a camera waiting for its trigger.
#include "feature_desktop.h"

namespace {

using namespace viewer_desktop;

class GrabDesktop : public FeatureDesktop {
protected:
    // The statistics line's grab rate, as the layout dump shows it; nothing without a line.
    std::optional<double> grabRate() {
        for (const desktop::LayoutEntry& e : layout_.entries())
            if (e.kind == 'C' && e.window == kMain && e.type == "vzviewer::ElidedLabel" &&
                e.text.find(" fps | Image Counter ") != std::string::npos)
                return std::atof(e.text.c_str());
        return std::nullopt;
    }
    void grab() {
        ASSERT_TRUE(clickToolUntil("Grab Camera", [&] { return toolEnabled("Stop Grabbing"); }));
    }
    void stop() {
        ASSERT_TRUE(clickToolUntil("Stop Grabbing", [&] { return toolEnabled("Grab Camera"); }));
    }
    bool toolEnabled(const std::string& text) {
        const desktop::LayoutEntry* b = toolButton(text);
        return b != nullptr && b->has('e');
    }
};

TEST_F(GrabDesktop, TheSizeTypedWhileStreamingShowsWholeAndFramesThatStopTakeTheRateToZero) {
    openFeatures();
    toggleCategory("ImageFormatControl");
    grab();
    ASSERT_TRUE(until([&] { return pictureShown(); })) << "the camera's image is not shown";

    constexpr int kWider = 400, kLower = 300;
    typeInto(
        "Width", true, std::to_string(kWider), [&] { return reg(kWidthRegister) == kWidth; },
        [&] { return reg(kWidthRegister) == kWider; });
    EXPECT_TRUE(until([&] { return pictureShown(kWider, kHeight); }))
        << "the picture is not whole at " << kWider << " x " << kHeight;
    typeInto(
        "Height", true, std::to_string(kLower), [&] { return reg(kHeightRegister) == kHeight; },
        [&] { return reg(kHeightRegister) == kLower; });
    EXPECT_TRUE(until([&] { return pictureShown(kWider, kLower); }))
        << "the picture is not whole at " << kWider << " x " << kLower;
    std::optional<long long> counted;
    ASSERT_TRUE(until([&] { return (counted = imageCounter()).has_value(); }));
    EXPECT_TRUE(until([&] { return imageCounter().value_or(0) > *counted; }))
        << "the grab stands still";

    // Stop and Grab: the new size still whole.
    stop();
    grab();
    EXPECT_TRUE(until([&] { return pictureShown(kWider, kLower) && grabRate().value_or(0) > 0; }))
        << "the picture is not whole at " << kWider << " x " << kLower << " after Stop and Grab";

    // The camera's frames no longer come through: within seconds the rate says so.
    camera_->set_lost_ratio(1.0);
    EXPECT_TRUE(until([&] { return grabRate() == 0.0; }))
        << "the rate stays at " << grabRate().value_or(-1);
    x_.close(main_);
    EXPECT_EQ(viewer_->waitExit(), 0);
}

// A camera waiting for its trigger: the message pane tells the wait once, as a wait and not as an
// error with each image time-out; a software trigger brings an image, which ends the wait, and
// the wait that follows it is told again.
TEST_F(GrabDesktop, ACameraWaitingForItsTriggerIsToldOnceAsAWait) {
    camera_->write_register(kTriggerModeRegister, 1);
    camera_->write_register(kTriggerSourceRegister, 1); // Software
    ASSERT_TRUE(locateMainWindow());
    connectCamera();
    ASSERT_TRUE(until([&] { return toolEnabled("Grab Camera"); })) << "not connected";
    grab();
    // The pane's last line, once it tells the wait; never an error line before it.
    const std::string wait =
        "[Wait] - No image within the time-out: the camera may be waiting for its trigger";
    const auto toldWait = [&] {
        const std::string pane = paneText();
        EXPECT_EQ(pane.find("[Error]"), std::string::npos) << pane;
        return pane.size() >= wait.size() &&
               pane.compare(pane.size() - wait.size(), wait.size(), wait) == 0;
    };
    ASSERT_TRUE(until(toldWait)) << paneText();
    const std::string firstWait = paneText();
    camera_->write_register(kTriggerSoftwareRegister, 1);
    EXPECT_TRUE(until([&] { return pictureShown(); })) << "the triggered image is not shown";
    // The next wait, told in a line of its own (its time later than the first's).
    EXPECT_TRUE(until([&] { return toldWait() && paneText() != firstWait; })) << paneText();
    stop();
    x_.close(main_);
    EXPECT_EQ(viewer_->waitExit(), 0);
}

} // namespace
