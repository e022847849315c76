// The SDKs' threads against the caller's: callbacks push into a full queue (and the BitFlow error
// watch follows its ring) while the caller waits, takes images, stops, resizes and releases.
// Built with ThreadSanitizer wherever it runs; the tests also check that nothing is lost or left
// open.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>
#include <vector>

#include "bitflow_frame_grabber.h"
#include "grablink_frame_grabber.h"
#include "platform/bitflow_sim.h"
#include "platform/clock.h"
#include "platform/multicam_sim.h"
#include "platform/sapera_sim.h"
#include "sapera_frame_grabber.h"
#include "vzfg_test_support.h"

namespace {

// Triggers bursts of frames on a board until it goes.
class Camera {
public:
    explicit Camera(platform::grabbers::SimBoardControl& control)
        : thread_([this, &control] {
              while (!done_) {
                  control.trigger(7);
                  std::this_thread::sleep_for(std::chrono::microseconds(300));
              }
          }) {}
    ~Camera() {
        done_ = true;
        thread_.join();
    }

private:
    std::atomic<bool> done_{false};
    std::thread thread_;
};

// Rounds of grabbing with every call the caller has, in a fixed pattern.
template <class Backend>
void Stress(const std::string& config, platform::grabbers::SimBoardControl& control) {
    using Api = vzfg::test::Api<Backend>;
    Camera camera(control);
    std::vector<uint8_t> copy;
    for (int round = 0; round < 4; ++round) {
        vzFgHandle g = Api::Init(config);
        ASSERT_NE(g, nullptr);
        int32_t w = 128, h = 4;
        ASSERT_EQ(Api::SetSize(g, &w, &h), VZFG_OK);
        ASSERT_EQ(Api::Start(g), VZFG_OK);
        int images = 0;
        for (int step = 0; step < 120; ++step) {
            switch (step % 40) {
            case 10: // the queue fills and the SDK's thread waits for room
                std::this_thread::sleep_for(std::chrono::milliseconds(3));
                break;
            case 20:
                ASSERT_EQ(Api::Stop(g), VZFG_OK);
                ASSERT_EQ(Api::Start(g), VZFG_OK);
                break;
            case 30:
                w = step % 80 == 30 ? 256 : 128;
                ASSERT_EQ(Api::SetSize(g, &w, &h), VZFG_OK);
                ASSERT_EQ(Api::Start(g), VZFG_OK);
                break;
            default: {
                if (Api::Wait(g, 5) != VZFG_OK)
                    break;
                int32_t size = 0;
                void* image = Api::Get(g, nullptr, &size);
                ASSERT_NE(image, nullptr);
                ASSERT_GE(size, w * h);
                copy.resize(static_cast<size_t>(size));
                ++images;
                if (step % 2 == 0 && Api::Wait(g, 5) == VZFG_OK) {
                    ASSERT_EQ(Api::Get(g, copy.data(), &size), copy.data());
                }
            }
            }
        }
        EXPECT_GT(images, 0);
        // Half the rounds end with a full queue and the SDK's thread waiting.
        if (round % 2 == 1)
            std::this_thread::sleep_for(std::chrono::milliseconds(3));
        Api::Release(g);
    }
}

} // namespace

TEST(Stress, Euresys) {
    platform::clock::VirtualClockScope clock;
    multicam::sim::Reset();
    vzfg::test::ConfigFolder files;
    Stress<vzfg::GrablinkFrameGrabber>(files.write("line.cam", "; camera\n"),
                                       multicam::sim::Control());
    EXPECT_EQ(multicam::sim::OpenCount(), 0);
    EXPECT_EQ(multicam::sim::ChannelCount(), 0);
}

TEST(Stress, Dalsa) {
    platform::clock::VirtualClockScope clock;
    sapera::sim::Reset();
    vzfg::test::ConfigFolder files;
    Stress<vzfg::SaperaFrameGrabber>(files.write("cam.ccf", "[General]\n"), sapera::sim::Control());
    EXPECT_EQ(sapera::sim::LiveTransfers(), 0);
    EXPECT_EQ(sapera::sim::LiveAcquisitions(), 0);
    EXPECT_EQ(sapera::sim::ReservedBuffers(), 0);
}

TEST(Stress, Bitflow) {
    platform::clock::VirtualClockScope clock;
    bitflow::sim::Reset();
    vzfg::test::ConfigFolder files;
    Stress<vzfg::BitflowFrameGrabber>(files.write("board.txt", "NumBuffers 4\nErrorMode Ignore\n"),
                                      bitflow::sim::Control());
    EXPECT_EQ(bitflow::sim::Inspect().open_boards, 0);
}
