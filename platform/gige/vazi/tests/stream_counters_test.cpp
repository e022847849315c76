// A consumer that holds every buffer while the camera goes on sending, on each receive path: the
// blocks lost for want of a buffer are counted once each, as blocks, and every block ID from the
// first block handed out to the last is counted exactly once.
#include "fixture.h"
#include "vazi/pipeline.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>

using namespace vazi_test;

namespace {

enum class Path { core, own };

class SlowConsumer : public FakeCameraTest, public ::testing::WithParamInterface<Path> {
protected:
    void SetUp() override {
        FakeCameraTest::SetUp();
        if (IsSkipped())
            return;
        // Blocks of several packets each, so that a count of packets cannot pass for one of
        // blocks.
        camera_->set_frame_size(256, 64);
        camera_->set_fill([this](sim::FakeFrame& f) {
            for (std::size_t i = 0; i < f.size; ++i)
                f.data[i] = static_cast<std::uint8_t>(i);
            {
                std::lock_guard lock(mutex_);
                ++sent_;
            }
            sent_cv_.notify_all();
        });
        device_ = connect();
        ASSERT_TRUE(device_);
        // A consumer that keeps up at this rate in every build, the thread sanitizer's included
        // (a slower one loses more blocks after the held buffers are given back).
#if defined(__SANITIZE_THREAD__)
        constexpr std::int64_t kFramePeriodUs = 100000;
#else
        constexpr std::int64_t kFramePeriodUs = 20000;
#endif
        ASSERT_TRUE(device_->GetParameters()
                        ->SetIntegerValue("AcquisitionFramePeriod", kFramePeriodUs)
                        .IsOK());
        PvResult r;
        if (GetParam() == Path::core) {
            r = stream_.Open("127.0.0.1");
        } else {
            r = stream_.Open("127.0.0.1", 50121);
            if (r.IsOK())
                r = static_cast<PvDeviceGEV*>(device_.get())
                        ->SetStreamDestination(stream_.GetLocalIPAddress(), stream_.GetLocalPort());
        }
        ASSERT_TRUE(r.IsOK()) << r.GetDescription().GetAscii();
    }
    void TearDown() override {
        if (device_)
            device_->GetParameters()->ExecuteCommand("AcquisitionStop");
    }

    // Waits until the camera has sent `n` more frames.
    bool wait_sent(int n) {
        std::unique_lock lock(mutex_);
        const int target = sent_ + n;
        return sent_cv_.wait_for(lock, std::chrono::seconds(10), [&] { return sent_ >= target; });
    }

    std::int64_t counter(const char* name) {
        std::int64_t v = -1;
        EXPECT_TRUE(stream_.GetParameters()->GetIntegerValue(name, v).IsOK()) << name;
        return v;
    }

    DevicePtr device_;
    PvStreamGEV stream_;
    std::mutex mutex_;
    std::condition_variable sent_cv_;
    int sent_ = 0;
};

TEST_P(SlowConsumer, CountsEachBlockLostForWantOfABufferOnce) {
    PvPipeline pipeline(&stream_);
    pipeline.SetBufferCount(2);
    pipeline.SetBufferSize(256 * 64);
    ASSERT_TRUE(pipeline.Start().IsOK());
    ASSERT_TRUE(device_->GetParameters()->ExecuteCommand("AcquisitionStart").IsOK());

    std::uint64_t first = 0, last = 0;
    const auto take = [&](PvBuffer*& b, PvResult& op) {
        ASSERT_TRUE(pipeline.RetrieveNextBuffer(&b, 5000, &op).IsOK());
        if (op.IsOK()) {
            if (first == 0)
                first = b->GetBlockID();
            last = b->GetBlockID();
        }
    };
    // Both buffers held while the camera sends six frames.
    PvBuffer* held[2] = {};
    PvResult op;
    for (PvBuffer*& b : held)
        ASSERT_NO_FATAL_FAILURE(take(b, op));
    ASSERT_TRUE(wait_sent(6));
    for (PvBuffer* b : held)
        pipeline.ReleaseBuffer(b);
    // Then a consumer that keeps up, until complete blocks came after the loss.
    int complete_after = 0;
    for (int i = 0; i < 40 && complete_after < 4; ++i) {
        PvBuffer* b = nullptr;
        ASSERT_NO_FATAL_FAILURE(take(b, op));
        complete_after += op.IsOK() ? 1 : 0;
        pipeline.ReleaseBuffer(b);
    }
    ASSERT_EQ(complete_after, 4);
    device_->GetParameters()->ExecuteCommand("AcquisitionStop");
    pipeline.Stop();

    const std::int64_t complete = counter("BlockCount"), incomplete = counter("BlocksDropped");
    const std::int64_t dropped = counter("PipelineBlocksDropped");
    const std::int64_t missing = counter("BlockIDsMissing");
    // Six frames went by with no buffer; one of them may have got a buffer part of the way.
    EXPECT_GE(dropped, 4);
    EXPECT_LE(dropped, 8);
    EXPECT_EQ(missing, 0);
    EXPECT_EQ(counter("ErrorCount"), dropped + incomplete + missing);
    EXPECT_EQ(complete + incomplete + dropped + missing,
              static_cast<std::int64_t>(last - first + 1))
        << "blocks " << first << " to " << last;
    EXPECT_NE(PvStreamInfo(&stream_).GetWarnings(false).str().find(std::to_string(dropped) +
                                                                   " images dropped"),
              std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(EachPath, SlowConsumer, ::testing::Values(Path::core, Path::own),
                         [](const auto& info) {
                             return info.param == Path::core ? "CoreStream" : "OwnReceiver";
                         });

} // namespace
