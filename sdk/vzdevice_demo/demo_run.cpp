// vzdevice_demo's run: discovery, connection, the features, two counted streams told frame by
// frame and the saved files, each failure told with its cause.
#include "demo_run.h"

#include "VZDeviceManager/VZDeviceManager.h"
#include "platform/clock.h"
#include "platform/gige/fake_camera.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <future>
#include <mutex>
#include <optional>
#include <string>
#include <strings.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <thread>
#include <unistd.h>
#include <utility>

namespace vzdevice_demo {

namespace {

int fail(std::FILE* out, ICameraDevice* device, const char* what, int code) {
    char name[64] = "", text[160] = "";
    device->getErrorString(code, name, text);
    std::fprintf(out, "vzdevice_demo: %s failed: 0x%08X %s (%s)\n", what,
                 static_cast<unsigned>(code), name, text);
    return 1;
}

// Why a file could not be written at `path` where the library did not say: the folder's
// access, or a file system that is full; "" when neither tells.
std::string write_problem(const std::string& path) {
    const std::filesystem::path folder = std::filesystem::path(path).parent_path();
    const std::string dir = folder.empty() ? "." : folder.string();
    if (::access(dir.c_str(), W_OK) != 0)
        return std::strerror(errno);
    struct statvfs space {};
    if (::statvfs(dir.c_str(), &space) == 0 &&
        static_cast<unsigned long long>(space.f_bavail) * space.f_frsize < 64 * 1024)
        return std::string(std::strerror(ENOSPC)) + " (" +
               std::to_string(static_cast<unsigned long long>(space.f_bavail) * space.f_frsize) +
               " bytes free)";
    return "";
}

// A file as it is at one moment: a save leaves a new file in its place (or one written anew), so
// a file this run saved is told from one an earlier run left.
struct FileStamp {
    bool exists = false;
    dev_t device = 0;
    ino_t inode = 0;
    struct timespec modified {};
};

FileStamp stamp_of(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0)
        return {};
    return {true, st.st_dev, st.st_ino, st.st_mtim};
}

// `path` is a file of some bytes saved since `before` was taken.
bool saved_since(const FileStamp& before, const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size == 0)
        return false;
    return !before.exists || st.st_dev != before.device || st.st_ino != before.inode ||
           st.st_mtim.tv_sec != before.modified.tv_sec ||
           st.st_mtim.tv_nsec != before.modified.tv_nsec;
}

// A save that failed, with the file and its reason: the system's, where it gave one.
int fail_save(std::FILE* out, ICameraDevice* device, const char* what, const std::string& path,
              int code, int error) {
    const std::string reason = error != 0 ? std::strerror(error) : write_problem(path);
    char name[64] = "", text[160] = "";
    device->getErrorString(code, name, text);
    std::fprintf(out, "vzdevice_demo: %s %s failed: %s%s0x%08X %s (%s)\n", what, path.c_str(),
                 reason.c_str(), reason.empty() ? "" : "; the library says ",
                 static_cast<unsigned>(code), name, text);
    return 1;
}

// Paces the simulated camera to the reader, so that what the reader shows is the same on a
// loaded machine: the camera sends a frame only once the reader has allowed it (a reader that
// keeps up allows one more after each frame it shows, a slow one two), or after a second.
class Pace {
public:
    // Before a run: nothing sent yet, `first` frames allowed.
    void reset(std::uint64_t first) {
        std::lock_guard lock(mutex_);
        frames_ = 0;
        sent_ = 0;
        allowed_ = first;
    }
    void allow(std::uint64_t more) {
        std::lock_guard lock(mutex_);
        allowed_ += more;
        changed_.notify_all();
    }
    // On the camera's thread, before each frame: its number in the run, from 1.
    std::uint64_t next_frame() {
        std::lock_guard lock(mutex_);
        return ++frames_;
    }
    // On the camera's thread, before each frame it sends towards the reader.
    void before_sending() {
        std::unique_lock lock(mutex_);
        platform::clock::wait_for(lock, changed_, 1000, [&] { return sent_ < allowed_; });
        ++sent_;
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::uint64_t frames_ = 0, sent_ = 0, allowed_ = 0;
};

// What the stream delivered and lost, read from its statistics when the counted run ends (its
// stream goes with the run).
class RunEnd : public ICameraEventReceiver {
public:
    void OnGrabStartedEvent() override { finished = false; }
    void OnGrabFinishedEvent() override {
        std::uint64_t total = 0, lost_frames = 0;
        device->getTotalFrames(total);
        device->getLostFrames(lost_frames);
        delivered = total;
        lost = lost_frames;
        finished = true;
    }
    void OnGrabErrorEvent(const std::string&) override {}
    void OnConnectionLostEvent() override {}

    ICameraDevice* device = nullptr;
    std::atomic<bool> finished{false};
    std::atomic<std::uint64_t> delivered{0}, lost{0};
};

struct StreamCounts {
    std::uint64_t delivered = 0, lost = 0, shown = 0;
};

// A camera that sends nothing for this long has stopped delivering.
constexpr std::uint64_t kNoFrameMs = 5000;

// A counted run of `count` frames; the reader shows the newest frame whenever it looks and
// removes it from the queue with the older ones, as a display does. Nothing when the run failed.
std::optional<StreamCounts> stream(std::FILE* out, ICameraDevice* device, RunEnd& end, Pace& pace,
                                   const char* format, int count, bool slow) {
    if (device->setFeatureEnum("PixelFormat", format) != 0 ||
        device->setFeatureEnum("AcquisitionMode", "MultiFrame") != 0 ||
        device->setFeatureInt("AcquisitionFrameCount", count) != 0)
        return std::nullopt;
    const std::uint64_t look = slow ? 2 : 1; // frames waiting when the reader looks
    pace.reset(look);
    end.finished = false;
    end.delivered = 0;
    end.lost = 0;
    auto run = std::async(std::launch::async, [&] { return device->startGrab(true, false); });
    StreamCounts counts;
    std::uint64_t last_total = 0, last_frame_ms = platform::clock::now_ms();
    bool stopped = false;
    for (;;) {
        const bool ended = run.wait_for(std::chrono::milliseconds(1)) == std::future_status::ready;
        // The run's figures while it lasts: a run that stops short has no finished event.
        std::uint64_t total = 0, lost = 0;
        if (!ended && device->getTotalFrames(total) == 0 && device->getLostFrames(lost) == 0) {
            counts.delivered = std::max(counts.delivered, total);
            counts.lost = std::max(counts.lost, lost);
        }
        if (total > last_total) {
            last_total = total;
            last_frame_ms = platform::clock::now_ms();
        }
        VZCameraBuffer display;
        if (static_cast<std::uint64_t>(device->getQueueLength()) >= look &&
            device->getImage(&display, nullptr) == 0) {
            ++counts.shown;
            std::fprintf(out, "vzdevice_demo: %s frame %lld, %ux%u, %llu bytes%s\n", format,
                         static_cast<long long>(display.frameCounter), display.width,
                         display.height, static_cast<unsigned long long>(display.size),
                         display.isColor ? ", colour" : "");
            delete[] display.data;
            device->removeImageFromQueue();
            pace.allow(look);
        } else if (ended) {
            break;
        } else if (!stopped && platform::clock::now_ms() - last_frame_ms > kNoFrameMs) {
            device->stopGrab();
            stopped = true;
        }
    }
    const int r = run.get();
    if (end.finished) {
        counts.delivered = end.delivered;
        counts.lost = end.lost;
    }
    if (r != 0)
        return std::nullopt;
    return counts;
}

} // namespace

int run(const char* chosen, bool slow, const char* folder_arg, std::FILE* out,
        const CameraFaults& faults) {
    namespace sim = platform::gige::testing;
    const std::filesystem::path folder = folder_arg != nullptr
                                             ? std::filesystem::path(folder_arg)
                                             : std::filesystem::temp_directory_path() /
                                                   ("vzdevice_demo-" + std::to_string(getpid()));
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    if (!ec && !std::filesystem::is_directory(folder, ec))
        ec = std::make_error_code(std::errc::not_a_directory);
    if (ec) {
        std::fprintf(out, "vzdevice_demo: cannot make the folder %s: %s\n", folder.c_str(),
                     ec.message().c_str());
        return 1;
    }
    Pace pace; // before the camera, whose thread uses it until the camera goes
    sim::FakeGigeCamera camera;
    camera.set_frame_size(64, 48);
    // A frame the link loses whole goes at once: no reader will show it and allow the next.
    camera.set_fill([&pace, &camera, &faults, ratio = 0.0](sim::FakeFrame& frame) mutable {
        const std::uint64_t number = pace.next_frame();
        const bool lost = std::find(faults.lost_frames.begin(), faults.lost_frames.end(), number) !=
                              faults.lost_frames.end() ||
                          (faults.silent_after && number > *faults.silent_after);
        if (const double now = lost ? 1.0 : 0.0; now != ratio)
            camera.set_lost_ratio(ratio = now);
        if (!lost)
            pace.before_sending();
        for (std::size_t i = 0; i < frame.size; ++i)
            frame.data[i] = static_cast<std::uint8_t>(i + frame.frame_id);
    });

    RunEnd end; // before the manager, whose device may call it until the device goes
    VZDeviceManager manager;
    ICameraDevice* device = manager.getCameraDevice();
    end.device = device;

    std::vector<DiscoveryItemGEV> gev;
    std::vector<DiscoveryItemU3V> u3v;
    if (const int r = device->getListOfCameras(gev, u3v, false); r != 0)
        return fail(out, device, "discovery", r);
    for (const auto& c : gev)
        std::fprintf(out, "vzdevice_demo: camera %s [%s]  [%s]\n", c.modelName, c.cameraMac,
                     c.cameraIp);
    if (gev.empty())
        return fail(out, device, "discovery", static_cast<int>(0x80050000u));
    int index = 0;
    if (chosen != nullptr) {
        index = -1;
        for (size_t i = 0; i < gev.size() && index < 0; ++i)
            if ((gev[i].cameraIp != nullptr && std::strcmp(gev[i].cameraIp, chosen) == 0) ||
                (gev[i].cameraMac != nullptr && strcasecmp(gev[i].cameraMac, chosen) == 0))
                index = static_cast<int>(i);
        if (index < 0) {
            std::fprintf(out, "vzdevice_demo: no camera %s among those found\n", chosen);
            return 1;
        }
    }
    if (const int r = device->connect(index); r != 0)
        return fail(out, device, "connect", r);
    // A run that ends early lets the camera go too: the device leaves its connection open
    // otherwise, for as long as the process lasts.
    struct Connection {
        ICameraDevice* device;
        bool open = true;
        void close() {
            if (std::exchange(open, false))
                device->disconnect();
        }
        ~Connection() { close(); }
    } connection{device};

    ICameraRepository* repository = manager.getCameraRepository();
    if (const int r = repository->loadRepository(); r != 0)
        return fail(out, device, "loading the features", r);
    const size_t features = repository->getMapOfStates()->size();
    std::fprintf(out, "vzdevice_demo: %zu features, %zu for beginners\n", features,
                 repository->getBeginnerFeatures()->size());

    device->setReceiver(&end);
    constexpr int kFrames = 10;
    std::uint64_t frames = 0;
    for (const char* format : {"Mono8", "BayerRG8"}) {
        const auto counts = stream(out, device, end, pace, format, kFrames, slow);
        if (!counts)
            return fail(out, device, format, device->getLastError());
        const std::uint64_t shown = counts->shown, delivered = counts->delivered;
        std::fprintf(out,
                     "vzdevice_demo: %s: %llu frames delivered, %llu lost, %llu shown, %llu "
                     "skipped\n",
                     format, static_cast<unsigned long long>(delivered),
                     static_cast<unsigned long long>(counts->lost),
                     static_cast<unsigned long long>(shown),
                     static_cast<unsigned long long>(delivered > shown ? delivered - shown : 0));
        if (counts->lost != 0) {
            std::fprintf(out, "vzdevice_demo: the %s stream lost %llu frame%s\n", format,
                         static_cast<unsigned long long>(counts->lost),
                         counts->lost == 1 ? "" : "s");
            return 1;
        }
        if (delivered < kFrames) {
            std::fprintf(out, "vzdevice_demo: the camera delivered %llu of %d %s frames\n",
                         static_cast<unsigned long long>(delivered), kFrames, format);
            return 1;
        }
        if (shown == 0) {
            std::fprintf(out, "vzdevice_demo: no %s frame shown\n", format);
            return 1;
        }
        frames += shown;
    }

    const std::string image = (folder / "frame.png").string();
    const std::string config = (folder / "camera.cfg").string();
    const std::string xml = (folder / "camera.xml").string();
    // The files as an earlier run into the folder left them: each save must leave a new one.
    const FileStamp before[] = {stamp_of(image), stamp_of(config), stamp_of(xml)};
    errno = 0;
    if (const int r = device->saveImageFile(image.c_str(), VZCameraDLL::vzImageFilePng); r != 0)
        return fail_save(out, device, "saving the image to", image, r, errno);
    errno = 0;
    if (const int r = device->saveCurrentConfigToFile(config.c_str()); r != 0)
        return fail_save(out, device, "saving the configuration to", config, r, errno);
    errno = 0;
    if (const int r = device->saveXMLFile(xml.c_str()); r != 0)
        return fail_save(out, device, "saving the XML description to", xml, r, errno);
    connection.close();
    for (const auto& [path, earlier] :
         {std::pair{image, before[0]}, std::pair{config, before[1]}, std::pair{xml, before[2]}})
        if (!saved_since(earlier, path)) {
            std::fprintf(out, "vzdevice_demo: %s was not written by this run\n", path.c_str());
            return 1;
        }
    std::fprintf(out, "vzdevice_demo: files in %s\n", folder.c_str());
    std::fprintf(out,
                 "vzdevice_demo: %llu frames, %zu features, image, configuration and XML saved\n",
                 static_cast<unsigned long long>(frames), features);
    return 0;
}

} // namespace vzdevice_demo
