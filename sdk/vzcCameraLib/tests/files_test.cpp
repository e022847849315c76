// The library's files where users put them: every writer on a full file system fails with its code
// and the system's reason and leaves the earlier file byte for byte; every reader given a FIFO, a
// folder, random bytes or a file its user may not read answers at once with its code and leaves
// what it was given as it was.
#include "vzcCameraLib/vzcCameraLib.h"

#include "platform/gige/file_probes.h"
#include "platform/gige/testing.h"
#include "platform/small_file_system.h"
#include "platform/temp_dir.h"

#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <random>
#include <string>
#include <sys/mman.h>
#include <vector>

namespace {

namespace fs = std::filesystem;
namespace sim = platform::gige::testing;

const bool g_private_network = [] {
    static const std::string table = "/vzc-files-slots-" + std::to_string(getpid());
    setenv("VZ_GEV_SLOT_TABLE", table.c_str(), 1);
    std::atexit([] { shm_unlink(table.c_str()); });
    return sim::enter_private_network();
}();

std::string bytes_of(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

using Call = std::function<uint32_t(const char* path)>;

class CameraLibFiles : public ::testing::Test {
protected:
    void SetUp() override {
        if (!g_private_network)
            GTEST_SKIP() << "needs a private network namespace (root)";
        camera_ = std::make_unique<sim::FakeGigeCamera>();
        ASSERT_TRUE(camera_->running());
        camera_->set_frame_size(64, 32);
        ASSERT_EQ(vzDiscovery(&discovery_, 0), 0u);
        char text[] = "ip,127.0.0.1";
        ASSERT_EQ(vzConnectWithParamsString(&discovery_, &cam_, text), 0u);
    }
    void TearDown() override {
        if (cam_.protocol != 0)
            vzDisconnect(&cam_);
        vzFreeDiscovery(&discovery_);
    }

    std::unique_ptr<sim::FakeGigeCamera> camera_;
    vzdiscovery_t discovery_{};
    vzcamera_t cam_{};
};

TEST_F(CameraLibFiles, WritersOnAFullDiskKeepTheEarlierFileAndSayWhy) {
    platform::testing::TempDir dir("vzc-full");
    const fs::path disk = dir.path;
    platform::testing::SmallFileSystem small(disk);
    if (!small.mounted())
        GTEST_SKIP() << small.why_not();
    std::vector<uint8_t> noise(256 * 256);
    std::mt19937 random(7);
    for (uint8_t& b : noise)
        b = static_cast<uint8_t>(random());
    const struct {
        const char* file;
        Call call;
        uint32_t result;
    } writers[] = {
        {"camera.xml", [&](const char* p) { return vzGetXMLFile(&cam_, p); }, 0x800B0000u},
        {"camera.cfg", [&](const char* p) { return vzSaveCurrentConfigToFile(&cam_, p); },
         0x800B0000u},
        {"frame.bmp", [&](const char* p) { return vzSaveToBmp(p, 256, 256, 8, noise.data()); },
         0x800D0000u},
        {"frame.png", [&](const char* p) { return vzSaveToPNG(p, 256, 256, 8, 0, noise.data()); },
         0x800D0000u},
        {"frame.raw",
         [&](const char* p) {
             return vzSaveToBinary(noise.data(), vzPixelMono8, static_cast<uint32_t>(noise.size()),
                                   p);
         },
         0x800D0000u},
    };
    for (const auto& w : writers)
        std::ofstream(disk / w.file) << "the earlier " << w.file << "\n";
    platform::testing::fill_file_system(disk);
    for (const auto& w : writers) {
        SCOPED_TRACE(w.file);
        const fs::path path = disk / w.file;
        errno = 0;
        EXPECT_EQ(w.call(path.c_str()), w.result);
        EXPECT_EQ(errno, ENOSPC) << std::strerror(errno);
        EXPECT_EQ(bytes_of(path), std::string("the earlier ") + w.file + "\n");
    }
    // Nothing of the failed saves is left beside the files.
    EXPECT_EQ(std::distance(fs::directory_iterator(disk), {}),
              static_cast<long>(std::size(writers)) + 1);
}

TEST_F(CameraLibFiles, ReadersRefuseWhatIsNoFileTheyMayReadAtOnce) {
    platform::testing::TempDir dir("vzc-files");
    // The user without rights reaches the folder, not the file.
    ::chmod(dir.path.c_str(), 0711);
    std::string random_bytes(4096, '\0');
    std::mt19937 random(11);
    for (char& c : random_bytes)
        c = static_cast<char>(random());
    enum class Kind { fifo, folder, random, unreadable };
    const Kind kinds[] = {Kind::fifo, Kind::folder, Kind::random, Kind::unreadable};
    const char* const kind_names[] = {"a FIFO", "a folder", "random bytes", "an unreadable file"};

    uint8_t buffer[64];
    vzcamera_t other{};
    const struct {
        const char* reader;
        Call call;
        uint32_t refused;   // a FIFO, a folder, a file it may not read
        uint32_t on_random; // what random bytes give
    } readers[] = {
        {"vzLoadConfigFromFile", [&](const char* p) { return vzLoadConfigFromFile(&cam_, p); },
         0x800B0000u, 0x800C0000u},
        {"vzLoadFromBinary",
         [&](const char* p) { return vzLoadFromBinary(buffer, vzPixelMono8, sizeof buffer, p); },
         0x800B0000u, 0u},
        {"vzConnectWithParams",
         [&](const char* p) {
             vzconnect_params_t params{};
             std::snprintf(params.file, sizeof params.file, "%s", p);
             return vzConnectWithParams(&discovery_, &other, &params);
         },
         0x800B0000u, 0x80070000u},
    };
    for (const auto& r : readers) {
        for (const Kind kind : kinds) {
            SCOPED_TRACE(std::string(r.reader) + " given " + kind_names[static_cast<int>(kind)]);
            const fs::path path = dir.path / "input";
            fs::remove_all(path);
            switch (kind) {
            case Kind::fifo:
                ASSERT_EQ(::mkfifo(path.c_str(), 0644), 0);
                break;
            case Kind::folder:
                fs::create_directory(path);
                break;
            case Kind::random:
                std::ofstream(path, std::ios::binary) << random_bytes;
                break;
            case Kind::unreadable:
                std::ofstream(path) << "mac 00:0a:bc:de:f1:23\nWidth 32\n";
                ::chmod(path.c_str(), 0600);
                break;
            }
            if (kind == Kind::unreadable) {
                if (::geteuid() != 0) {
                    ADD_FAILURE() << "needs root to read the file as a user without the right";
                    continue;
                }
                EXPECT_EQ(sim::as_unprivileged_user([&] { return r.call(path.c_str()); }),
                          std::optional<uint32_t>(r.refused));
                EXPECT_EQ(bytes_of(path), "mac 00:0a:bc:de:f1:23\nWidth 32\n");
                continue;
            }
            const auto o = sim::returns_at_once([&] { return r.call(path.c_str()); }, path);
            ASSERT_TRUE(o.has_value()) << "the reader waited on it";
            struct stat st {};
            ASSERT_EQ(::stat(path.c_str(), &st), 0);
            switch (kind) {
            case Kind::fifo:
                EXPECT_EQ(o->result, r.refused);
                EXPECT_EQ(o->error, EINVAL);
                EXPECT_TRUE(S_ISFIFO(st.st_mode));
                break;
            case Kind::folder:
                EXPECT_EQ(o->result, r.refused);
                EXPECT_EQ(o->error, EISDIR);
                EXPECT_TRUE(S_ISDIR(st.st_mode));
                break;
            default:
                EXPECT_EQ(o->result, r.on_random);
                EXPECT_EQ(bytes_of(path), random_bytes);
                break;
            }
        }
    }
    EXPECT_EQ(other.protocol, 0u);
}

} // namespace
