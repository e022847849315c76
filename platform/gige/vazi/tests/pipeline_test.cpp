// Pipeline buffers: counts bounded by memory, buffers too small for their block, and the
// stream's status texts; fed over loopback by hand-made packets.
#include "platform/clock.h"
#include "vazi/pipeline.h"
#include "vazi/simulated_device.h"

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
        sender_ = std::make_unique<vazi::simulated::GvspSender>(stream_.GetLocalPort());
    }
    PvBuffer* next(PvResult& op) {
        PvBuffer* b = nullptr;
        EXPECT_TRUE(pipeline_.RetrieveNextBuffer(&b, 5000, &op).IsOK());
        return b;
    }
    PvStreamGEV stream_;
    PvPipeline pipeline_{&stream_};
    std::unique_ptr<vazi::simulated::GvspSender> sender_;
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

// Buffers queued into the stream by hand fill in the order they were queued, a buffer queued again
// goes to the back, and an abort gives back all that are still queued.
TEST_F(Pipeline, QueuedBuffersFillInTheirOrderAndAnAbortGivesTheRestBack) {
    PvBuffer buffers[4];
    for (PvBuffer& b : buffers) {
        ASSERT_TRUE(b.Alloc(16).IsOK());
        ASSERT_TRUE(stream_.QueueBuffer(&b).IsOK());
    }
    EXPECT_EQ(stream_.QueueBuffer(&buffers[1]).GetCode(), PvResult::Code::STATE_ERROR);
    const auto block = [&](std::uint16_t id) {
        sender_->send_block(id, 4, 4, PvPixelMono8, Bytes(16, static_cast<std::uint8_t>(id)), 8);
        PvBuffer* b = nullptr;
        PvResult op;
        EXPECT_TRUE(stream_.RetrieveBuffer(&b, &op, 5000).IsOK());
        EXPECT_TRUE(op.IsOK()) << op.GetCodeString().GetAscii();
        return b;
    };
    EXPECT_EQ(block(1), &buffers[0]);
    EXPECT_FALSE(buffers[0].IsQueued());
    EXPECT_EQ(stream_.GetQueuedBufferCount(), 3u);
    ASSERT_TRUE(stream_.QueueBuffer(&buffers[0]).IsOK());
    const PvBuffer* order[] = {&buffers[1], &buffers[2], &buffers[3], &buffers[0], &buffers[1]};
    for (std::uint16_t i = 0; i < 5; ++i) {
        PvBuffer* b = block(static_cast<std::uint16_t>(i + 2));
        EXPECT_EQ(b, order[i]) << "block " << i + 2;
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(b->GetBlockID(), i + 2u);
        EXPECT_EQ(b->GetDataPointer()[15], i + 2);
        if (i < 3)
            ASSERT_TRUE(stream_.QueueBuffer(b).IsOK());
    }
    // Queued now: 2 and 3 (the last two filled are out).
    EXPECT_EQ(stream_.GetQueuedBufferCount(), 2u);
    ASSERT_TRUE(stream_.AbortQueuedBuffers().IsOK());
    EXPECT_EQ(stream_.GetQueuedBufferCount(), 0u);
    for (int i : {2, 3}) {
        EXPECT_FALSE(buffers[i].IsQueued());
        EXPECT_EQ(buffers[i].GetOperationResult().GetCode(), PvResult::Code::ABORTED);
    }
    EXPECT_TRUE(buffers[0].GetOperationResult().IsOK()); // out during the abort: untouched
    // Queued again, a buffer taken back fills as before.
    ASSERT_TRUE(stream_.QueueBuffer(&buffers[3]).IsOK());
    EXPECT_EQ(block(7), &buffers[3]);
    EXPECT_EQ(stream_.GetQueuedBufferCount(), 0u);
}

// A buffer goes back once, and only to the pipeline that handed it out.
TEST_F(Pipeline, TakesBackOnlyTheBuffersItHandedOut) {
    PvPipeline other(&stream_);
    pipeline_.SetBufferSize(16);
    pipeline_.SetBufferCount(2);
    ASSERT_TRUE(pipeline_.Start().IsOK());
    sender_->send_block(1, 4, 4, PvPixelMono8, Bytes(16, 1), 8);
    PvResult op;
    PvBuffer* out = next(op);
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(pipeline_.GetOutstandingBufferCount(), 1u);
    PvBuffer own;
    own.Alloc(16);
    struct Case {
        const char* what;
        PvPipeline* pipeline;
        PvBuffer* buffer;
        std::uint32_t code;
    };
    const Case cases[] = {
        {"to another pipeline", &other, out, PvResult::Code::INVALID_PARAMETER},
        {"a buffer it never handed out", &pipeline_, &own, PvResult::Code::INVALID_PARAMETER},
        {"no buffer", &pipeline_, nullptr, PvResult::Code::INVALID_PARAMETER},
        {"the buffer handed out", &pipeline_, out, PvResult::Code::OK},
        {"the same buffer again", &pipeline_, out, PvResult::Code::INVALID_PARAMETER},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.pipeline->ReleaseBuffer(c.buffer).GetCode(), c.code) << c.what;
    EXPECT_EQ(pipeline_.GetOutstandingBufferCount(), 0u);
    EXPECT_EQ(stream_.GetQueuedBufferCount(), 2u);
    // Handed out while stopped, a buffer comes back without being queued.
    sender_->send_block(2, 4, 4, PvPixelMono8, Bytes(16, 2), 8);
    out = next(op);
    ASSERT_NE(out, nullptr);
    ASSERT_TRUE(pipeline_.Stop().IsOK());
    EXPECT_EQ(pipeline_.GetOutstandingBufferCount(), 1u);
    EXPECT_TRUE(pipeline_.ReleaseBuffer(out).IsOK());
    EXPECT_FALSE(out->IsQueued());
    EXPECT_EQ(pipeline_.GetOutstandingBufferCount(), 0u);
}

// The bandwidth a read gives is that of the blocks of the last second at least, and it falls to
// nothing once no more blocks come.
TEST_F(Pipeline, BandwidthTellsTheLastSecondAndFallsToNothingWhenBlocksStop) {
    platform::clock::VirtualClockScope virtual_time(10000, std::chrono::seconds(5));
    ASSERT_TRUE(stream_.GetParameters()->ExecuteCommand("Reset").IsOK());
    pipeline_.SetBufferSize(16);
    pipeline_.SetBufferCount(2);
    ASSERT_TRUE(pipeline_.Start().IsOK());
    const auto bandwidth = [&] {
        double bits = -1;
        EXPECT_TRUE(stream_.GetParameters()->GetFloatValue("Bandwidth", bits).IsOK());
        return bits;
    };
    for (std::uint16_t id = 1; id <= 5; ++id) {
        sender_->send_block(id, 4, 4, PvPixelMono8, Bytes(16, 1), 8);
        PvResult op;
        PvBuffer* b = next(op);
        ASSERT_NE(b, nullptr);
        pipeline_.ReleaseBuffer(b);
    }
    EXPECT_EQ(bandwidth(), 0.0); // not a second yet
    virtual_time.advance(500);
    EXPECT_EQ(bandwidth(), 0.0);
    virtual_time.advance(1500);
    EXPECT_DOUBLE_EQ(bandwidth(), 5 * 16 * 8 / 2.0); // five blocks in two seconds
    virtual_time.advance(1000);
    EXPECT_EQ(bandwidth(), 0.0);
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
