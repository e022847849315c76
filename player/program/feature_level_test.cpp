// The visibility level of the player's feature windows as a user meets it, on a desktop with a
// window manager and only real input: the level chosen in the window of default GigE Vision
// communication parameters is what Save Preferences stores, and the window opens at the stored
// level when the program starts again. Where the controls are comes from the geometry the
// program writes for tests (VZ_TAVRIN_GEOMETRY).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "desktop/spawned_program.h"
#include "platform/clock.h"
#include "platform/gige/testing.h"
#include "platform/temp_dir.h"
#include "platform/x_display.h"
#include "vazi/configuration.h"

namespace {

namespace fs = std::filesystem;
namespace clk = platform::clock;

// Before any thread starts; the program inherits the namespace and finds no device of the
// machine's network.
const bool g_private = platform::gige::testing::enter_private_network();

const char kMain[] = "VZ Tavrin 2.50";
const char kDefaults[] = "Default GigE Vision Communication Parameters";
const char kDefaultsEntry[] = "Default GigE Vision Communication Parameters...";

// One line of the program's geometry file: a window (W), a control (C), a shown cell (I) or a
// menu entry (M), with its window or menu, its name or text and its place on the screen.
struct Shown {
    char kind = 0;
    std::string window, name, text;
    int x = 0, y = 0, w = 0, h = 0;
    bool enabled = false;
};

std::vector<Shown> ReadGeometry(const fs::path& file) {
    std::vector<Shown> shown;
    std::ifstream in(file);
    for (std::string line; std::getline(in, line);) {
        std::vector<std::string> f;
        std::istringstream fields(line);
        for (std::string field; std::getline(fields, field, '\t');)
            f.push_back(field);
        if (f.size() < 3 || f[0].size() != 1)
            continue;
        Shown s;
        s.kind = f[0][0];
        s.window = f[1];
        // W: title, box; C: name, box, flags, text; I and M: text, box, flags.
        const bool window = s.kind == 'W';
        s.name = window ? "" : f[2];
        std::istringstream(f[window ? 2 : 3]) >> s.x >> s.y >> s.w >> s.h;
        const std::string flags = f.size() > 4 ? f[4] : "";
        s.enabled = flags.find('e') != std::string::npos;
        s.text = s.kind == 'C' && f.size() > 5 ? f[5] : s.name;
        shown.push_back(s);
    }
    return shown;
}

class FeatureLevel : public ::testing::Test {
protected:
    void SetUp() override {
        if (!g_private)
            GTEST_SKIP() << platform::gige::testing::private_network_problem();
        ASSERT_TRUE(x_.connected()) << "no display";
        for (const char* sub : {"home", "config", "data", "system"})
            fs::create_directories(root_.path / sub);
    }

    void Start() {
        program_.emplace(VZ_TAVRIN_PROGRAM, std::vector<std::string>{},
                         std::vector<std::string>{
                             "HOME=" + (root_.path / "home").string(),
                             "XDG_CONFIG_HOME=" + (root_.path / "config").string(),
                             "XDG_DATA_HOME=" + (root_.path / "data").string(),
                             "VZ_SYSTEM_CONFIG_DIR=" + (root_.path / "system").string(),
                             "VZ_TAVRIN_GEOMETRY=" + geometry_.string(),
                             "QT_QPA_PLATFORM=xcb",
                         });
        ASSERT_TRUE(program_->started());
        ASSERT_TRUE(Until([&] { return Find('W', kMain, "") != nullptr; })) << "no main dialog";
    }

    // Polls the geometry until `ready` holds; false at the limit or when the program ended.
    bool Until(const std::function<bool()>& ready) {
        for (const clk::Deadline deadline(desktop::kLimitMs); !deadline.expired();
             clk::sleep_ms(desktop::kStepMs)) {
            shown_ = ReadGeometry(geometry_);
            if (ready())
                return true;
            if (!program_->running())
                return false;
        }
        return false;
    }
    const Shown* Find(char kind, const std::string& window, const std::string& name) const {
        for (const Shown& s : shown_)
            if (s.kind == kind && s.window == window && (kind == 'W' || s.name == name))
                return &s;
        return nullptr;
    }
    bool Click(const Shown* s) {
        return s != nullptr && x_.click(s->x + s->w / 2, s->y + s->h / 2);
    }
    // Clicks with `click` until `done` holds, again each second that it does not: a click that
    // reaches a window the window manager is still placing, or a menu or list still opening,
    // does nothing. Waits for the effect, not for a time.
    bool UntilClicking(const std::function<bool()>& done, const std::function<void()>& click) {
        int polls = 0;
        return Until([&] {
            if (done())
                return true;
            if (polls++ % 50 == 0)
                click();
            return false;
        });
    }
    // One step toward an entry of a menu of the menu bar, for UntilClicking: the entry when the
    // open menu shows it, else the menu.
    void MenuStep(const std::string& menu, const std::string& entry) {
        if (const Shown* e = Find('M', menu, entry); e != nullptr && e->enabled)
            Click(e);
        else
            Click(Find('M', "menubar", menu));
    }
    // The geometry file as it stands, for a failure's message.
    std::string GeometryText() {
        std::ifstream in(geometry_);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    // The visibility level the open window of defaults shows, once it shows one.
    std::string ShownLevel() {
        std::string level;
        Until([&] {
            const Shown* combo = Find('C', kDefaults, "QComboBox");
            level = combo != nullptr ? combo->text : "";
            return !level.empty();
        });
        return level;
    }
    void OpenDefaults() {
        ASSERT_TRUE(UntilClicking([&] { return x_.find(kDefaults, program_->pid()).has_value(); },
                                  [&] { MenuStep("&Tools", kDefaultsEntry); }))
            << GeometryText();
    }
    void CloseDefaults() {
        const auto window = x_.find(kDefaults, program_->pid());
        ASSERT_TRUE(window.has_value());
        x_.close(*window);
        ASSERT_TRUE(Until([&] { return Find('W', kDefaults, "") == nullptr; }));
    }
    // The level the preferences file keeps for the window of defaults.
    std::string SavedLevel() {
        PvConfigurationReader reader;
        const fs::path file = root_.path / "data" / "Dozive" / "Tavrin.pvcfg";
        PvPropertyList options;
        if (!reader.Load(file.string()).IsOK() ||
            !reader.Restore(PvString("defaultcommgevbrowser"), options).IsOK() ||
            options.GetProperty("visibility") == nullptr)
            return "";
        return options.GetProperty("visibility")->GetValue().str();
    }
    void Quit() {
        // Ends false once the program has gone: what counts is that it went.
        UntilClicking([&] { return !program_->running(); }, [&] { MenuStep("&File", "E&xit"); });
        EXPECT_EQ(program_->waitExit(), 0);
        program_.reset();
    }

    platform::testing::X11Windows x_;
    platform::testing::TempDir root_{"tavrin-feature-level"};
    fs::path geometry_ = root_.path / "geometry.txt";
    std::optional<desktop::SpawnedProgram> program_;
    std::vector<Shown> shown_;
};

TEST_F(FeatureLevel, TheLevelChosenIsSavedWithThePreferencesAndOpensTheWindowNextTime) {
    Start();
    OpenDefaults();
    EXPECT_EQ(ShownLevel(), "Beginner");
    // The combo box's list, and its last entry.
    const auto guru = [&] {
        const Shown* combo = Find('C', kDefaults, "QComboBox");
        return combo != nullptr && combo->text == "Guru";
    };
    ASSERT_TRUE(UntilClicking(guru, [&] {
        for (const Shown& s : shown_)
            if (s.kind == 'I' && s.name == "Guru") {
                Click(&s);
                return;
            }
        Click(Find('C', kDefaults, "QComboBox"));
    })) << "no list of levels, or Guru not chosen";
    CloseDefaults();
    ASSERT_TRUE(UntilClicking([&] { return SavedLevel() == "Guru"; },
                              [&] { MenuStep("&Tools", "Save Preferences"); }))
        << "saved: " << SavedLevel();
    Quit();

    // The preferences are read at the start: the window opens at their level.
    Start();
    OpenDefaults();
    EXPECT_EQ(ShownLevel(), "Guru");
    CloseDefaults();
    Quit();
}

} // namespace
