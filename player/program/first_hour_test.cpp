// VZ_Tavrin as a new user meets it in the first hour, on a desktop with a window manager and
// only real input (pointer clicks at the controls' places on the screen, key presses): the
// simulated KR7 camera chosen in the program's own "Device Selection" window, streaming, Kroval
// switched on in the camera's Mono8, every main dialog and tool window opened and closed with
// its close button, a project saved, the program quit. The program runs in this test's private
// network; where its controls are comes from the geometry it writes for tests
// (VZ_TAVRIN_GEOMETRY), what it shows from the screen.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "desktop/sim_camera.h"
#include "desktop/spawned_program.h"
#include "desktop/window_layout.h"
#include "platform/clock.h"
#include "platform/gige/testing.h"
#include "platform/temp_dir.h"
#include "platform/x_display.h"

namespace {

namespace fs = std::filesystem;
namespace clk = platform::clock;
using platform::testing::X11Windows;

// Before any thread starts; the program inherits the namespace.
const bool g_private = platform::gige::testing::enter_private_network();

// A start, a connect or a window may take this long on a loaded machine; waits poll in small
// steps (real time: the program is another process).
constexpr std::uint64_t kLimitMs = 60000;
constexpr std::uint64_t kStepMs = 50;
const char kMain[] = "VZ Tavrin 2.50";
const char kCameraMac[] = "00:0a:bc:4b:52:37";

// The layout dump's lines as the shared reader gives them; flags e enabled, c checked, w wrapped.
using desktop::Box;
using Entry = desktop::LayoutEntry;

std::vector<Entry> ReadLayout(const fs::path& file) {
    return desktop::WindowLayout::read(file).entries();
}

class FirstHour : public ::testing::Test {
protected:
    void SetUp() override {
        if (!g_private)
            GTEST_SKIP() << "needs a private network namespace (root)";
        ASSERT_TRUE(x_.connected()) << "no display";
        for (const char* sub : {"home", "config", "data", "system", "out"})
            fs::create_directories(root_.path / sub);
        layout_ = root_.path / "layout.txt";
        std::vector<std::string> environment{
            "HOME=" + (root_.path / "home").string(),
            "XDG_CONFIG_HOME=" + (root_.path / "config").string(),
            "XDG_DATA_HOME=" + (root_.path / "data").string(),
            "VZ_SYSTEM_CONFIG_DIR=" + (root_.path / "system").string(),
            "VZ_GEV_SIMULATED=1",
            "VZ_TAVRIN_GEOMETRY=" + layout_.string(),
            "QT_QPA_PLATFORM=xcb",
        };
        for (const std::string& e : ExtraEnvironment())
            environment.push_back(e);
        program_.emplace(VZ_TAVRIN_PROGRAM, std::vector<std::string>{}, environment);
        ASSERT_GT(program_->pid(), 0);
    }

    // Entries the program's environment gets besides the test's own ("LC_ALL=...").
    virtual std::vector<std::string> ExtraEnvironment() const { return {}; }

    // Polls until `ready` holds (reading the layout afresh each time); false at the limit.
    bool Until(const std::function<bool()>& ready, std::uint64_t limitMs = kLimitMs) {
        for (const clk::Deadline deadline(limitMs); !deadline.expired(); clk::sleep_ms(kStepMs)) {
            entries_ = ReadLayout(layout_);
            if (ready())
                return true;
            if (!program_->running())
                return false;
        }
        return false;
    }
    const Entry* Find(char kind, const std::string& window, const std::string& name) const {
        for (const Entry& e : entries_)
            if (e.kind == kind && e.window == window && (kind == 'W' || e.name == name))
                return &e;
        return nullptr;
    }
    const Entry* Window(const std::string& title) const { return Find('W', title, ""); }
    const Entry* Control(const std::string& window, const std::string& name) const {
        return Find('C', window, name);
    }
    // A control of the window whose name or text is `what`.
    const Entry* Labelled(const std::string& window, const std::string& what) const {
        for (const Entry& e : entries_)
            if (e.kind == 'C' && e.window == window && (e.name == what || e.text == what))
                return &e;
        return nullptr;
    }
    std::optional<unsigned long> XWindow(const std::string& title) {
        return x_.find(title, program_->pid());
    }
    bool Shows(const std::string& title) {
        return Until([&] { return Window(title) != nullptr && XWindow(title).has_value(); });
    }
    bool Gone(const std::string& title) {
        return Until([&] { return Window(title) == nullptr && !XWindow(title).has_value(); });
    }
    // A check box takes clicks on its box and text only: it is clicked at its box.
    bool ClickOn(const Entry* e) {
        if (e == nullptr)
            return false;
        const bool box = e->type == "QCheckBox" || e->type == "QRadioButton" ||
                         e->type == "tavrin::PlayerCheckBox";
        return x_.click(box ? e->box.x + std::min(8, e->box.w / 2) : e->box.cx(), e->box.cy());
    }
    // Clicks the control `what` of `window` once it is there and enabled.
    bool Press(const std::string& window, const std::string& what) {
        if (!Until([&] {
                const Entry* e = Labelled(window, what);
                return e != nullptr && e->has('e');
            }))
            return false;
        return ClickOn(Labelled(window, what));
    }
    // Opens a menu of the menu bar and clicks one of its entries.
    bool Menu(const std::string& menu, const std::string& entry) {
        if (!Until([&] { return Find('M', "menubar", menu) != nullptr; }) ||
            !ClickOn(Find('M', "menubar", menu)))
            return false;
        if (!Until([&] {
                const Entry* e = Find('M', menu, entry);
                return e != nullptr && e->has('e');
            }))
            return false;
        return ClickOn(Find('M', menu, entry));
    }
    // The window's frame lies on the screen, its controls inside it, and they are not cut
    // below what their text needs.
    void ExpectOnScreenAndUncut(const std::string& title) {
        SCOPED_TRACE(title);
        // The frame as the window manager reports it, once it does; until then a title bar's
        // room above the window.
        ASSERT_TRUE(Until([&] { return Window(title) != nullptr; }));
        Until([&] {
            const Entry* w = Window(title);
            return w == nullptr || w->frame.w > w->box.w || w->frame.h > w->box.h ||
                   frameWaits_++ % 40 == 39;
        });
        const Entry* w = Window(title);
        ASSERT_NE(w, nullptr);
        Box frame = w->frame;
        if (frame.w <= w->box.w && frame.h <= w->box.h)
            frame = Box{w->box.x, w->box.y - 20, w->box.w, w->box.h + 20};
        const platform::testing::WindowGeometry s = x_.screen();
        EXPECT_TRUE(frame.inside(Box{s.x, s.y, s.width, s.height}))
            << frame.x << "," << frame.y << " " << frame.w << "x" << frame.h;
        EXPECT_GE(w->box.w, 100);
        EXPECT_GE(w->box.h, 60);
        for (const Entry& e : entries_) {
            if (e.kind != 'C' || e.window != title || e.box.w == 0)
                continue;
            EXPECT_TRUE(e.box.inside(w->box)) << e.name << " '" << e.text << "' outside";
            const bool labelled =
                !e.text.empty() && e.flags.find('w') == std::string::npos &&
                (e.type == "QLabel" || e.type == "QCheckBox" || e.type == "QRadioButton");
            if (labelled) {
                EXPECT_GE(e.box.w, e.needW) << e.name << " '" << e.text << "' cut";
            }
        }
    }
    // The camera's ramp across the middle of the display area: grey pixels of many levels.
    bool RampShown() {
        const Entry* display = Control(kMain, "10000");
        const auto main = XWindow(kMain);
        if (display == nullptr || !main)
            return false;
        const platform::testing::Screenshot shot = x_.capture(*main);
        const platform::testing::WindowGeometry g = x_.geometry(*main);
        const int y = display->box.cy() - g.y;
        if (y < 0 || y >= shot.height)
            return false;
        std::set<std::uint32_t> levels;
        int grey = 0, span = 0;
        for (int x = display->box.x + display->box.w / 8 - g.x;
             x < display->box.x + display->box.w * 7 / 8 - g.x && x < shot.width; ++x) {
            ++span;
            const std::uint32_t p = shot.at(x, y);
            if ((p >> 16 & 0xFF) == (p >> 8 & 0xFF) && (p >> 8 & 0xFF) == (p & 0xFF)) {
                ++grey;
                levels.insert(p & 0xFF);
            }
        }
        return span > 0 && grey >= span * 9 / 10 && levels.size() >= 32;
    }
    // The warning that may follow a choice: answered with its OK.
    void AnswerWarning() {
        if (Window("Warning") != nullptr)
            Press("Warning", "OK");
    }

    X11Windows x_;
    platform::testing::TempDir root_{"tavrin-first-hour"};
    fs::path layout_;
    std::optional<desktop::SpawnedProgram> program_;
    std::vector<Entry> entries_;
    int frameWaits_ = 0;
};

TEST_F(FirstHour, ConnectStreamOpenEveryWindowSaveAndQuit) {
    // Start: the main dialog on the screen, the empty display area grey.
    ASSERT_TRUE(Shows(kMain));
    ExpectOnScreenAndUncut(kMain);

    // A modal feature window of the defaults (offered only while nothing is connected) takes
    // input and its close button.
    ASSERT_TRUE(Menu("&Tools", "Default GigE Vision Communication Parameters..."));
    ASSERT_TRUE(Shows("Default GigE Vision Communication Parameters"));
    ExpectOnScreenAndUncut("Default GigE Vision Communication Parameters");
    x_.close(*XWindow("Default GigE Vision Communication Parameters"));
    ASSERT_TRUE(Gone("Default GigE Vision Communication Parameters"));

    // The program's own chooser takes the mouse while the main dialog is modal: its close
    // button and its Cancel close it, and it opens again.
    ASSERT_TRUE(Press(kMain, "1001"));
    ASSERT_TRUE(Shows("Device Selection"));
    ExpectOnScreenAndUncut("Device Selection");
    x_.close(*XWindow("Device Selection"));
    ASSERT_TRUE(Gone("Device Selection")) << "the close button left it open";
    ASSERT_TRUE(Press(kMain, "1001"));
    ASSERT_TRUE(Shows("Device Selection"));
    ASSERT_TRUE(Press("Device Selection", "Cancel"));
    ASSERT_TRUE(Gone("Device Selection")) << "Cancel left it open";
    ASSERT_TRUE(Press(kMain, "1001"));
    ASSERT_TRUE(Shows("Device Selection"));
    ASSERT_TRUE(Until([&] {
        for (const Entry& e : entries_)
            if (e.kind == 'I' && e.window == "Device Selection" &&
                e.name.find(kCameraMac) != std::string::npos)
                return x_.click(e.box.cx(), e.box.cy());
        return false;
    })) << "no camera row";
    ASSERT_TRUE(Press("Device Selection", "OK"));
    ASSERT_TRUE(Until([&] {
        AnswerWarning();
        const Entry* ip = Control(kMain, "1019");
        return ip != nullptr && ip->text == "127.0.0.2";
    })) << "not connected";
    ASSERT_TRUE(Gone("Device Selection"));
    const Entry* model = Control(kMain, "1012");
    ASSERT_NE(model, nullptr);
    EXPECT_EQ(model->text, "VZ-KR7-2048M");
    ExpectOnScreenAndUncut(kMain);

    // Streaming: the status tells the rate, the display shows the camera's ramp.
    ASSERT_TRUE(Press(kMain, "1037"));
    ASSERT_TRUE(Until([&] {
        const Entry* status = Control(kMain, "1047");
        return status != nullptr && status->text.find("FPS") != std::string::npos;
    }));
    EXPECT_TRUE(Until([&] { return RampShown(); })) << "no ramp on the screen";

    // A setting: Kroval on in the camera's Mono8; the decoded ramp is shown.
    ASSERT_TRUE(Press(kMain, "1038"));
    ASSERT_TRUE(Press(kMain, "2000"));
    ASSERT_TRUE(Until([&] {
        const Entry* box = Control(kMain, "2000");
        return box != nullptr && box->has('c');
    }));
    ASSERT_TRUE(Press(kMain, "1037"));
    ASSERT_TRUE(Until([&] {
        const Entry* status = Control(kMain, "1047");
        return status != nullptr && status->text.find("Kroval: ") != std::string::npos;
    }));
    EXPECT_TRUE(Until([&] { return RampShown(); })) << "no decoded ramp on the screen";

    // Every main dialog and tool window opens on the screen, uncut, takes the close button and
    // goes.
    struct Opened {
        const char* menu; // null: a button of the main dialog
        const char* entry;
        const char* title;
    };
    const Opened windows[] = {
        {"&Tools", "&Event Monitor", "Event Monitor"},
        {"&Tools", "Image &Filtering...", "Image Filtering"},
        {"&Tools", "GigE Vision Action Command...", "GigE Vision Action Command"},
        {"&Tools", "Buffer Options...", "Buffer Options"},
        {"&Tools", "&Setup...", "Setup"},
        {"&Tools", "Save Images or Video", "Image and Video Saving Options"},
        {"&Help", "&About VZ Tavrin...", "About VZ Tavrin 2.50"},
        {nullptr, "1030", "Communication Control"},
        {nullptr, "1025", "Device Control"},
        {nullptr, "1033", "Image Stream Control"},
    };
    for (const Opened& w : windows) {
        SCOPED_TRACE(w.title);
        ASSERT_TRUE(w.menu != nullptr ? Menu(w.menu, w.entry) : Press(kMain, w.entry));
        ASSERT_TRUE(Shows(w.title));
        ExpectOnScreenAndUncut(w.title);
        x_.close(*XWindow(w.title));
        ASSERT_TRUE(Gone(w.title)) << "the close button left it open";
    }

    // A project saved through the save dialog, typed as a user types.
    ASSERT_TRUE(Press(kMain, "1038"));
    ASSERT_TRUE(Menu("&File", "Save As..."));
    ASSERT_TRUE(Shows("Save vAZI SDK Project"));
    const fs::path project = root_.path / "out" / "first.pvcfg";
    x_.activate(*XWindow("Save vAZI SDK Project"));
    ASSERT_TRUE(x_.key("ctrl+a"));
    ASSERT_TRUE(x_.type(project.string()));
    ASSERT_TRUE(x_.key("Return"));
    // Saving renames the main dialog, so what is waited for is the file and the dialog gone.
    ASSERT_TRUE(
        Until([&] { return fs::exists(project) && Window("Save vAZI SDK Project") == nullptr; }));
    ASSERT_TRUE(Until([&] {
        const Entry* w = Window("first.pvcfg - VZ Tavrin 2.50");
        return w != nullptr;
    })) << "the title does not name the project";
    std::ifstream in(project);
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_NE(text.str().find("tavrinconfig"), std::string::npos);
    EXPECT_NE(text.str().find("Kroval_Enable"), std::string::npos);

    // Quit with the close button; a reminder on the way out is answered.
    x_.close(*XWindow("first.pvcfg - VZ Tavrin 2.50"));
    for (const clk::Deadline deadline(kLimitMs); !deadline.expired() && program_->running();
         clk::sleep_ms(kStepMs)) {
        entries_ = ReadLayout(layout_);
        for (const Entry& e : entries_)
            if (e.kind == 'W' && e.window != kMain &&
                e.window.find("VZ Tavrin") == std::string::npos)
                if (const Entry* ok = Labelled(e.window, "OK"))
                    ClickOn(ok);
    }
    EXPECT_EQ(program_->waitExit(), 0);
}

// A GigE Vision camera beside the simulated ones: the fake camera with the simulated camera's
// description, which has a decimal feature (TestFloat), an Expert one (TestIncrement) and here
// a Guru one (TestHex); the player on a German desktop.
class FeatureWindow : public FirstHour {
protected:
    void SetUp() override {
        if (!g_private)
            GTEST_SKIP() << "needs a private network namespace (root)";
        const std::string description = desktop::descriptionWithAGuruFeature(root_.path);
        ASSERT_FALSE(description.empty());
        camera_.emplace("VZSIM0001", description);
        ASSERT_TRUE(camera_->running());
        FirstHour::SetUp();
    }
    std::vector<std::string> ExtraEnvironment() const override { return {"LC_ALL=de_DE.UTF-8"}; }

    const Entry* Row(const std::string& name) const {
        for (const Entry& e : entries_)
            if (e.kind == 'I' && e.window == kWindow && e.name == name)
                return &e;
        return nullptr;
    }
    // The rows the window's tree shows and where: changes with every scroll.
    std::string ShownRows() const {
        std::string rows;
        for (const Entry& e : entries_)
            if (e.kind == 'I' && e.window == kWindow)
                rows += e.name + " " + std::to_string(e.box.y) + "\n";
        return rows;
    }
    // One wheel notch over the window's tree (button 4 up, 5 down), each from a point of its
    // own (a pointer move to where the pointer already is never ends); true when the tree
    // moved.
    bool Wheel(int button) {
        const Entry* tree = nullptr;
        for (const Entry& e : entries_)
            if (e.kind == 'C' && e.window == kWindow && e.type == "QTreeWidget")
                tree = &e;
        if (tree == nullptr)
            return false;
        const std::string before = ShownRows();
        if (!x_.click(tree->box.cx() + notches_++ % 7, tree->box.cy(), button))
            return false;
        return Until([&] { return ShownRows() != before; }, 1500);
    }
    // The tree shown scrolled to its top, its one category open.
    void OpenAtTop() {
        ASSERT_TRUE(Until([&] { return !ShownRows().empty(); }));
        for (int notch = 0; notch < 60 && Row(kWindow) == nullptr; ++notch)
            Wheel(4);
        ASSERT_NE(Row(kWindow), nullptr) << "the tree's top does not show";
        // The arrow clicked until the category opens: a click while the window is still being
        // placed on a busy desktop goes elsewhere.
        for (int click = 0; click < 5 && Row("DeviceVendorName") == nullptr; ++click) {
            const Entry category = *Row(kWindow);
            ASSERT_TRUE(x_.click(category.box.x - 10, category.box.cy()));
            Until([&] { return Row("DeviceVendorName") != nullptr; }, 3000);
        }
        ASSERT_NE(Row("DeviceVendorName"), nullptr) << "the category did not open";
    }
    // Scrolls down, gathering the names of the rows shown, until `stopAt` shows or, for none,
    // the tree's end (a notch that moves nothing).
    std::set<std::string> ScrollDown(const std::string& stopAt = "") {
        std::set<std::string> seen;
        for (int notch = 0; notch < 60; ++notch) {
            for (const Entry& e : entries_)
                if (e.kind == 'I' && e.window == kWindow)
                    seen.insert(e.name);
            if ((!stopAt.empty() && seen.count(stopAt) != 0) || !Wheel(5))
                break;
        }
        return seen;
    }
    // The tree's open number editor, if one shows, and the text in its field (the dump gives a
    // spin box's text with its line edit).
    const Entry* Editor() const {
        for (const Entry& e : entries_)
            if (e.kind == 'C' && e.window == kWindow &&
                (e.type == "QSpinBox" || e.type == "QDoubleSpinBox"))
                return &e;
        return nullptr;
    }
    std::string EditorText() const {
        for (const Entry& e : entries_)
            if (e.kind == 'C' && e.window == kWindow && e.name == "qt_spinbox_lineedit")
                return e.text;
        return "no editor";
    }
    // Clicks the row's name, types `text` once its editor shows, and presses Return once the
    // editor holds the text; nothing may reach the camera before, `written` must hold after.
    void TypeInto(const std::string& row, const std::string& text,
                  const std::function<bool()>& unchanged, const std::function<bool()>& written) {
        SCOPED_TRACE(row + " <- " + text);
        ASSERT_TRUE(Until([&] { return Row(row) != nullptr; }));
        const Entry clicked = *Row(row);
        ASSERT_TRUE(x_.click(clicked.box.cx(), clicked.box.cy()));
        ASSERT_TRUE(Until([&] {
            const Entry* e = Editor();
            return e != nullptr && e->box.y <= clicked.box.cy() &&
                   clicked.box.cy() <= e->box.y + e->box.h;
        })) << "no editor opened on the row";
        ASSERT_TRUE(x_.type(text));
        ASSERT_TRUE(Until([&] { return EditorText() == text; }))
            << "typed, shown: " << EditorText();
        EXPECT_TRUE(unchanged()) << "written before Return";
        ASSERT_TRUE(x_.key("Return"));
        EXPECT_TRUE(Until(written)) << "not written";
    }
    void ChooseLevel(const std::string& level) {
        const Entry* combo = nullptr;
        ASSERT_TRUE(Until([&] {
            for (const Entry& e : entries_)
                if (e.kind == 'C' && e.window == kWindow && e.type == "QComboBox")
                    combo = &e;
            return combo != nullptr;
        }));
        ASSERT_TRUE(ClickOn(combo));
        ASSERT_TRUE(Until([&] {
            for (const Entry& e : entries_)
                if (e.kind == 'I' && e.window != kWindow && e.name == level)
                    return x_.click(e.box.cx(), e.box.cy());
            return false;
        })) << "the visibility list did not open";
        ASSERT_TRUE(Until([&] {
            for (const Entry& e : entries_)
                if (e.kind == 'C' && e.window == kWindow && e.type == "QComboBox")
                    return e.text == level;
            return false;
        }));
    }
    double CameraFloat() { return desktop::cameraDouble(*camera_, 0x1010); }

    static constexpr const char* kWindow = "Device Control";
    std::optional<platform::gige::testing::FakeGigeCamera> camera_;
    int notches_ = 0;
};

// The camera's feature window by real input: values typed right after a click on their row
// reach the camera whole on Return, the German decimal comma is read, and the visibility levels
// show their features; the project keeps the value in the C form.
TEST_F(FeatureWindow, TypedValuesReachTheCameraAndEveryLevelShowsItsFeatures) {
    ASSERT_TRUE(Shows(kMain));
    ASSERT_TRUE(Press(kMain, "1001"));
    ASSERT_TRUE(Shows("Device Selection"));
    ASSERT_TRUE(Until([&] {
        for (const Entry& e : entries_)
            if (e.kind == 'I' && e.window == "Device Selection" && e.name.rfind("Fake ", 0) == 0)
                return x_.click(e.box.cx(), e.box.cy());
        return false;
    })) << "no row of the fake camera";
    ASSERT_TRUE(Press("Device Selection", "OK"));
    ASSERT_TRUE(Until([&] {
        AnswerWarning();
        const Entry* ip = Control(kMain, "1019");
        return ip != nullptr && ip->text == "127.0.0.1";
    })) << "not connected";
    ASSERT_TRUE(Press(kMain, "1025"));
    ASSERT_TRUE(Shows(kWindow));

    const std::uint32_t height = camera_->read_register(0x104);
    OpenAtTop();
    ASSERT_EQ(ScrollDown("Height").count("Height"), 1u);
    TypeInto(
        "Height", "256", [&] { return camera_->read_register(0x104) == height; },
        [&] { return camera_->read_register(0x104) == 256; });
    ASSERT_EQ(ScrollDown("TestFloat").count("TestFloat"), 1u);
    const double first = CameraFloat();
    TypeInto(
        "TestFloat", "2,5", [&] { return CameraFloat() == first; },
        [&] { return CameraFloat() == 2.5; });

    const struct {
        const char* level;
        bool expert, guru;
    } levels[] = {{"Expert", true, false}, {"Guru", true, true}, {"Beginner", false, false}};
    for (const auto& l : levels) {
        SCOPED_TRACE(l.level);
        ChooseLevel(l.level);
        OpenAtTop();
        const std::set<std::string> rows = ScrollDown();
        EXPECT_EQ(rows.count("TestFloat"), 1u);
        EXPECT_EQ(rows.count("TestIncrement"), l.expert ? 1u : 0u);
        EXPECT_EQ(rows.count("TestHex"), l.guru ? 1u : 0u);
        EXPECT_EQ(rows.count("TestHidden"), 0u);
    }

    // The project keeps the camera's values, in the C form.
    x_.close(*XWindow(kWindow));
    ASSERT_TRUE(Gone(kWindow));
    ASSERT_TRUE(Menu("&File", "Save As..."));
    ASSERT_TRUE(Shows("Save vAZI SDK Project"));
    const fs::path project = root_.path / "out" / "features.pvcfg";
    // Typed again until the dialog's name field shows it: a dialog still busy with its folder
    // may take the keys elsewhere.
    const auto typed = [&] {
        for (const Entry& e : entries_)
            if (e.kind == 'C' && e.window == "Save vAZI SDK Project" && e.type == "QLineEdit" &&
                e.text == project.string())
                return true;
        return false;
    };
    for (int attempt = 0; attempt < 5 && !typed(); ++attempt) {
        x_.activate(*XWindow("Save vAZI SDK Project"));
        ASSERT_TRUE(x_.key("ctrl+a"));
        ASSERT_TRUE(x_.type(project.string()));
        Until(typed, 2000);
    }
    ASSERT_TRUE(typed()) << "the file name did not reach the save dialog";
    ASSERT_TRUE(x_.key("Return"));
    ASSERT_TRUE(
        Until([&] { return fs::exists(project) && Window("Save vAZI SDK Project") == nullptr; }));
    std::ifstream in(project);
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_NE(text.str().find("<parameter name=\"TestFloat\">2.5</parameter>"), std::string::npos)
        << text.str();
    EXPECT_NE(text.str().find("<parameter name=\"Height\">256</parameter>"), std::string::npos);
    program_.reset();
}

} // namespace
