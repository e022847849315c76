// KR7Evaluator as a user meets it on a desktop: started on its own, driven by real key presses
// (the file chooser's name typed in, Escape on the main window, Run by the keyboard), checked by
// its windows and the files it writes.
#include "desktop/spawned_program.h"
#include "platform/temp_dir.h"
#include "platform/x_display.h"

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>

namespace {

namespace fs = std::filesystem;
using platform::testing::X11Windows;

constexpr const char* kTitle = "Velzora KR7 Evaluator";

bool shows(X11Windows& x, desktop::SpawnedProgram& program, unsigned long window) {
    const auto shown = x.shown(program.pid());
    return std::any_of(shown.begin(), shown.end(), [&](const auto& w) { return w.id == window; });
}

// The focused button of the main window (Select Input File at the start) opens the chooser,
// which takes the typed path; typed again while the chooser is still busy with its folder.
bool chooseInput(X11Windows& x, desktop::SpawnedProgram& tool, unsigned long main,
                 const fs::path& input) {
    for (int attempt = 0; attempt < 3; ++attempt) {
        if (!x.activate(main) || !x.key("space"))
            return false;
        std::optional<unsigned long> chooser;
        desktop::waitFor(
            tool,
            [&] {
                for (const auto& w : x.shown(tool.pid()))
                    if (w.id != main)
                        chooser = w.id;
                return chooser.has_value();
            },
            15000);
        if (!chooser)
            continue;
        x.activate(*chooser);
        if (!x.key("ctrl+a") || !x.type(input.string()) || !x.key("Return"))
            return false;
        if (desktop::waitFor(
                tool, [&] { return !shows(x, tool, *chooser); }, 15000))
            return true;
    }
    return false;
}

TEST(KR7EvaluatorDesktop, EscapeOnTheMainWindowKeepsItAndTheFilesChosen) {
    X11Windows x;
    ASSERT_TRUE(x.connected()) << "no X display";
    platform::testing::TempDir root{"kr7evaluator-desktop"};
    for (const char* sub : {"home", "config"})
        fs::create_directories(root.path / sub);
    const fs::path input = root.path / "scene.png";
    cv::Mat scene(8, 64, CV_8UC1);
    for (int y = 0; y < scene.rows; ++y)
        for (int x0 = 0; x0 < scene.cols; ++x0)
            scene.at<uint8_t>(y, x0) = static_cast<uint8_t>(x0 * 4 + y);
    ASSERT_TRUE(cv::imwrite(input.string(), scene));
    const fs::path decoded = root.path / "scene_demod.png";

    desktop::SpawnedProgram tool(KR7EVALUATOR_PROGRAM, {},
                                 {"HOME=" + (root.path / "home").string(),
                                  "XDG_CONFIG_HOME=" + (root.path / "config").string(),
                                  "QT_QPA_PLATFORM=xcb"});
    ASSERT_TRUE(tool.started());
    const auto main = desktop::waitForWindow(x, tool, kTitle);
    ASSERT_TRUE(main.has_value()) << "no evaluator window";
    ASSERT_TRUE(chooseInput(x, tool, *main, input)) << "the input was not chosen";

    // Escape on the main window, twice as an impatient user presses it: nothing closes.
    ASSERT_TRUE(x.activate(*main));
    ASSERT_TRUE(x.key("Escape"));
    ASSERT_TRUE(x.key("Escape"));
    // Run by the keyboard after it (from Select Input File past Select Output File): the keys
    // are handled in order, so a program that Escape ended would never write the output, and
    // one that lost the chosen files would warn instead.
    ASSERT_TRUE(x.key("Tab Tab space"));
    ASSERT_TRUE(desktop::waitFor(tool, [&] { return fs::exists(decoded); }))
        << "Run after Escape wrote nothing";
    EXPECT_TRUE(fs::exists(root.path / "scene_demod_diff.png"));
    ASSERT_TRUE(tool.running()) << "Escape ended the program";
    EXPECT_TRUE(shows(x, tool, *main)) << "the main window went";
    const cv::Mat written = cv::imread(decoded.string(), cv::IMREAD_UNCHANGED);
    EXPECT_EQ(written.cols, 64);
    EXPECT_EQ(written.rows, 8);

    // The window's close button still ends it.
    x.close(*main);
    EXPECT_EQ(tool.waitExit(), 0);
}

} // namespace
