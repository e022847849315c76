// VZViewer as a user meets it on a desktop: the program started on its own, the fake GigE Vision
// camera on a private network, every step a real click or key press at what the screen shows,
// and every check made on the screen (window titles, frames, pixels) or on the files written.
#include "viewer_desktop.h"

namespace {

using namespace viewer_desktop;

// The first hour: connect the fake camera from the viewer's own chooser, turn saving on in Image
// Preferences, stream, open the histogram, Stream Preferences and About, save an image and the
// configuration, close every window with its close button, and quit.
TEST_F(ViewerDesktop, FirstHourWithTheFakeCamera) {
    const WindowGeometry g = x_.geometry(main_);
    EXPECT_TRUE(desktop::onScreen(g, screen_, 800, 600))
        << g.x << "," << g.y << " " << g.width << "x" << g.height;
    ASSERT_TRUE(locateMainWindow());
    EXPECT_FALSE(paneHasText()) << "a message at the start";
    expectWhole(kMain);
    connectCamera(true);

    // Image Preferences: saving on, applied and written.
    openMenu("alt+t", "i");
    const auto prefs = window("Image Preferences");

    ASSERT_TRUE(prefs.has_value()) << "Image Preferences did not open";
    expectShown(*prefs, 380, 400);
    expectWhole("Image Preferences");
    ASSERT_TRUE(x_.activate(*prefs));
    ASSERT_TRUE(x_.key("space")); // the first control: "Enable Image Saving"
    const WindowGeometry pg = x_.geometry(*prefs);
    ASSERT_TRUE(clickLowestButton(*prefs, pg.width / 2 - 44)); // "Apply preferences"
    EXPECT_TRUE(desktop::waitForWindowGone(x_, *viewer_, "Image Preferences"));
    EXPECT_TRUE(desktop::waitFor(*viewer_, [&] {
        return read(ini()).find("Enable_Saving=true") != std::string::npos;
    })) << read(ini());

    // Stream Preferences and About open over the window and close with their close buttons.
    for (const auto& [keys, title] :
         {std::pair{"alt+t", "Stream Preferences"}, std::pair{"alt+h", "About VZViewer"}}) {
        openMenu(keys, std::string(title) == "About VZViewer" ? "b" : "s");
        const auto w = window(title);
        ASSERT_TRUE(w.has_value()) << title << " did not open";
        expectShown(*w, 380, 250);
        expectWhole(title);
        if (std::string(title) == "About VZViewer") {
            // Both notices opened: the box shows them whole too. (The first moves the second
            // button down.)
            for (const std::string button : {"License", "Developers"}) {
                ASSERT_TRUE(until([&] { return layout_.control(title, button + " >>"); }));
                ASSERT_TRUE(clickAt(layout_.control(title, button + " >>")->box));
                ASSERT_TRUE(until([&] { return layout_.control(title, button + " <<"); }))
                    << button << " did not open";
            }
            expectWhole(title);
        }
        x_.close(*w);
        EXPECT_TRUE(desktop::waitForWindowGone(x_, *viewer_, title)) << title;
    }

    // Grab: the camera's pattern in the image view.
    const auto tools = toolButtons();
    ASSERT_GE(tools.size(), 5u) << "tool bar not found";
    clickMain(tools[0]);
    EXPECT_TRUE(desktop::waitFor(*viewer_, [&] {
        return findPattern(x_.capture(main_)).has_value();
    })) << "the camera's image is not shown";
    // The status bar's statistics line comes about once a second.
    ASSERT_TRUE(until([&] {
        for (const desktop::LayoutEntry& e : layout_.entries())
            if (e.window == kMain && e.text.find(" fps | Image Counter ") != std::string::npos)
                return true;
        return false;
    }));
    expectWhole(kMain);

    // The histogram window: title bar on the screen, its plot at full size; closed by its
    // close button.
    clickMain(tools[3]);
    const auto histogram = window("Image Histogram");
    ASSERT_TRUE(histogram.has_value()) << "the histogram did not open";
    expectShown(*histogram, 1000, 800);
    expectWhole("Image Histogram");
    x_.close(*histogram);
    EXPECT_TRUE(desktop::waitForWindowGone(x_, *viewer_, "Image Histogram"));

    // Save Current Image: a PNG of the current frame in the image folder.
    clickMain(tools[2]);
    EXPECT_TRUE(desktop::waitFor(*viewer_, [&] { return !imageFiles().empty(); }))
        << "no image saved";

    // Stop, then save the configuration through its file dialog.
    clickMain(tools[1]);
    openMenu("alt+f", "Down Return");
    const auto save = window("Save configuration file");
    ASSERT_TRUE(save.has_value()) << "no save dialog";
    expectShown(*save, 300, 200);
    const fs::path configuration = root_.path / "configuration.txt";
    ASSERT_TRUE(x_.activate(*save));
    ASSERT_TRUE(x_.key("ctrl+a"));
    ASSERT_TRUE(x_.type(configuration.string()));
    ASSERT_TRUE(x_.key("Return"));
    EXPECT_TRUE(desktop::waitFor(*viewer_, [&] { return fs::exists(configuration); }))
        << "no configuration written";

    // Disconnect: the image goes.
    clickMain(button(1));
    EXPECT_TRUE(desktop::waitFor(*viewer_, [&] {
        return !findPattern(x_.capture(main_)).has_value();
    })) << "the image stays after the disconnect";

    // Closing the main window ends the program.
    x_.close(main_);
    EXPECT_EQ(viewer_->waitExit(), 0);
}

// The link cut while the histogram counts: the viewer reports the lost connection and goes on
// (under AddressSanitizer a late use of the render worker's pixels would end it).
TEST_F(ViewerDesktop, HistogramOpenWhileTheLinkIsCut) {
    ASSERT_TRUE(locateMainWindow());
    EXPECT_FALSE(paneHasText()) << "a message at the start";
    connectCamera();
    const auto tools = shownToolButtons();
    ASSERT_GE(tools.size(), 5u) << "tool bar not found";
    ASSERT_TRUE(clickMainUntil(tools[0], [&] {
        return findPattern(x_.capture(main_)).has_value();
    })) << "the camera's image is not shown";
    ASSERT_TRUE(clickMainUntil(tools[3], [&] {
        return x_.find("Image Histogram", viewer_->pid()).has_value();
    })) << "the histogram did not open";
    camera_.reset();
    const auto lost = window("Error");
    ASSERT_TRUE(lost.has_value()) << "the lost connection was not reported";
    EXPECT_TRUE(viewer_->running());
    expectWhole("Error");
    x_.close(*lost);
    EXPECT_TRUE(desktop::waitForWindowGone(x_, *viewer_, "Error"));
    EXPECT_FALSE(x_.find("Image Histogram", viewer_->pid()).has_value());
    EXPECT_TRUE(
        desktop::waitFor(*viewer_, [&] { return !findPattern(x_.capture(main_)).has_value(); }));
    x_.close(main_);
    EXPECT_EQ(viewer_->waitExit(), 0);
}

// A settings file cut off in a line, with a value of the wrong kind: the viewer starts all the
// same and says so in its message pane, and quitting it with the window's close button leaves
// the file as it was.
class DamagedSettingsDesktop : public ViewerDesktop {
protected:
    std::string settingsText() const override {
        return "[General]\nFile_Type=3\nFPS=fast\nHeight_Vi";
    }
};

TEST_F(DamagedSettingsDesktop, TheViewerStartsAndTheQuitKeepsTheFile) {
    const WindowGeometry g = x_.geometry(main_);
    EXPECT_TRUE(desktop::onScreen(g, screen_, 800, 600))
        << g.x << "," << g.y << " " << g.width << "x" << g.height;
    ASSERT_TRUE(locateMainWindow());
    EXPECT_TRUE(paneHasText()) << "the damaged file is not reported in the message pane";
    x_.close(main_);
    EXPECT_EQ(viewer_->waitExit(), 0);
    EXPECT_EQ(read(ini()), settingsText());
}

} // namespace
