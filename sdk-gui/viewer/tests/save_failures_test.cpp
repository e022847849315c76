// The viewer's configuration and description saves on the real device layer, the fake camera on
// a private network, where the file cannot be written: a folder or a FIFO in its place, no
// folder for it, a read-only or a full file system. The box keeps the command's text and names
// the file and the system's reason; what was in the file's place stays.
#include "fakes_gui.h"
#include "main_window.h"
#include "qt_application.h"

#include "VZDeviceManager/VZCameraDevice.h"
#include "platform/gige/testing.h"
#include "platform/small_file_system.h"
#include "platform/temp_dir.h"

#include <QApplication>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <sys/mount.h>
#include <sys/stat.h>

using namespace vzviewer;

namespace {

namespace fs = std::filesystem;
namespace sim = platform::gige::testing;

// Before any thread starts: a network of the test's own for the camera, and mounts of its own
// for the small file systems.
const bool g_private = sim::enter_private_network();
const std::string g_noMounts =
    g_private ? platform::testing::enter_private_mounts() : "no private network";

class SaveFailures : public ::testing::Test {
protected:
    void SetUp() override {
        if (!g_private)
            GTEST_SKIP() << sim::private_network_problem();
        camera_ = std::make_unique<sim::FakeGigeCamera>();
        ASSERT_TRUE(camera_->running());
        ASSERT_EQ(library_.Connect(2, "ip", "127.0.0.1"), 0);
        device_ = std::make_unique<VZCameraDevice>(&library_, &discovery_);
        MainWindowOptions o;
        o.prompts = &prompts_;
        o.firewall = std::make_unique<FakeFirewall>();
        o.exitProcess = [](int) {};
        o.settingsFile = QString::fromStdString(dir_ / "VZViewer.ini");
        window_ = std::make_unique<MainWindow>(nullptr, std::move(o));
        window_->initWithDevice(device_.get());
    }
    void TearDown() override {
        window_.reset();
        device_.reset();
        if (library_.IsConnected())
            library_.Disconnect();
    }

    // Both saves into `file`: each box is the command's text, then the file and `reason`.
    void expectBoxes(const fs::path& file, const std::string& reason) {
        SCOPED_TRACE(file.string());
        prompts_.saveAnswer = QString::fromStdString(file.string());
        prompts_.boxes.clear();
        window_->saveCurrentConfiguration();
        window_->saveGenICam();
        const std::string named = "\n" + file.string() + ": " + reason;
        ASSERT_EQ(prompts_.boxes.size(), 2u);
        EXPECT_EQ(prompts_.boxes[0].toStdString(), "Info|Error on Save file" + named);
        EXPECT_EQ(prompts_.boxes[1].toStdString(), "Info|Error on Get XML file" + named);
    }

    platform::testing::TempDir dir_{"vzviewer-save"};
    std::unique_ptr<sim::FakeGigeCamera> camera_;
    VZCameraDLL::VZCamera library_;
    VZCameraDLL::VZDiscovery discovery_;
    std::unique_ptr<VZCameraDevice> device_;
    RecordingPrompts prompts_;
    std::unique_ptr<MainWindow> window_;
};

bool isFifo(const fs::path& p) {
    struct stat st {};
    return ::lstat(p.c_str(), &st) == 0 && S_ISFIFO(st.st_mode);
}

TEST_F(SaveFailures, AFolderOrAFifoInTheFilesPlaceOrNoFolderForIt) {
    const struct {
        const char* name;
        std::function<fs::path(const fs::path&)> make; // the file's path in the case's folder
        std::string reason;
        std::function<bool(const fs::path&)> stays;
    } places[] = {
        {"a folder",
         [](const fs::path& d) {
             fs::create_directory(d / "camera.txt");
             return d / "camera.txt";
         },
         std::strerror(EISDIR), [](const fs::path& f) { return fs::is_directory(f); }},
        {"a FIFO",
         [](const fs::path& d) {
             ::mkfifo((d / "camera.txt").c_str(), 0600);
             return d / "camera.txt";
         },
         "not a regular file", isFifo},
        {"no folder", [](const fs::path& d) { return d / "gone" / "camera.txt"; },
         std::strerror(ENOENT), [](const fs::path& f) { return !fs::exists(f.parent_path()); }},
    };
    for (const auto& place : places) {
        SCOPED_TRACE(place.name);
        const fs::path folder = dir_.path / place.name;
        fs::create_directory(folder);
        const fs::path file = place.make(folder);
        expectBoxes(file, place.reason);
        EXPECT_TRUE(place.stays(file));
    }
}

TEST_F(SaveFailures, AReadOnlyOrAFullFileSystem) {
    if (!g_noMounts.empty())
        GTEST_SKIP() << g_noMounts;
    const fs::path readOnly = dir_.path / "read-only", full = dir_.path / "full";
    fs::create_directory(readOnly);
    fs::create_directory(full);
    const platform::testing::SmallFileSystem small(readOnly), filled(full);
    if (!small.mounted() || !filled.mounted())
        GTEST_SKIP() << small.why_not() << filled.why_not();
    ASSERT_EQ(::mount(nullptr, readOnly.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr), 0)
        << std::strerror(errno);
    expectBoxes(readOnly / "camera.txt", std::strerror(EROFS));
    EXPECT_TRUE(fs::is_empty(readOnly));
    platform::testing::fill_file_system(full);
    expectBoxes(full / "camera.txt", std::strerror(ENOSPC));
    EXPECT_FALSE(fs::exists(full / "camera.txt"));
}

} // namespace

[[maybe_unused]] const ::testing::Environment* const kQt =
    viewer_test::use_qt_application<QApplication>();
