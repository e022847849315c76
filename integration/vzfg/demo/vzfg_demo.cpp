// vzfg_demo: grabs through each of the four frame-grabber layer libraries on the simulated
// boards, as a customer program would: writes a configuration file of the family, creates the
// grabber, sets 1000 x 1000 (as the back end rounds it), grabs 100 images with vzFg_Wait and both
// forms of vzFg_GetImage, checks that their frame numbers follow one another, stops and
// releases. The simulated camera is triggered once per image and stamps each frame with its
// number. The last line says how it went; the exit status is 0 only when nothing was lost.
#include "platform/demo_command_line.h"
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <system_error>
#include <unistd.h>
#include <vector>

#include "platform/atomic_file.h"
#include "platform/bitflow_sim.h"
#include "platform/corvlib5_sim.h"
#include "platform/dynload.h"
#include "platform/grabbers/frame_source.h"
#include "platform/multicam_sim.h"
#include "platform/sapera_sim.h"
#include "vzfg/vzFg.h"
#include "vzfg_functions.h"

namespace {

namespace fs = std::filesystem;
using platform::grabbers::StampedFrames;

// The bound of the grab loop and the count main requires of every family, so the exit status 0
// needs 100 images from each of them.
constexpr int kImages = 100;
constexpr int32_t kWaitMs = 5000;

// One row per back end: the library to load, the configuration file to write for it, and the
// function that gives the control of its simulated board. Adding a row adds a run, since main
// walks the whole table.
struct Family {
    const char* name;
    const char* library;
    const char* file;
    const char* content;
    platform::grabbers::SimBoardControl& (*control)();
};

const Family kFamilies[] = {
    {"bitflow", "libvzFg_bitflow.so", "board.txt",
     "BoardNumber = 0\nNumBuffers = 16\n"
     "ErrorMode = Ignore\n",
     bitflow::sim::Control},
    {"euresys", "libvzFg_euresys.so", "line1000.cam", "; area camera, 8 bits\n",
     multicam::sim::Control},
    {"dalsa", "libvzFg_dalsa.so", "area1000.ccf", "[General]\nServer Name=Grabber_1\n",
     sapera::sim::Control},
    {"halvrt5", "libvzFg_halvrt5.so", "port0.mcf", "[Port 0]\nFormat=Gray8\n",
     corvlib5::sim::Control},
};

// What one run gives back. An empty error means the loop ran to its end; after a failure part way,
// images and lost keep what was counted up to then.
struct Result {
    int images = 0;
    uint64_t lost = 0;
    std::string error;
};

// Finds the libraries beside the program's own folder, whatever the working directory:
// /opt/demo/bin/vzfg_demo gives /opt/demo/lib. If the link cannot be read, the path is empty and
// the result is the relative folder lib.
fs::path LibraryFolder() {
    std::error_code ec;
    const fs::path program = fs::read_symlink("/proc/self/exe", ec);
    return program.parent_path().parent_path() / "lib";
}

Result Grab(const Family& family, const fs::path& folder) {
    Result result;
    platform::grabbers::SimBoardControl& control = family.control();
    control.reset();
    // Set before the grabber exists, so that even its first triggered frame carries a stamp.
    control.setFrameSource(
        std::make_shared<StampedFrames>(platform::grabbers::MakeCountingPattern()));

    // Declared ahead of fg and alive until the return, because fg calls into this library up to
    // the release.
    const platform::dynload::Library lib((LibraryFolder() / family.library).string());
    if (!lib.is_loaded()) {
        result.error =
            "cannot load " + std::string(family.library) + ": " + platform::dynload::last_error();
        return result;
    }
    const vzfg::Functions fg(lib);
    if (!fg.complete()) {
        result.error = std::string(family.library) + " lacks a function";
        return result;
    }

    const fs::path file = folder / family.file;
    try {
        platform::write_file_atomically(file, family.content);
    } catch (const std::system_error& e) {
        result.error = e.what();
        return result;
    }
    // The text is a bare path without a '|', so board, server, connector and port take their
    // defaults.
    vzFgHandle g = fg.init(file.c_str());
    if (g == nullptr) {
        result.error = "vzFg_InitFG failed";
        return result;
    }
    // Both are read and written: after set_size they hold the size in effect, which the summary
    // line prints. For BitFlow, 1000 is a multiple of 8, so 1000 itself is asked for.
    int32_t width = 1000, height = 1000;
    // A failed resize skips the start. The handle is already owned here, so this way out has to
    // release it too.
    if (fg.set_size(g, &width, &height) != VZFG_OK || fg.start(g) != VZFG_OK) {
        result.error = "cannot set the size or start";
        fg.release(g);
        return result;
    }
    std::vector<uint8_t> copy;
    uint64_t previous = 0;
    int32_t size = 0;
    for (int i = 0; i < kImages; ++i) {
        // One frame per pass, ahead of the wait; without it the wait would have no new frame and
        // would run into its 5 seconds.
        control.trigger(1);
        if (const int32_t rc = fg.wait(g, kWaitMs); rc != VZFG_OK) {
            result.error = "vzFg_Wait answered " + std::to_string(rc);
            break;
        }
        // Even images through the grabber's own pointer, odd ones copied.
        const uint8_t* image = nullptr;
        if (i % 2 == 0) {
            image = static_cast<const uint8_t*>(fg.get(g, nullptr, &size));
            // Prepares the next odd pass: a copy is made only when size equals the image's byte
            // count, so both the buffer and size must come from a real image. This is why the
            // first pass, i = 0, uses the pointer form.
            copy.resize(static_cast<size_t>(size));
        } else {
            image = static_cast<const uint8_t*>(fg.get(g, copy.data(), &size));
            // Another non-null pointer means the sizes differed and nothing was copied. Null is
            // left to the check below.
            if (image != copy.data() && image != nullptr) {
                result.error = "vzFg_GetImage did not copy";
                break;
            }
        }
        // The stamp is read from the image's memory next, so the image must be at least as long as
        // the stamp.
        if (image == nullptr || size < StampedFrames::kStampBytes) {
            result.error = "vzFg_GetImage gave no image";
            break;
        }
        const uint64_t number = StampedFrames::stampOf(image);
        // After frame 4, frame 7 adds 7 - 4 - 1 = 2 lost. A repeated or smaller number adds 1,
        // which also keeps the unsigned subtraction from wrapping. The first image has nothing to
        // compare with, so frames missing before it are not counted.
        if (i > 0 && number != previous + 1)
            result.lost += number > previous ? number - previous - 1 : 1;
        previous = number;
        ++result.images;
    }
    // Reached after a break as well, so a failed run still stops and releases its grabber.
    fg.stop(g);
    fg.release(g);
    std::printf("%s: %d images of %d x %d (%d bytes), last frame %llu, %llu lost\n", family.name,
                result.images, width, height, size, static_cast<unsigned long long>(previous),
                static_cast<unsigned long long>(result.lost));
    control.setFrameSource(nullptr);
    return result;
}

} // namespace

int main(int argc, char** argv) {
    const int code = vz_demo_command_line(
        argc, argv, "vzfg_demo",
        "Usage: vzfg_demo\n"
        "  Grabs 100 images through each frame-grabber layer library (BitFlow, Euresys, DALSA,\n"
        "  runtime-5) on the simulated boards and saves them in a temporary folder.\n");
    // A negative code means carry on; any other is the exit status to end with.
    if (code >= 0)
        return code;
    // A writable array, because mkdtemp replaces the six X in place with the name it chose.
    char pattern[] = "/tmp/vzfg_demo-XXXXXX";
    if (::mkdtemp(pattern) == nullptr) {
        std::perror("vzfg_demo: mkdtemp");
        return 1;
    }
    const fs::path folder = pattern;
    // Starts at the full count and can only fall, so one short family shows in the summary; a
    // family that failed before grabbing brings it to 0.
    int least = kImages;
    uint64_t lost = 0;
    std::string error;
    for (const Family& family : kFamilies) {
        const Result r = Grab(family, folder);
        // Keeps the first error only, and the remaining families still run.
        if (!r.error.empty() && error.empty())
            error = std::string(family.name) + ": " + r.error;
        least = std::min(least, r.images);
        lost += r.lost;
    }
    std::error_code ec;
    // The error_code form does not throw, so a folder that cannot be removed leaves the outcome as
    // it was.
    fs::remove_all(folder, ec);
    if (!error.empty()) {
        std::printf("vzfg_demo: failed, %s\n", error.c_str());
        return 1;
    }
    std::printf("vzfg_demo: %zu back ends, %d images each, %llu lost\n",
                sizeof kFamilies / sizeof kFamilies[0], least,
                static_cast<unsigned long long>(lost));
    return lost == 0 && least == kImages ? 0 : 1;
}
