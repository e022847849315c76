// VZViewer as a user meets it on a desktop: the program started on its own, the fake GigE Vision
// camera on a private network, every step a real click or key press at what the screen shows,
// and every check made on the screen (window titles, frames, pixels) or on the files written.
#include "desktop/spawned_program.h"
#include "platform/gige/testing.h"
#include "platform/temp_dir.h"
#include "platform/x_display.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>

namespace {

namespace fs = std::filesystem;
namespace sim = platform::gige::testing;
using platform::testing::Screenshot;
using platform::testing::WindowGeometry;
using platform::testing::X11Windows;

const bool g_private = sim::enter_private_network();

constexpr int kWidth = 320, kHeight = 240;
const char* const kMain = "VZViewer v.0.4.6";

int pattern(int x, int y) {
    return (x * 3 + y * 5) & 0xFF;
}
int grey(std::uint32_t rgb) {
    const int r = int(rgb >> 16) & 0xFF, g = int(rgb >> 8) & 0xFF, b = int(rgb) & 0xFF;
    return r == g && g == b ? r : -1;
}

// Where the camera's pattern lies in a capture, checked over the whole image.
std::optional<std::pair<int, int>> findPattern(const Screenshot& s) {
    for (int y = 0; y + kHeight <= s.height; ++y)
        for (int x = 0; x + kWidth <= s.width; ++x) {
            if (grey(s.at(x, y)) != 0 || grey(s.at(x + 1, y)) != 3 || grey(s.at(x, y + 1)) != 5)
                continue;
            bool all = true;
            for (int py = 0; py < kHeight && all; py += 7)
                for (int px = 0; px < kWidth && all; px += 5)
                    all = grey(s.at(x + px, y + py)) == pattern(px, py);
            if (all)
                return std::make_pair(x, y);
        }
    return std::nullopt;
}

std::string read(const fs::path& file) {
    std::ifstream in(file);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

class ViewerDesktop : public ::testing::Test {
protected:
    void SetUp() override {
        if (!g_private)
            GTEST_SKIP() << platform::gige::testing::private_network_problem();
        ASSERT_TRUE(x_.connected()) << "no X display";
        screen_ = x_.screen();
        for (const char* sub : {"home", "config/vz", "images"})
            fs::create_directories(root_.path / sub);
        std::ofstream(ini()) << settingsText();
        camera_ = std::make_unique<sim::FakeGigeCamera>();
        ASSERT_TRUE(camera_->running());
        camera_->set_frame_size(kWidth, kHeight);
        camera_->set_fill([](sim::FakeFrame& f) {
            for (std::uint32_t y = 0; y < f.height; ++y)
                for (std::uint32_t x = 0; x < f.width; ++x)
                    if (y * f.width + x < f.size)
                        f.data[y * f.width + x] = std::uint8_t(pattern(int(x), int(y)));
        });
        viewer_ = std::make_unique<desktop::SpawnedProgram>(
            VZ_VIEWER_PROGRAM, std::vector<std::string>{},
            std::vector<std::string>{"HOME=" + (root_.path / "home").string(),
                                     "XDG_CONFIG_HOME=" + (root_.path / "config").string(),
                                     "QT_QPA_PLATFORM=xcb"});
        ASSERT_TRUE(viewer_->started());
        const auto w = desktop::waitForWindow(x_, *viewer_, kMain);
        ASSERT_TRUE(w.has_value()) << "no window titled " << kMain;
        main_ = *w;
    }

    // What VZViewer.ini holds when the viewer starts: saving off, the user turns it on in Image
    // Preferences.
    virtual std::string settingsText() const {
        return "Enable_Saving=false\nImage_Directory=" + images().string() +
               "\nFile_Type=3\nShow_AllImages=true\n";
    }
    fs::path ini() const { return root_.path / "config" / "vz" / "VZViewer.ini"; }
    fs::path images() const { return root_.path / "images"; }

    std::optional<unsigned long> window(const std::string& title) {
        return desktop::waitForWindow(x_, *viewer_, title);
    }
    // A push button's or tool button's centre, relative to the main window, found from what
    // the window shows (see locateMainWindow).
    void clickMain(std::pair<int, int> at) { ASSERT_TRUE(x_.click_in(main_, at.first, at.second)); }

    // The main window's layout as it shows: the tool bar's icons from their colours in the top
    // rows, and the row of buttons below the white message pane.
    bool locateMainWindow() {
        return desktop::waitFor(*viewer_, [&] {
            const Screenshot s = x_.capture(main_);
            if (s.width < 400 || s.height < 400)
                return false;
            // The message pane: the lowest long white run in the left column.
            int paneBottom = -1;
            for (int y = s.height - 1; y > s.height / 2 && paneBottom < 0; --y)
                if (s.at(20, y) == 0xFFFFFF && s.at(200, y) == 0xFFFFFF)
                    paneBottom = y;
            if (paneBottom < 0)
                return false;
            // The buttons' group box of height 70 starts past the splitter handle.
            buttonsY_ = paneBottom + 6 + 35;
            paneBottom_ = paneBottom;
            return true;
        });
    }
    std::pair<int, int> button(int index) const { return {11 + 60 + index * 125, buttonsY_}; }

    // Whether the message pane shows any text (dark pixels on its white), after
    // locateMainWindow: the pane's white reaches from its left edge up to its top frame.
    bool paneHasText() {
        const Screenshot s = x_.capture(main_);
        const int y0 = paneBottom_ - 1;
        int left = 0;
        while (left < s.width / 2 && s.at(left, y0) != 0xFFFFFF)
            ++left;
        int top = y0;
        while (top > 0 && s.at(left, top - 1) == 0xFFFFFF)
            --top;
        for (int y = top; y <= paneBottom_; ++y)
            for (int x = left; x < s.width / 2; ++x) {
                const int g = grey(s.at(x, y));
                if (g >= 0 && g < 128)
                    return true;
            }
        return false;
    }

    // The tool bar's buttons, left to right, from the first rows below the menu bar: each tool
    // button is a run of columns with non-background pixels.
    std::vector<std::pair<int, int>> toolButtons() {
        const Screenshot s = x_.capture(main_);
        std::vector<std::pair<int, int>> centres;
        // The tool bar's background shades from row to row: each row is read against its own
        // background at the window's right end.
        const auto marked = [&](int x, int y) { return s.at(x, y) != s.at(s.width - 5, y); };
        int rowY = -1;
        for (int y = 22; y < 90 && rowY < 0 && y < s.height; ++y) {
            int n = 0;
            for (int x = 0; x < 300; ++x)
                n += marked(x, y) ? 1 : 0;
            if (n > 20)
                rowY = y;
        }
        if (rowY < 0)
            return centres;
        // Past the top of the icons, through the text of the one without an icon.
        const int y = rowY + 8;
        int start = -1, gap = 0;
        for (int x = 0; x < s.width / 2; ++x) {
            if (marked(x, y) || marked(x, y + 2) || marked(x, y - 2)) {
                if (start < 0)
                    start = x;
                gap = 0;
            } else if (start >= 0 && ++gap > 8) {
                centres.emplace_back((start + x - gap) / 2, y);
                start = -1;
            }
        }
        return centres;
    }

    // Discovery, the camera row picked with the mouse and the keyboard, Connect; the chooser
    // closes and Grab comes on.
    void connectCamera() {
        clickMain(button(0));
        const auto chooser = window("System Cameras");
        ASSERT_TRUE(chooser.has_value()) << "Discovery opened nothing";
        expectShown(*chooser, 600, 300);
        ASSERT_TRUE(x_.activate(*chooser));
        // The first row is the adapter, the camera row below it.
        ASSERT_TRUE(x_.click_in(*chooser, 80, kFirstRowY));
        ASSERT_TRUE(x_.key("Down"));
        ASSERT_TRUE(clickLowestButton(*chooser, 11 + 45)); // "Connect"
        ASSERT_TRUE(desktop::waitForWindowGone(x_, *viewer_, "System Cameras"))
            << "the chooser stayed open";
    }
    // Clicks the lowest button crossing column x of a dialog: found from below, where its
    // frame first stands out of the dialog's background.
    bool clickLowestButton(unsigned long w, int x) {
        const Screenshot s = x_.capture(w);
        if (x >= s.width || s.height < 40)
            return false;
        const std::uint32_t background = s.at(x, s.height - 3);
        for (int y = s.height - 4; y > 10; --y)
            if (s.at(x, y) != background)
                return x_.click_in(w, x, y - 10);
        return false;
    }
    void openMenu(const std::string& menu, const std::string& keys) {
        ASSERT_TRUE(x_.activate(main_));
        ASSERT_TRUE(x_.key(menu));
        platform::clock::sleep_ms(200); // the menu pops up
        ASSERT_TRUE(x_.key(keys));
    }
    // A window with its frame on the screen (the client area below a title bar's height) and
    // at least the size that shows its controls.
    void expectShown(unsigned long w, int minWidth, int minHeight) {
        const WindowGeometry g = x_.geometry(w);
        EXPECT_TRUE(desktop::onScreen(g, screen_, minWidth, minHeight))
            << g.x << "," << g.y << " " << g.width << "x" << g.height;
        EXPECT_GE(g.y, 15) << "the title bar is off the screen";
    }
    std::vector<fs::path> imageFiles() const {
        std::vector<fs::path> files;
        for (const auto& e : fs::directory_iterator(images()))
            if (e.path().extension() == ".png")
                files.push_back(e.path());
        return files;
    }

    static constexpr int kFirstRowY = 22;
    platform::testing::TempDir root_{"vzviewer-desktop"};
    X11Windows x_;
    WindowGeometry screen_;
    std::unique_ptr<sim::FakeGigeCamera> camera_;
    std::unique_ptr<desktop::SpawnedProgram> viewer_;
    unsigned long main_ = 0;
    int buttonsY_ = 0;
    int paneBottom_ = 0;
};

// The first hour: connect the fake camera from the viewer's own chooser, turn saving on in Image
// Preferences, stream, open the histogram, Stream Preferences and About, save an image and the
// configuration, close every window with its close button, and quit.
TEST_F(ViewerDesktop, FirstHourWithTheFakeCamera) {
    const WindowGeometry g = x_.geometry(main_);
    EXPECT_TRUE(desktop::onScreen(g, screen_, 800, 600))
        << g.x << "," << g.y << " " << g.width << "x" << g.height;
    ASSERT_TRUE(locateMainWindow());
    EXPECT_FALSE(paneHasText()) << "a message at the start";
    connectCamera();

    // Image Preferences: saving on, applied and written.
    openMenu("alt+t", "i");
    const auto prefs = window("Image Preferences");

    ASSERT_TRUE(prefs.has_value()) << "Image Preferences did not open";
    expectShown(*prefs, 380, 400);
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

    // The histogram window: title bar on the screen, its plot at full size; closed by its
    // close button.
    clickMain(tools[3]);
    const auto histogram = window("Image Histogram");
    ASSERT_TRUE(histogram.has_value()) << "the histogram did not open";
    expectShown(*histogram, 1000, 800);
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
    const auto tools = toolButtons();
    ASSERT_GE(tools.size(), 5u) << "tool bar not found";
    clickMain(tools[0]);
    ASSERT_TRUE(
        desktop::waitFor(*viewer_, [&] { return findPattern(x_.capture(main_)).has_value(); }));
    clickMain(tools[3]);
    ASSERT_TRUE(window("Image Histogram").has_value());
    camera_.reset();
    const auto lost = window("Error");
    ASSERT_TRUE(lost.has_value()) << "the lost connection was not reported";
    EXPECT_TRUE(viewer_->running());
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
