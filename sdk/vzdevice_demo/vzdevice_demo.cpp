// vzdevice_demo [-d IP|MAC] [folder]: the device manager from discovery to files: lists the
// cameras, connects, loads every feature, streams ten frames in Mono8 and ten in BayerRG8, and
// saves an image, the configuration and the camera's XML description into `folder` (default: a
// new folder under the temporary directory). It runs on a simulated GigE Vision camera on
// 127.0.0.1 in a private network namespace (as root, or inside a user namespace of its own as a
// normal user); -d picks the discovered camera of that IP or MAC address instead of the first one
// found. Every failure is named with its cause (and the file's path), and the exit code is 1;
// 2 for a wrong command line, 77 where no private network can be made.
#include "VZDeviceManager/VZDeviceManager.h"
#include "platform/command_line.h"
#include "platform/gige/fake_camera.h"
#include "platform/private_network.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <future>
#include <string>
#include <strings.h>
#include <sys/statvfs.h>
#include <thread>
#include <unistd.h>

namespace {

const char* const kUsage =
    "Usage: vzdevice_demo [-d IP|MAC] [folder]\n"
    "  The device manager from discovery to files on a simulated GigE Vision camera on\n"
    "  127.0.0.1, in a private network namespace of its own (as root, or in a user namespace of\n"
    "  its own as a normal user): lists the cameras, connects, loads every feature, streams ten\n"
    "  frames in Mono8 and ten in BayerRG8, and saves frame.png, camera.cfg and camera.xml into\n"
    "  folder (made when missing; default: a new folder under the temporary directory).\n"
    "  -d IP|MAC  the discovered camera of that address instead of the first one found\n";

int fail(ICameraDevice* device, const char* what, int code) {
    char name[64] = "", text[160] = "";
    device->getErrorString(code, name, text);
    std::printf("vzdevice_demo: %s failed: 0x%08X %s (%s)\n", what, static_cast<unsigned>(code),
                name, text);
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

// A save that failed, with the file and its reason: the system's, where it gave one.
int fail_save(ICameraDevice* device, const char* what, const std::string& path, int code,
              int error) {
    const std::string reason = error != 0 ? std::strerror(error) : write_problem(path);
    char name[64] = "", text[160] = "";
    device->getErrorString(code, name, text);
    std::printf("vzdevice_demo: %s %s failed: %s%s0x%08X %s (%s)\n", what, path.c_str(),
                reason.c_str(), reason.empty() ? "" : "; the library says ",
                static_cast<unsigned>(code), name, text);
    return 1;
}

// A counted run of `count` frames, each fetched and shown once; returns the frames fetched.
int stream(ICameraDevice* device, const char* format, int count) {
    if (device->setFeatureEnum("PixelFormat", format) != 0 ||
        device->setFeatureEnum("AcquisitionMode", "MultiFrame") != 0 ||
        device->setFeatureInt("AcquisitionFrameCount", count) != 0)
        return -1;
    auto run = std::async(std::launch::async, [&] { return device->startGrab(true, false); });
    int fetched = 0;
    for (;;) {
        const bool ended = run.wait_for(std::chrono::milliseconds(1)) == std::future_status::ready;
        VZCameraBuffer display;
        if (device->getImage(&display, nullptr) == 0) {
            ++fetched;
            std::printf("vzdevice_demo: %s frame %lld, %ux%u, %llu bytes%s\n", format,
                        static_cast<long long>(display.frameCounter), display.width, display.height,
                        static_cast<unsigned long long>(display.size),
                        display.isColor ? ", colour" : "");
            delete[] display.data;
            device->removeImageFromQueue();
        } else if (ended) {
            break;
        }
    }
    const int r = run.get();
    return r == 0 ? fetched : -1;
}

int run(const char* chosen, const char* folder_arg) {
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
        std::printf("vzdevice_demo: cannot make the folder %s: %s\n", folder.c_str(),
                    ec.message().c_str());
        return 1;
    }
    sim::FakeGigeCamera camera;
    camera.set_frame_size(64, 48);

    VZDeviceManager manager;
    ICameraDevice* device = manager.getCameraDevice();

    std::vector<DiscoveryItemGEV> gev;
    std::vector<DiscoveryItemU3V> u3v;
    if (const int r = device->getListOfCameras(gev, u3v, false); r != 0)
        return fail(device, "discovery", r);
    for (const auto& c : gev)
        std::printf("vzdevice_demo: camera %s [%s]  [%s]\n", c.modelName, c.cameraMac, c.cameraIp);
    if (gev.empty())
        return fail(device, "discovery", static_cast<int>(0x80050000u));
    int index = 0;
    if (chosen != nullptr) {
        index = -1;
        for (size_t i = 0; i < gev.size() && index < 0; ++i)
            if ((gev[i].cameraIp != nullptr && std::strcmp(gev[i].cameraIp, chosen) == 0) ||
                (gev[i].cameraMac != nullptr && strcasecmp(gev[i].cameraMac, chosen) == 0))
                index = static_cast<int>(i);
        if (index < 0) {
            std::printf("vzdevice_demo: no camera %s among those found\n", chosen);
            return 1;
        }
    }
    if (const int r = device->connect(index); r != 0)
        return fail(device, "connect", r);

    ICameraRepository* repository = manager.getCameraRepository();
    if (const int r = repository->loadRepository(); r != 0)
        return fail(device, "loading the features", r);
    const size_t features = repository->getMapOfStates()->size();
    std::printf("vzdevice_demo: %zu features, %zu for beginners\n", features,
                repository->getBeginnerFeatures()->size());

    int frames = 0;
    for (const char* format : {"Mono8", "BayerRG8"}) {
        const int n = stream(device, format, 10);
        if (n < 0)
            return fail(device, format, device->getLastError());
        if (n == 0) {
            std::printf("vzdevice_demo: no %s frame shown\n", format);
            return 1;
        }
        frames += n;
    }

    const std::string image = (folder / "frame.png").string();
    const std::string config = (folder / "camera.cfg").string();
    const std::string xml = (folder / "camera.xml").string();
    errno = 0;
    if (const int r = device->saveImageFile(image.c_str(), VZCameraDLL::vzImageFilePng); r != 0)
        return fail_save(device, "saving the image to", image, r, errno);
    errno = 0;
    if (const int r = device->saveCurrentConfigToFile(config.c_str()); r != 0)
        return fail_save(device, "saving the configuration to", config, r, errno);
    errno = 0;
    if (const int r = device->saveXMLFile(xml.c_str()); r != 0)
        return fail_save(device, "saving the XML description to", xml, r, errno);
    device->disconnect();
    std::printf("vzdevice_demo: files in %s\n", folder.c_str());
    std::printf("vzdevice_demo: %d frames, %zu features, image, configuration and XML saved\n",
                frames, features);
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    vz_option options[] = {{"-d", nullptr, 1, nullptr}, {nullptr, nullptr, 0, nullptr}};
    std::vector<std::string> operands;
    if (const auto code = platform::parse_command_line(argc, argv, "vzdevice_demo", kUsage, options,
                                                       0, 1, &operands))
        return *code;
    if (!platform::enter_private_network()) {
        std::printf("vzdevice_demo: %s\n", platform::private_network_problem().c_str());
        return 77;
    }
    try {
        return run(options[0].value, operands.empty() ? nullptr : operands[0].c_str());
    } catch (const std::exception& e) {
        std::printf("vzdevice_demo: %s\n", e.what());
        return 1;
    }
}
