// The whole viewer under an X server on a simulated board: the walkthrough's steps, its
// screenshot, and its AVI file and BMP series read back by OpenCV; run again into the folder of a
// good run that it can no longer write.
#include "avi_writer.h"
#include "platform/run_program.h"
#include "platform/signalled_run.h"
#include "platform/small_file_system.h"
#include "platform/temp_dir.h"

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/videoio.hpp>

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/mount.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

TEST(Walkthrough, RunsEveryStepAndItsFilesReadBack) {
    QTemporaryDir dir;
    // The folder and the screenshot given relative to the folder it is started in, as a user
    // types them.
    const std::string out = dir.path().toStdString() + "/files",
                      shot = dir.path().toStdString() + "/shot.ppm";
    const std::string cmd = "cd '" + dir.path().toStdString() + "' && " + WALKTHROUGH +
                            " --out files --screenshot shot.ppm 2>&1";
    FILE* p = ::popen(cmd.c_str(), "r");
    ASSERT_NE(p, nullptr);
    std::string text;
    std::array<char, 512> buf;
    while (std::fgets(buf.data(), buf.size(), p))
        text += buf.data();
    ASSERT_EQ(::pclose(p), 0) << text;
    std::istringstream lines(text);
    std::string line, last;
    int x = -1, y = -1, w = 0, h = 0;
    while (std::getline(lines, line)) {
        if (line.rfind("display: ", 0) == 0)
            std::sscanf(line.c_str(), "display: %d %d %d %d", &x, &y, &w, &h);
        if (line.rfind("zentavo_walkthrough:", 0) == 0)
            last = line;
    }
    EXPECT_EQ(last, "zentavo_walkthrough: 16 steps ok");
    // No request of the program's the X server refused (a window focused after it was closed).
    EXPECT_EQ(text.find("XCB error"), std::string::npos) << text;
    // The display shows the camera's picture: many different values inside it.
    const cv::Mat screen = cv::imread(shot, cv::IMREAD_COLOR);
    ASSERT_FALSE(screen.empty());
    ASSERT_EQ(w, 640);
    ASSERT_EQ(h, 480);
    const cv::Mat inside = screen(cv::Rect(x, y, w, h));
    cv::Mat grey;
    cv::extractChannel(inside, grey, 1);
    double lo = 0, hi = 0;
    cv::minMaxLoc(grey, &lo, &hi);
    EXPECT_LT(lo, 40);
    EXPECT_GT(hi, 200);
    cv::Scalar mean, dev;
    cv::meanStdDev(grey, mean, dev);
    EXPECT_GT(dev[0], 30);

    const AviContents avi = readAvi(out + "/film.avi");
    ASSERT_TRUE(avi.ok);
    cv::VideoCapture cap(out + "/film.avi", cv::CAP_FFMPEG);
    ASSERT_TRUE(cap.isOpened());
    int frames = 0;
    cv::Mat f;
    while (cap.read(f)) {
        EXPECT_EQ(f.cols, 256);
        EXPECT_EQ(f.rows, 256);
        ++frames;
    }
    EXPECT_EQ(size_t(frames), avi.frames.size());
    for (const char* n : {"/seq00001.bmp", "/seq00004.bmp"}) {
        const cv::Mat bmp = cv::imread(out + n);
        ASSERT_FALSE(bmp.empty()) << n;
        EXPECT_EQ(bmp.cols, 640);
        EXPECT_EQ(bmp.rows, 480);
    }
    std::ifstream mcf(out + "/camera.mcf");
    std::stringstream s;
    s << mcf.rdbuf();
    EXPECT_NE(s.str().find("[Zentavosektion]"), std::string::npos);
    EXPECT_NE(s.str().find("Hersteller="), std::string::npos);
}

// Stopped mid-run by kill or Ctrl+C, the walkthrough removes its folders in TMPDIR (its start
// folder and the simulated machine's) and ends by the signal.
TEST(Walkthrough, AStopMidRunRemovesItsFolders) {
    for (const int sig : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(sig);
        const platform::testing::TempDir tmp("zentavo-walkthrough-signal");
        const auto run = platform::testing::run_and_signal(
            WALKTHROUGH, {}, tmp.path, {"zentavo_walkthrough-", "zentavo-sim-"}, sig);
        ASSERT_TRUE(run.started);
        EXPECT_TRUE(run.folders_seen);
        ASSERT_TRUE(run.ended) << "the walkthrough did not end";
        EXPECT_TRUE(WIFSIGNALED(run.status) && WTERMSIG(run.status) == sig) << run.status;
        // (What the toolkit keeps there, its runtime folder, is not the program's.)
        EXPECT_TRUE(!platform::testing::has_folders(tmp.path, {"zentavo_walkthrough-"}) &&
                    !platform::testing::has_folders(tmp.path, {"zentavo-sim-"}));
    }
}

// Run again into the --out folder of a good run, on a full disk or a folder made read-only, the
// walkthrough does not take the earlier run's files for its own: the first step whose save fails
// is named and the run ends with 1.
TEST(Walkthrough, ARunIntoAFolderItCannotWriteNamesTheStepThatFailed) {
    namespace fs = std::filesystem;
    const platform::testing::TempDir dir("zentavo-walkthrough-again");
    const auto walk = [](const fs::path& out) {
        return platform::testing::run_program(std::string(WALKTHROUGH) + " --out '" + out.string() +
                                              "' 2>&1");
    };
    // One good run's files, copied into each place below.
    const auto good = walk(dir.path / "good");
    ASSERT_EQ(good.exitCode, 0) << good.out;
    const struct {
        const char* name;
        std::function<bool(const fs::path&)> spoil; // after the earlier run's files are there
        int reason;
    } places[] = {
        {"full",
         [](const fs::path& folder) {
             platform::testing::fill_file_system(folder);
             return true;
         },
         ENOSPC},
        {"read-only",
         [](const fs::path& folder) {
             return ::mount(nullptr, folder.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) == 0;
         },
         EROFS},
    };
    for (const auto& place : places) {
        SCOPED_TRACE(place.name);
        const fs::path folder = dir.path / place.name;
        fs::create_directory(folder);
        const platform::testing::SmallFileSystem small(folder, "4m");
        if (!small.mounted())
            GTEST_SKIP() << small.why_not();
        fs::copy(dir.path / "good", folder, fs::copy_options::recursive);
        ASSERT_TRUE(fs::exists(folder / "film.avi") && fs::exists(folder / "seq00004.bmp"));
        ASSERT_TRUE(place.spoil(folder)) << std::strerror(errno);
        const auto again = walk(folder);
        EXPECT_EQ(again.exitCode, 1) << again.out;
        EXPECT_NE(again.out.find("zentavo_walkthrough: failed: sequence saved as a BMP series\n"),
                  std::string::npos)
            << again.out;
        EXPECT_NE(again.out.find(std::strerror(place.reason)), std::string::npos) << again.out;
        EXPECT_EQ(again.out.find("steps ok"), std::string::npos) << again.out;
    }
}
