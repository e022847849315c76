// A user's first hour with VZ3DSuite on the simulated 3D camera, on a desktop with a window
// manager and driven only by real key presses and mouse moves: Config & Grab, the region of
// interest drawn with the mouse, Freeze, the camera dialog, a range map and a bundle saved, the
// 3D view, and Ctrl+Q; and the camera dialog of the Quorv model opened and closed. After each step
// the screen is checked (titles, pixels, no window smaller than 300 x 200, no box that the step
// did not ask for) and so are the files written.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "orv3d/client/frame.h"
#include "platform/temp_dir.h"
#include "program_runner.h"

namespace {

namespace fs = std::filesystem;
namespace clk = platform::clock;
using suite3d_test::kLimitMs;
using suite3d_test::kStepMs;
using suite3d_test::Program;
using suite3d_test::X11Windows;

const char* const kSaveTitle = "Enter the File Name To Save";

class FirstHour : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(x.connected()) << "no display";
        for (const char* sub : {"home", "config", "system", "out"})
            fs::create_directories(root.path / sub);
        ::umask(022);
    }
    // The program's standard error, shown when the test failed.
    void TearDown() override {
        if (HasFailure() && fs::exists(errors))
            std::cerr << "--- the program's standard error:\n" << Read(errors);
    }

    // The program's folders are the test's own; it runs on the simulated device `simulated`,
    // with `more` added to its environment.
    std::vector<std::string> Environment(const std::string& simulated = "cam3d_euresys",
                                         const std::vector<std::string>& more = {}) const {
        std::vector<std::string> environment{"HOME=" + (root.path / "home").string(),
                                             "XDG_CONFIG_HOME=" + (root.path / "config").string(),
                                             "VZ_SYSTEM_CONFIG_DIR=" +
                                                 (root.path / "system").string(),
                                             "SERLINK_PORTS=",
                                             "SERLINK_SIMULATED=" + simulated,
                                             "GSETTINGS_BACKEND=memory"};
        environment.insert(environment.end(), more.begin(), more.end());
        return environment;
    }
    // The program on the simulated device `simulated`; its main window once it shows.
    std::optional<unsigned long> Start(const std::string& simulated,
                                       const std::vector<std::string>& more = {}) {
        program = std::make_unique<Program>(Environment(simulated, more), errors.string());
        if (!program->started())
            return std::nullopt;
        return WaitForTitle(suite3d_test::kTitle);
    }
    // The titles shown, for a failure's message.
    std::string Shown() {
        std::string titles = "windows:";
        for (const auto& w : x.shown(program->pid()))
            titles += " \"" + w.title + "\"";
        return titles;
    }
    // The window whose title satisfies `wanted`, once it shows.
    std::optional<unsigned long> WaitFor(const std::function<bool(const std::string&)>& wanted,
                                         uint64_t limitMs = kLimitMs) {
        for (const clk::Deadline deadline(limitMs); !deadline.expired() && program->running();
             clk::sleep_ms(kStepMs))
            for (const auto& w : x.shown(program->pid()))
                if (wanted(w.title))
                    return w.id;
        return std::nullopt;
    }
    std::optional<unsigned long> WaitForTitle(const std::string& title) {
        return WaitFor([&](const std::string& t) { return t == title; });
    }
    std::optional<unsigned long> WaitForSuffix(const std::string& suffix) {
        return WaitFor([&](const std::string& t) {
            return t.rfind(suite3d_test::kTitle, 0) == 0 && t.size() >= suffix.size() &&
                   t.compare(t.size() - suffix.size(), suffix.size(), suffix) == 0;
        });
    }
    // Every window of the program is one the steps so far asked for, and none is too small to
    // show what it holds.
    void ExpectScreen(const std::string& step, const std::vector<std::string>& asked) {
        SCOPED_TRACE(step);
        for (const auto& w : x.shown(program->pid())) {
            const bool known = w.title.rfind(suite3d_test::kTitle, 0) == 0 ||
                               std::any_of(asked.begin(), asked.end(), [&](const std::string& a) {
                                   return w.title.find(a) != std::string::npos;
                               });
            EXPECT_TRUE(known) << "a box nobody asked for: \"" << w.title << "\"";
            const suite3d_test::WindowGeometry g = x.geometry(w.id);
            EXPECT_GE(g.width, 300) << w.title;
            EXPECT_GE(g.height, 200) << w.title;
        }
    }
    // Keys to the window, after it has the keyboard.
    void Keys(unsigned long window, const std::string& keys) {
        x.activate(window);
        clk::sleep_ms(200);
        x.key(keys);
    }
    // A file dialog titled `title` asked with `keys` in `window` (or by `ask`): the path typed,
    // Return; true once the dialog has gone and `done` holds (for a save: the file is there).
    bool ThroughFileDialog(unsigned long window, const std::string& keys, const std::string& title,
                           const fs::path& path, const std::function<bool()>& done,
                           const std::function<void()>& ask = {}) {
        for (int attempt = 0; attempt < 3; ++attempt) {
            if (ask)
                ask();
            else
                Keys(window, keys);
            const auto dialog =
                WaitFor([&](const std::string& t) { return t == title; }, kLimitMs / 4);
            if (!dialog)
                continue;
            x.activate(*dialog);
            clk::sleep_ms(500);
            x.type(path.string());
            clk::sleep_ms(300);
            x.key("Return");
            for (const clk::Deadline deadline(kLimitMs / 4); !deadline.expired();
                 clk::sleep_ms(kStepMs))
                if (done() && !x.find(title, program->pid()))
                    return true;
            if (const auto still = x.find(title, program->pid())) {
                x.activate(*still);
                x.key("Escape");
            }
        }
        return done();
    }
    bool SaveThroughDialog(unsigned long window, const std::string& keys, const fs::path& path) {
        return ThroughFileDialog(window, keys, kSaveTitle, path, [&] { return fs::exists(path); });
    }
    // "Select Camera" opened with Ctrl+L and the first port activated by keys; the camera
    // dialog whose title begins with `title`, once it shows (after a yes to the faster rate that
    // the port's link may offer).
    std::optional<unsigned long> OpenCameraDialog(unsigned long main, const std::string& title,
                                                  std::optional<unsigned long>& chooser) {
        Keys(main, "ctrl+l");
        chooser = WaitForTitle("Select Camera");
        EXPECT_TRUE(chooser.has_value()) << Shown();
        if (!chooser)
            return std::nullopt;
        const auto isDialog = [&](const std::string& t) { return t.rfind(title, 0) == 0; };
        const char* const baud = "Higher Baud Rate Available";
        std::optional<unsigned long> opened;
        for (int attempt = 0; attempt < 4 && !opened; ++attempt) {
            Keys(*chooser, "Down Right Down Return");
            opened = WaitFor([&](const std::string& t) { return t == baud || isDialog(t); },
                             kLimitMs / 4);
        }
        EXPECT_TRUE(opened.has_value()) << Shown();
        if (!opened)
            return std::nullopt;
        if (x.find(baud, program->pid()))
            Keys(*opened, "Return");
        const auto camera = WaitFor(isDialog);
        EXPECT_TRUE(camera.has_value()) << Shown();
        // The binding walk runs as the dialog shows: a box would come up with it.
        clk::sleep_ms(500);
        return camera;
    }
    // Whether a window whose title begins with `title` shows.
    bool ShowsTitle(const std::string& title) {
        const auto windows = x.shown(program->pid());
        return std::any_of(windows.begin(), windows.end(),
                           [&](const auto& w) { return w.title.rfind(title, 0) == 0; });
    }
    // Closes `window` by its frame; true once no window titled `title...` shows.
    bool CloseAndWait(unsigned long window, const std::string& title) {
        x.close(window);
        for (const clk::Deadline deadline(kLimitMs / 4); !deadline.expired() && ShowsTitle(title);
             clk::sleep_ms(kStepMs)) {
        }
        return !ShowsTitle(title);
    }
    static std::string Read(const fs::path& path) {
        std::ifstream in(path);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    // Config & Grab through the menu on the dialog's first port, with the board's camera file
    // typed into "Driver config." (left of "Choose config. file"); true once the title says
    // " - Grabbing" and the live image shows the laser line.
    bool ConfigAndGrab(unsigned long main) {
        std::optional<unsigned long> grab;
        for (int attempt = 0; attempt < 3 && !grab; ++attempt) {
            Keys(main, "alt+g");
            clk::sleep_ms(300);
            x.key("c");
            grab =
                WaitFor([](const std::string& t) { return t == "Grab Parameters"; }, kLimitMs / 4);
        }
        EXPECT_TRUE(grab.has_value()) << "no grab dialog";
        if (!grab)
            return false;
        ExpectScreen("grab dialog", {"Grab Parameters"});
        const auto g = x.geometry(*grab);
        x.activate(*grab);
        clk::sleep_ms(500);
        x.click_in(*grab, 250, 406);
        clk::sleep_ms(200);
        x.type("configfile=cam3d.cam");
        clk::sleep_ms(200);
        // "OK" sits at the bottom right, beside "Cancel".
        x.click_in(*grab, g.width - 45, g.height - 27);
        const auto grabbing = WaitForSuffix(" - Grabbing");
        EXPECT_TRUE(grabbing.has_value()) << Shown();
        if (!grabbing)
            return false;
        int bright = 0;
        for (const clk::Deadline deadline(kLimitMs); !deadline.expired() && bright < 200;
             clk::sleep_ms(kStepMs))
            bright = Bright(x.capture(main));
        EXPECT_GE(bright, 200) << "the live image shows the laser line";
        ExpectScreen("grabbing", {});
        return bright >= 200;
    }
    static unsigned Mode(const fs::path& path) {
        struct stat s {};
        return ::stat(path.c_str(), &s) == 0 ? (s.st_mode & 07777) : 0;
    }
    static int Bright(const suite3d_test::Screenshot& s) {
        int count = 0;
        for (int y = s.height / 4; y < s.height * 3 / 4; ++y)
            for (int x = s.width / 4; x < s.width * 3 / 4; ++x)
                count += (s.at(x, y) & 0xFF) > 180 ? 1 : 0;
        return count;
    }

    X11Windows x;
    platform::testing::TempDir root{"vz3dsuite-first-hour"};
    const fs::path errors = root.path / "errors.txt";
    std::unique_ptr<Program> program;
};

TEST_F(FirstHour, GrabSetUpTheRegionFreezeConfigureSaveViewAndQuit) {
    const auto main = Start("cam3d_euresys");
    ASSERT_TRUE(main.has_value()) << "no main window";
    ExpectScreen("start", {});

    // Config & Grab through the menu; the dialog offers the simulated camera's port.
    ASSERT_TRUE(ConfigAndGrab(*main));

    // The region of interest, drawn with the mouse in the live image.
    Keys(*main, "alt+c");
    clk::sleep_ms(300);
    x.key("r");
    ASSERT_TRUE(WaitForSuffix(" - ROI Setup").has_value()) << Shown();
    ExpectScreen("ROI setup", {});
    const suite3d_test::WindowGeometry m = x.geometry(*main);
    const int cx = m.x + m.width / 2, cy = m.y + m.height / 2;
    x.drag(cx - 200, cy - 80, cx + 200, cy + 80);
    clk::sleep_ms(300);
    Keys(*main, "alt+c");
    clk::sleep_ms(300);
    x.key("r");
    // The camera may round the window to its steps: that box is the answer to the request.
    if (const auto told = WaitFor([](const std::string& t) { return t == "ROI updated"; }, 3000)) {
        x.activate(*told);
        x.key("Return");
    }
    ASSERT_TRUE(WaitForSuffix(" - Grabbing").has_value()) << Shown();
    ExpectScreen("ROI set", {"ROI updated"});

    // Freeze.
    Keys(*main, "ctrl+f");
    ASSERT_TRUE(WaitFor([](const std::string& t) {
                    return t.rfind(suite3d_test::kTitle, 0) == 0 &&
                           t.find("Grabbing") == std::string::npos;
                }).has_value());
    ExpectScreen("frozen", {});

    // The camera dialog: "Select Camera", the port activated, a value typed into its first
    // field.
    Keys(*main, "ctrl+l");
    const auto chooser = WaitForTitle("Select Camera");
    ASSERT_TRUE(chooser.has_value());
    std::optional<unsigned long> camera;
    // The tree opens at the maker: the user opens it and goes down to the camera's port.
    for (int attempt = 0; attempt < 4 && !camera; ++attempt) {
        Keys(*chooser, "Down Right Down Return");
        camera =
            WaitFor([](const std::string& t) { return t.find(" @ ") != t.npos; }, kLimitMs / 4);
    }
    ASSERT_TRUE(camera.has_value()) << Shown();
    // The resource's 420 x 520 is the outer size: the window manager's frame takes its part.
    const auto c = x.geometry(*camera);
    EXPECT_GE(c.width, 400);
    EXPECT_GE(c.height, 480);
    // The dialog opens with the keyboard in its page tabs: the first field that takes a typed
    // number is two steps on.
    Keys(*camera, "Tab Tab ctrl+a");
    x.type("1");
    x.key("Return");
    clk::sleep_ms(500);
    ExpectScreen("camera dialog", {"Select Camera", " @ "});
    x.close(*camera);
    x.close(*chooser);

    // A range map and a bundle saved from the map window, readable by others.
    Keys(*main, "ctrl+shift+r");
    const auto map = WaitForTitle("Range Map");
    ASSERT_TRUE(map.has_value());
    const fs::path arm = root.path / "out" / "scan.arm", apm = root.path / "out" / "scan.apm";
    EXPECT_TRUE(SaveThroughDialog(*map, "ctrl+s", arm));
    ExpectScreen("range map saved", {"Range Map"});
    EXPECT_TRUE(SaveThroughDialog(*map, "ctrl+a", apm));
    ExpectScreen("bundle saved", {"Range Map"});
    EXPECT_EQ(Mode(arm), 0644u);
    EXPECT_EQ(Mode(apm), 0644u);
    EXPECT_GT(fs::file_size(apm), 0u);
    // The maps' TIFF writer says nothing of the Deflate code the files keep.
    EXPECT_EQ(Read(errors).find("Deflate"), std::string::npos) << Read(errors);

    // The 3D view of the map.
    Keys(*main, "ctrl+shift+v");
    const auto view = WaitForTitle("3D Viewer");
    ASSERT_TRUE(view.has_value());
    ExpectScreen("3D view", {"Range Map", "3D Viewer"});

    // Ctrl+Q quits, whichever map window is open.
    Keys(*main, "ctrl+q");
    EXPECT_EQ(program->wait_exit(), 0);
}

// Config & Grab with "File:": OK asks for the images in the file driver's chooser, and the image
// chosen there shows in the live view; nothing else comes up.
TEST_F(FirstHour, ConfigAndGrabFromAnImageFileAsksForTheImage) {
    // A bright F2 frame of the dialog's 300 x 300 window and its 8 peak columns.
    const fs::path image = root.path / "out" / "bright.png";
    {
        orv3d::Frame frame(308, 300, 1, ORV3D_DATATYPE_UINT8);
        char* base = nullptr;
        const VpaEntry* vpa = nullptr;
        frame.get_vpa(0, &base, &vpa);
        for (int y = 0; y < 300; ++y)
            for (int x = 0; x < 308; ++x)
                base[vpa[x].column + vpa[y].row] = static_cast<char>(240);
        frame.save_to_file(image.c_str());
    }
    const auto main = Start("cam3d_euresys");
    ASSERT_TRUE(main.has_value()) << "no main window";
    ASSERT_LT(Bright(x.capture(*main)), 200) << "the live view starts black";
    std::optional<unsigned long> grab;
    for (int attempt = 0; attempt < 3 && !grab; ++attempt) {
        Keys(*main, "alt+g");
        clk::sleep_ms(300);
        x.key("c");
        grab = WaitFor([](const std::string& t) { return t == "Grab Parameters"; }, kLimitMs / 4);
    }
    ASSERT_TRUE(grab.has_value()) << "no grab dialog";
    const auto g = x.geometry(*grab);
    x.activate(*grab);
    clk::sleep_ms(500);
    x.click_in(*grab, 24, 39); // "File:", the first choice of "Camera selection"
    clk::sleep_ms(300);
    const char* const chooser = "Select Image Files To Grab";
    ASSERT_TRUE(ThroughFileDialog(
        *grab, "", chooser, image, [] { return true; },
        [&] { x.click_in(*grab, g.width - 45, g.height - 27); })) // "OK"
        << Shown();
    int bright = 0;
    for (const clk::Deadline deadline(kLimitMs); !deadline.expired() && bright < 10000;
         clk::sleep_ms(kStepMs))
        bright = Bright(x.capture(*main));
    EXPECT_GE(bright, 10000) << "the live view shows the image";
    ExpectScreen("image grabbed", {});
    EXPECT_FALSE(x.find("Grab Parameters", program->pid()).has_value());
    Keys(*main, "ctrl+q");
    EXPECT_EQ(program->wait_exit(), 0);
}

// The range map saved before anything was grabbed: the box says the map is empty, and closes with
// Return; no file is written.
TEST_F(FirstHour, SavingARangeMapBeforeAGrabSaysItIsEmpty) {
    const auto main = Start("cam3d_euresys");
    ASSERT_TRUE(main.has_value()) << "no main window";
    Keys(*main, "ctrl+shift+r");
    const auto map = WaitForTitle("Range Map");
    ASSERT_TRUE(map.has_value()) << Shown();
    const char* const box = "Error Saving File";
    const fs::path arm = root.path / "out" / "empty.arm";
    ASSERT_TRUE(ThroughFileDialog(*map, "ctrl+s", kSaveTitle, arm, [&] {
        return x.find(box, program->pid()).has_value();
    })) << Shown();
    const auto told = x.find(box, program->pid());
    ASSERT_TRUE(told.has_value());
    Keys(*told, "Return");
    for (const clk::Deadline deadline(kLimitMs / 4);
         !deadline.expired() && x.find(box, program->pid()); clk::sleep_ms(kStepMs)) {
    }
    EXPECT_FALSE(x.find(box, program->pid()).has_value()) << Shown();
    ExpectScreen("empty map told", {"Range Map"});
    EXPECT_TRUE(fs::is_empty(root.path / "out"));
    Keys(*main, "ctrl+q");
    EXPECT_EQ(program->wait_exit(), 0);
}

// An F2 camera behind the grabber knows its mode by "PeakDetector.Mode" alone, which the suite
// asks for as "PeakDetector_Mode" (the 3D camera interface translates it): it grabs, shows the
// laser line with no box, stops and grabs again.
TEST_F(FirstHour, AnF2CameraWithOnlyTheDottedNamesGrabs) {
    const auto main = Start("cam3d_euresys", {"VZ_CAM3D_MODEL=F2"});
    ASSERT_TRUE(main.has_value()) << "no main window";
    ASSERT_TRUE(ConfigAndGrab(*main));
    EXPECT_TRUE(WaitForSuffix(" - 3D laser camera F2 - Grabbing").has_value()) << Shown();
    Keys(*main, "ctrl+f");
    ASSERT_TRUE(WaitFor([](const std::string& t) {
                    return t == std::string(suite3d_test::kTitle) + " - 3D laser camera F2";
                }).has_value())
        << Shown();
    ExpectScreen("frozen", {});
    Keys(*main, "ctrl+q");
    EXPECT_EQ(program->wait_exit(), 0);
}

// The camera dialog of the model on the 32-bit register link, opened and closed by real input
// on its simulated camera: no box comes up while it binds its controls (its counters' unsigned
// values and status modes among them), while its pages are turned, or when it closes.
TEST_F(FirstHour, TheQuorvCameraDialogOpensAndClosesWithNoBox) {
    const auto main = Start("quorv_b3u_s8_g7");
    ASSERT_TRUE(main.has_value()) << "no main window";
    std::optional<unsigned long> chooser;
    const auto camera = OpenCameraDialog(*main, "Quorv-B3U-S8-g7 @ ", chooser);
    ASSERT_TRUE(camera.has_value()) << Shown();
    ExpectScreen("Quorv dialog", {"Select Camera", " @ "});
    for (int page = 0; page < 4; ++page) {
        Keys(*camera, "ctrl+Page_Down");
        clk::sleep_ms(100);
    }
    ExpectScreen("Quorv dialog pages", {"Select Camera", " @ "});

    EXPECT_TRUE(CloseAndWait(*camera, "Quorv-B3U-S8-g7 @ ")) << Shown();
    clk::sleep_ms(300);
    ExpectScreen("Quorv dialog closed", {"Select Camera"});
    x.close(*chooser);
    Keys(*main, "ctrl+q");
    EXPECT_EQ(program->wait_exit(), 0);
}

// A FIFO and a folder where the settings file belongs: the program neither blocks nor drops
// them silently. It tells the file and the reason in a box, takes the user's Return and runs on
// its defaults; quitting leaves the FIFO or the folder as it was.
TEST_F(FirstHour, ASettingsFileThatIsNoFileIsToldAndKept) {
    fs::create_directories(root.path / "config" / "vz");
    const fs::path ini = root.path / "config" / "vz" / "VZ3DSuite 2.50.ini";
    const struct {
        const char* what;
        std::function<void()> make;
        fs::file_type type;
    } cases[] = {
        {"fifo", [&] { ASSERT_EQ(::mkfifo(ini.c_str(), 0600), 0); }, fs::file_type::fifo},
        {"folder", [&] { fs::create_directory(ini); }, fs::file_type::directory},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(ini);
        c.make();
        program = std::make_unique<Program>(Environment());
        ASSERT_TRUE(program->started());
        const auto main = WaitForTitle(suite3d_test::kTitle);
        ASSERT_TRUE(main.has_value()) << "no main window: " << Shown();
        const auto box = WaitForTitle("Settings file");
        ASSERT_TRUE(box.has_value()) << "no report of the settings file: " << Shown();
        // A box of its own size, on the screen.
        const suite3d_test::WindowGeometry g = x.geometry(*box);
        EXPECT_GE(g.width, 200);
        EXPECT_GE(g.height, 100);
        Keys(*box, "Return");
        for (const clk::Deadline deadline(kLimitMs);
             !deadline.expired() && x.find("Settings file", program->pid()); clk::sleep_ms(kStepMs))
            ;
        EXPECT_FALSE(x.find("Settings file", program->pid()).has_value()) << "the box stays";
        ExpectScreen("on defaults", {});
        // Quit: the window places are not written over what is there.
        Keys(*main, "ctrl+q");
        EXPECT_EQ(program->wait_exit(), 0);
        EXPECT_EQ(fs::status(ini).type(), c.type);
        if (c.type == fs::file_type::directory) {
            EXPECT_TRUE(fs::is_empty(ini));
        }
    }
}

// Save Settings and Load Settings of a Kestov-N7 dialog, by keys: its firmware does not offer the
// free window, the trigger inversion and the strobe pulse, which stay out of the file and out of
// the load without a box; the values it offers go into the file and back into the camera (a value
// changed in the file is in the next save).
// On the C and on a German desktop: the file holds the numbers' C form either way.
class KestovSettings : public FirstHour, public testing::WithParamInterface<const char*> {};

TEST_P(KestovSettings, TheDialogSavesAndLoadsItsSettingsWithNoBox) {
    const auto main = Start("kestov_n7_g8", {std::string("LC_ALL=") + GetParam()});
    ASSERT_TRUE(main.has_value()) << "no main window";
    std::optional<unsigned long> chooser;
    const auto camera = OpenCameraDialog(*main, "Kestov-N7-g8 @ ", chooser);
    ASSERT_TRUE(camera.has_value()) << Shown();
    ExpectScreen("Kestov dialog", {"Select Camera", " @ "});
    const std::string title = "Select INI file";
    const std::vector<std::string> asked{"Select Camera", " @ ", title};

    // "Save Settings..." and "Load Settings..." close the dialog's focus chain: Shift+Tab from the
    // first control reaches Load, then Save; a chooser that closes gives the focus back.
    const fs::path first = root.path / "out" / "kestov.ini";
    ASSERT_TRUE(ThroughFileDialog(*camera, "shift+Tab shift+Tab Return", title, first, [&] {
        return fs::exists(first);
    })) << Shown();
    clk::sleep_ms(500); // a box of the log comes up when the program is idle
    ExpectScreen("settings saved", asked);
    std::string saved = Read(first);
    EXPECT_EQ(saved.rfind("[Kestov-N7-g8]\n", 0), 0u) << saved;
    for (const char* name :
         {"Window.X", "Window.Y", "Window.W", "Window.H", "Trigger.Invert", "Strobe.PulseWidth"})
        EXPECT_EQ(saved.find(std::string("\n") + name + "="), std::string::npos) << name;
    EXPECT_NE(saved.find("\nExposureTime=10.0000\n"), std::string::npos) << saved;
    const size_t roi = saved.find("\nROI.X0=0\n");
    ASSERT_NE(roi, std::string::npos) << saved;
    saved.replace(roi, 10, "\nROI.X0=16\n");
    std::ofstream(first) << saved;

    // Loaded once the chooser has gone.
    ASSERT_TRUE(ThroughFileDialog(*camera, "Tab Return", title, first, [] { return true; }))
        << Shown();
    clk::sleep_ms(500);
    ExpectScreen("settings loaded", asked);

    const fs::path second = root.path / "out" / "kestov-again.ini";
    ASSERT_TRUE(ThroughFileDialog(*camera, "shift+Tab Return", title, second, [&] {
        return fs::exists(second);
    })) << Shown();
    clk::sleep_ms(500);
    ExpectScreen("settings saved again", asked);
    EXPECT_NE(Read(second).find("\nROI.X0=16\n"), std::string::npos) << Read(second);

    EXPECT_TRUE(CloseAndWait(*camera, "Kestov-N7-g8 @ ")) << Shown();
    x.close(*chooser);
    Keys(*main, "ctrl+q");
    EXPECT_EQ(program->wait_exit(), 0);
}

INSTANTIATE_TEST_SUITE_P(Locales, KestovSettings, testing::Values("C", "de_DE.UTF-8"),
                         [](const testing::TestParamInfo<const char*>& info) {
                             return std::string(info.index == 0 ? "C" : "German");
                         });

// Share of the pixels of rows y0 to y1 that `now` shows as `before` did.
double UnchangedShare(const suite3d_test::Screenshot& before, const suite3d_test::Screenshot& now,
                      int y0, int y1) {
    if (now.width != before.width || now.height < y1 || before.height < y1 || y1 <= y0)
        return 0;
    size_t same = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = 0; x < now.width; ++x)
            same += now.at(x, y) == before.at(x, y);
    return double(same) / double(now.width * (y1 - y0));
}

// The range map, the 3D view and the histogram open where the main window's menu and tool bars
// stay in view, and a click on the main window leaves each of them in front of it.
TEST_F(FirstHour, MapAndHistogramWindowsLeaveTheBarsFreeAndStayInFront) {
    const auto main = Start("cam3d_euresys");
    ASSERT_TRUE(main.has_value()) << "no main window";
    clk::sleep_ms(500);
    // The menu and tool bars: the top rows of the main window, above the live image.
    const int bars = 60;
    const suite3d_test::Screenshot start = x.capture(*main);
    struct Opened {
        const char* keys;
        const char* title;
        unsigned long id = 0;
        suite3d_test::Screenshot shown;
    };
    Opened windows[] = {{"ctrl+shift+r", "Range Map", 0, {}},
                        {"ctrl+shift+v", "3D Viewer", 0, {}},
                        {"ctrl+shift+h", "Histogram", 0, {}}};
    for (Opened& w : windows) {
        SCOPED_TRACE(w.title);
        ASSERT_FALSE(ShowsTitle(w.title)) << "not open yet";
        std::optional<unsigned long> opened;
        for (int attempt = 0; attempt < 3 && !opened; ++attempt) {
            Keys(*main, w.keys);
            opened = WaitFor([&](const std::string& t) { return t.rfind(w.title, 0) == 0; },
                             kLimitMs / 4);
        }
        ASSERT_TRUE(opened.has_value()) << Shown();
        w.id = *opened;
        clk::sleep_ms(500);
        EXPECT_GT(UnchangedShare(start, x.capture(*main), 0, bars), 0.99)
            << "the main window's bars stay in view";
    }
    for (Opened& w : windows)
        w.shown = x.capture(w.id);
    // A click into the live image, away from the three windows.
    const suite3d_test::WindowGeometry m = x.geometry(*main);
    x.click_in(*main, 200, m.height - 100);
    clk::sleep_ms(500);
    for (const Opened& w : windows) {
        SCOPED_TRACE(w.title);
        const suite3d_test::Screenshot now = x.capture(w.id);
        EXPECT_GT(UnchangedShare(w.shown, now, 0, now.height), 0.97)
            << "still in front of the main window";
    }
    Keys(*main, "ctrl+q");
    EXPECT_EQ(program->wait_exit(), 0);
}

// "Select Camera" goes once a camera is chosen, and Escape closes the camera's dialog and the
// chooser as their close buttons do.
TEST_F(FirstHour, TheChooserGoesWhenACameraIsChosenAndEscapeClosesTheDialogs) {
    const auto main = Start("cam3d_euresys");
    ASSERT_TRUE(main.has_value()) << "no main window";
    Keys(*main, "ctrl+l");
    const auto chooser = WaitForTitle("Select Camera");
    ASSERT_TRUE(chooser.has_value()) << Shown();
    const auto isCamera = [](const std::string& t) { return t.find(" @ ") != t.npos; };
    const auto cameraShown = [&] {
        for (const auto& w : x.shown(program->pid()))
            if (isCamera(w.title))
                return true;
        return false;
    };
    // The tree opens at the maker: down to the camera's port; a yes to the faster rate that the
    // port's link may offer.
    const char* const baud = "Higher Baud Rate Available";
    std::optional<unsigned long> opened;
    for (int attempt = 0; attempt < 4 && !opened; ++attempt) {
        Keys(*chooser, "Down Right Down Return");
        opened =
            WaitFor([&](const std::string& t) { return t == baud || isCamera(t); }, kLimitMs / 4);
    }
    ASSERT_TRUE(opened.has_value()) << Shown();
    if (x.find(baud, program->pid()))
        Keys(*opened, "Return");
    const auto camera = WaitFor(isCamera);
    ASSERT_TRUE(camera.has_value()) << Shown();
    for (const clk::Deadline deadline(kLimitMs / 4);
         !deadline.expired() && x.find("Select Camera", program->pid()); clk::sleep_ms(kStepMs)) {
    }
    EXPECT_FALSE(x.find("Select Camera", program->pid()).has_value())
        << "the chooser goes once the camera is chosen";
    clk::sleep_ms(500);
    Keys(*camera, "Escape");
    for (const clk::Deadline deadline(kLimitMs / 4); !deadline.expired() && cameraShown();
         clk::sleep_ms(kStepMs)) {
    }
    EXPECT_FALSE(cameraShown()) << "Escape closes the camera's dialog";
    // Configure again: the chooser comes back, and Escape closes it.
    Keys(*main, "ctrl+l");
    const auto again = WaitForTitle("Select Camera");
    ASSERT_TRUE(again.has_value()) << Shown();
    clk::sleep_ms(300);
    Keys(*again, "Escape");
    for (const clk::Deadline deadline(kLimitMs / 4);
         !deadline.expired() && x.find("Select Camera", program->pid()); clk::sleep_ms(kStepMs)) {
    }
    EXPECT_FALSE(x.find("Select Camera", program->pid()).has_value()) << "Escape closes it";
    Keys(*main, "ctrl+q");
    EXPECT_EQ(program->wait_exit(), 0);
}

// A file chooser starts in the folder the user started the suite in, not in the program's own:
// the camera's settings saved under a bare name land there.
TEST_F(FirstHour, AFileChooserStartsInTheUsersWorkingFolder) {
    const fs::path work = root.path / "work";
    fs::create_directories(work);
    const fs::path before = fs::current_path();
    fs::current_path(work); // the program starts here
    const auto main = Start("cam3d_euresys");
    fs::current_path(before);
    ASSERT_TRUE(main.has_value()) << "no main window";
    std::optional<unsigned long> chooser;
    const auto camera = OpenCameraDialog(*main, "3D laser camera F4", chooser);
    ASSERT_TRUE(camera.has_value());
    const suite3d_test::WindowGeometry c = x.geometry(*camera);
    // "Save Settings...", the left one of the two buttons at the bottom right.
    EXPECT_TRUE(ThroughFileDialog(
        *camera, "", "Select INI file", "typed.ini", [&] { return fs::exists(work / "typed.ini"); },
        [&] { x.click_in(*camera, c.width - 211, c.height - 30); }))
        << "the settings are saved in the working folder; " << Shown();
    Keys(*main, "ctrl+q");
    EXPECT_EQ(program->wait_exit(), 0);
}

} // namespace
