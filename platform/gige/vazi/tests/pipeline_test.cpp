// Pipeline buffers: counts bounded by memory, buffers too small for their block, and the
// stream's status texts; fed over loopback by hand-made packets.
#include "vazi/pipeline.h"
#include "vazi/testing.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace {

using Bytes = std::vector<std::uint8_t>;

struct TooSmall : PvPipelineEventSink {
    int calls = 0;
    bool reallocate = true, reset = true;
    void OnBufferTooSmall(PvPipeline*, bool* reallocate_all, bool* reset_stats) override {
        ++calls;
        EXPECT_TRUE(*reallocate_all);
        EXPECT_TRUE(*reset_stats);
        *reallocate_all = reallocate;
        *reset_stats = reset;
    }
};

class Pipeline : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(stream_.Open("127.0.0.1", 0, 0, "127.0.0.1").IsOK());
        sender_ = std::make_unique<vazi::testing::GvspSender>(stream_.GetLocalPort());
    }
    PvBuffer* next(PvResult& op) {
        PvBuffer* b = nullptr;
        EXPECT_TRUE(pipeline_.RetrieveNextBuffer(&b, 5000, &op).IsOK());
        return b;
    }
    PvStreamGEV stream_;
    PvPipeline pipeline_{&stream_};
    std::unique_ptr<vazi::testing::GvspSender> sender_;
};

TEST_F(Pipeline, AllocatesWithinTheMemoryBoundAndSaysHowMany) {
    pipeline_.SetBufferSize(16384);
    pipeline_.SetMemoryBound(65536);
    const PvResult r = pipeline_.SetBufferCount(4000000000u); // terabytes
    EXPECT_EQ(r.GetCode(), PvResult::Code::OUT_OF_MEMORY);
    EXPECT_EQ(r.GetDescription(), "only 4 buffers could be allocated");
    EXPECT_EQ(pipeline_.GetBufferCount(), 4u);
    EXPECT_TRUE(pipeline_.SetBufferCount(2).IsOK());
    EXPECT_EQ(pipeline_.GetBufferCount(), 2u);
    EXPECT_EQ(pipeline_.SetBufferCount(0).GetCode(), PvResult::Code::INVALID_PARAMETER);
    ASSERT_TRUE(pipeline_.Start().IsOK());
    EXPECT_EQ(stream_.GetQueuedBufferCount(), 2u);
    EXPECT_TRUE(pipeline_.SetBufferCount(3).IsOK()); // while started: queued at once
    EXPECT_EQ(stream_.GetQueuedBufferCount(), 3u);
}

// A count lowered while the stream holds queued buffers and the caller holds two: the stream
// lets go of its buffers before any is freed, a held one beyond the count goes when it comes
// back, and the blocks after it land in the buffer that remains.
TEST_F(Pipeline, FewerBuffersWhileStartedAndHeld) {
    pipeline_.SetBufferSize(16);
    ASSERT_TRUE(pipeline_.SetBufferCount(4).IsOK());
    ASSERT_TRUE(pipeline_.Start().IsOK());
    const Bytes image(16, 7);
    PvResult op;
    PvBuffer* held[2] = {};
    for (std::uint16_t block = 1; block <= 2; ++block) {
        sender_->send_block(block, 4, 4, PvPixelMono8, image, 8);
        held[block - 1] = next(op);
        ASSERT_NE(held[block - 1], nullptr);
    }
    EXPECT_EQ(stream_.GetQueuedBufferCount(), 2u);

    EXPECT_TRUE(pipeline_.SetBufferCount(1).IsOK());
    EXPECT_EQ(pipeline_.GetBufferCount(), 1u);
    EXPECT_EQ(stream_.GetQueuedBufferCount(), 0u);        // both left are out
    EXPECT_TRUE(pipeline_.ReleaseBuffer(held[0]).IsOK()); // beyond the count: freed
    EXPECT_EQ(stream_.GetQueuedBufferCount(), 0u);
    EXPECT_TRUE(pipeline_.ReleaseBuffer(held[1]).IsOK()); // the one kept: queued again
    EXPECT_EQ(stream_.GetQueuedBufferCount(), 1u);
    EXPECT_EQ(pipeline_.GetOutstandingBufferCount(), 0u);

    for (std::uint16_t block = 3; block < 6; ++block) {
        sender_->send_block(block, 4, 4, PvPixelMono8, image, 8);
        PvBuffer* b = next(op);
        ASSERT_EQ(b, held[1]);
        EXPECT_TRUE(op.IsOK()) << op.GetCodeString().GetAscii();
        EXPECT_EQ(b->GetAcquiredSize(), 16u);
        ASSERT_TRUE(pipeline_.ReleaseBuffer(b).IsOK());
    }
}

TEST_F(Pipeline, BuffersTooSmallGrowWhenTheSinkAgrees) {
    TooSmall sink;
    ASSERT_TRUE(pipeline_.RegisterEventSink(&sink).IsOK());
    pipeline_.SetBufferSize(8);
    pipeline_.SetBufferCount(1);
    ASSERT_TRUE(pipeline_.Start().IsOK());
    const Bytes image(16, 5);

    // Not handled: the block comes back too small and nothing changes.
    sender_->send_block(1, 4, 4, PvPixelMono8, image, 8);
    PvResult op;
    PvBuffer* b = next(op);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(op.GetCode(), PvResult::Code::BUFFER_TOO_SMALL);
    EXPECT_EQ(sink.calls, 0);
    pipeline_.ReleaseBuffer(b);

    pipeline_.SetHandleBufferTooSmall(true);
    sender_->send_block(2, 4, 4, PvPixelMono8, image, 8);
    b = next(op);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(op.GetCode(), PvResult::Code::BUFFER_TOO_SMALL);
    EXPECT_EQ(sink.calls, 1);
    EXPECT_EQ(pipeline_.GetBufferSize(), 16u);
    std::int64_t blocks = -1;
    stream_.GetParameters()->GetIntegerValue("ErrorCount", blocks);
    EXPECT_EQ(blocks, 0); // statistics reset
    ASSERT_TRUE(pipeline_.ReleaseBuffer(b).IsOK());
    EXPECT_EQ(b->GetSize(), 16u);

    sender_->send_block(3, 4, 4, PvPixelMono8, image, 8);
    b = next(op);
    ASSERT_NE(b, nullptr);
    EXPECT_TRUE(op.IsOK()) << op.GetCodeString().GetAscii();
    EXPECT_EQ(b->GetAcquiredSize(), 16u);
    pipeline_.ReleaseBuffer(b);

    // A sink may keep the size.
    sink.reallocate = false;
    pipeline_.SetBufferSize(8);
    pipeline_.Reset();
    sender_->send_block(4, 4, 4, PvPixelMono8, image, 8);
    b = next(op);
    EXPECT_EQ(sink.calls, 2);
    EXPECT_EQ(pipeline_.GetBufferSize(), 8u);
    pipeline_.ReleaseBuffer(b);
    EXPECT_TRUE(pipeline_.UnregisterEventSink(&sink).IsOK());
    EXPECT_EQ(pipeline_.UnregisterEventSink(&sink).GetCode(), PvResult::Code::NOT_FOUND);
}

TEST_F(Pipeline, StatusTextsTellStatisticsErrorsAndWarnings) {
    pipeline_.SetBufferSize(4);
    pipeline_.SetBufferCount(1);
    ASSERT_TRUE(pipeline_.Start().IsOK());
    sender_->send_block(1, 4, 1, PvPixelMono8, Bytes(4, 1));
    PvResult op;
    PvBuffer* held = next(op); // kept: the next blocks find no free buffer
    sender_->send_block(2, 4, 1, PvPixelMono8, Bytes(4, 2), 1400, {1});
    sender_->send_block(3, 4, 1, PvPixelMono8, Bytes(4, 3));
    std::int64_t dropped = 0;
    for (auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
         dropped < 2 && std::chrono::steady_clock::now() < until; std::this_thread::yield())
        stream_.GetParameters()->GetIntegerValue("PipelineBlocksDropped", dropped);
    ASSERT_EQ(dropped, 2);
    pipeline_.ReleaseBuffer(held);
    sender_->send_block(4, 4, 1, PvPixelMono8, Bytes(4, 4), 1400, {1}); // incomplete
    PvBuffer* b = next(op);
    EXPECT_EQ(op.GetCode(), PvResult::Code::INCOMPLETE_BUFFER);
    pipeline_.ReleaseBuffer(b);

    PvStreamInfo info(&stream_);
    const std::string stats = info.GetStatistics(12.5).str();
    EXPECT_NE(stats.find("1 images"), std::string::npos) << stats;
    EXPECT_NE(stats.find("12.5 FPS (display)"), std::string::npos) << stats;
    const std::string errors = info.GetErrors().str();
    // The two blocks dropped for want of a buffer and the incomplete one, each once.
    EXPECT_NE(errors.find("Errors: 3   Incomplete: 1   Missing: 0"), std::string::npos) << errors;
    EXPECT_NE(errors.find("Last: INCOMPLETE_BUFFER"), std::string::npos) << errors;
    const std::string warnings = info.GetWarnings(false).str();
    EXPECT_NE(warnings.find("2 images dropped"), std::string::npos) << warnings;
    EXPECT_NE(info.GetWarnings(true).str().find("reallocated"), std::string::npos);
    PvStreamGEV closed;
    EXPECT_EQ(PvStreamInfo(&closed).GetWarnings(false), "");
}

} // namespace
