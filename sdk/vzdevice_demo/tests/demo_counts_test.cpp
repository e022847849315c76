// vzdevice_demo's streams told as they went: what each stream delivered beside what its reader
// showed and passed by, for a reader that keeps up and one slower than the camera.
#include "platform/run_program.h"
#include "platform/temp_dir.h"

#include <gtest/gtest.h>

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

} // namespace
