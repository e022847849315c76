// vzdevice_demo's streams told as they went: what each stream delivered beside what its reader
// showed and passed by, for a reader that keeps up and one slower than the camera, and the end
// with 1 when the stream lost frames or the camera stopped delivering them.
#include "demo_run.h"
#include "platform/clock.h"
#include "platform/private_network.h"
#include "platform/run_program.h"
#include "platform/temp_dir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

using platform::testing::run_program;

TEST(VzdeviceDemo, EachStreamTellsWhatItDeliveredShowedAndSkipped) {
    platform::testing::TempDir dir("vzdevice-demo-counts");
    const struct {
        const char* reader;
        const char* option;
        const char* counts; // for each of the two streams
        const char* total;
    } readers[] = {
        // Every frame shown.
        {"keeps-up", "", "10 frames delivered, 0 lost, 10 shown, 0 skipped",
         "vzdevice_demo: 20 frames,"},
        // It looks when two frames wait: the display shows the newer one and removes both.
        {"slow", "-s", "10 frames delivered, 0 lost, 5 shown, 5 skipped",
         "vzdevice_demo: 10 frames,"},
    };
    for (const auto& r : readers) {
        SCOPED_TRACE(r.reader);
        const auto run =
            run_program(std::string(VZDEVICE_DEMO " ") + r.option + " " + dir / r.reader + " 2>&1");
        if (run.exitCode == 77)
            GTEST_SKIP() << "no private network namespace for the demo";
        EXPECT_EQ(run.exitCode, 0) << run.out;
        for (const char* format : {"Mono8", "BayerRG8"})
            EXPECT_NE(
                run.out.find(std::string("vzdevice_demo: ") + format + ": " + r.counts + "\n"),
                std::string::npos)
                << run.out;
        EXPECT_NE(run.out.find(std::string(r.total) +
                               " 53 features, image, configuration and XML saved\n"),
                  std::string::npos)
            << run.out;
    }
}

// The demo's run in this process, with the camera's link failing as told, on the virtual clock:
// the 5 s a silent camera is given pass without waiting for them. The grace is longer than the
// gaps between the frames of a camera that delivers, so that only one that stopped moves time on.
struct InProcessRun {
    int exitCode = -1;
    std::string out;
};

InProcessRun run_in_process(const std::string& folder, const vzdevice_demo::CameraFaults& faults) {
    char* text = nullptr;
    std::size_t size = 0;
    std::FILE* out = open_memstream(&text, &size);
    InProcessRun run;
    {
        platform::clock::VirtualClockScope clock(0, std::chrono::milliseconds(100));
        run.exitCode = vzdevice_demo::run(nullptr, false, folder.c_str(), out, faults);
    }
    std::fclose(out);
    run.out.assign(text, size);
    std::free(text);
    return run;
}

TEST(VzdeviceDemo, LostOrUndeliveredFramesEndTheRunWithOneAndTheirCause) {
    // Before the run starts its first thread; once in it, the process stays there.
    static const bool private_network = platform::enter_private_network();
    if (!private_network)
        GTEST_SKIP() << platform::private_network_problem();
    platform::testing::TempDir dir("vzdevice-demo-faults");
    const struct {
        const char* link;
        vzdevice_demo::CameraFaults faults;
        const char* counts; // of the Mono8 stream
        const char* cause;  // null: the run goes on to its files and ends with 0
    } links[] = {
        {"whole", {}, "10 frames delivered, 0 lost, 10 shown, 0 skipped", nullptr},
        // The stream counts a frame lost when the next one comes; the run still takes ten.
        {"one-lost",
         {{5}, {}},
         "10 frames delivered, 1 lost, 10 shown, 0 skipped",
         "the Mono8 stream lost 1 frame"},
        {"two-lost",
         {{3, 7}, {}},
         "10 frames delivered, 2 lost, 10 shown, 0 skipped",
         "the Mono8 stream lost 2 frames"},
        // Stopped after its 5 s of silence.
        {"silent",
         {{}, 0},
         "0 frames delivered, 0 lost, 0 shown, 0 skipped",
         "the camera delivered 0 of 10 Mono8 frames"},
        {"stops-after-four",
         {{}, 4},
         "4 frames delivered, 0 lost, 4 shown, 0 skipped",
         "the camera delivered 4 of 10 Mono8 frames"},
        // Both: the lost frame is the cause told.
        {"lost-then-silent",
         {{2}, 5},
         "4 frames delivered, 1 lost, 4 shown, 0 skipped",
         "the Mono8 stream lost 1 frame"},
    };
    for (const auto& l : links) {
        SCOPED_TRACE(l.link);
        const std::string folder = dir / l.link;
        const auto run = run_in_process(folder, l.faults);
        EXPECT_NE(run.out.find(std::string("vzdevice_demo: Mono8: ") + l.counts + "\n"),
                  std::string::npos)
            << run.out;
        if (l.cause == nullptr) {
            EXPECT_EQ(run.exitCode, 0) << run.out;
            EXPECT_NE(run.out.find("vzdevice_demo: 20 frames, 53 features, image, configuration "
                                   "and XML saved\n"),
                      std::string::npos)
                << run.out;
            continue;
        }
        EXPECT_EQ(run.exitCode, 1) << run.out;
        // The cause is the run's last word: no second stream, no files.
        EXPECT_EQ(platform::testing::last_line(run.out), std::string("vzdevice_demo: ") + l.cause)
            << run.out;
        EXPECT_EQ(run.out.find("BayerRG8"), std::string::npos) << run.out;
        EXPECT_FALSE(std::filesystem::exists(folder + "/frame.png"));
    }
}

} // namespace
