// The vAZI stream and pipeline against the fake camera: opening, delivery, waits on the virtual
// clock, rates, lost packets and the acquisition state manager.
#include "fixture.h"
#include "platform/clock.h"
#include "vazi/acquisition_state_manager.h"
#include "vazi/pipeline.h"

using namespace vazi_test;

namespace {

// Streams from CreateAndOpen are given back through PvStream::Free, so the unique_ptr needs this
// deleter in place of delete. unique_ptr skips it for a null pointer, so Free is not called after
// a failed open.
struct StreamDeleter {
    void operator()(PvStream* s) const { PvStream::Free(s); }
};
using StreamPtr = std::unique_ptr<PvStream, StreamDeleter>;

class Stream : public FakeCameraTest {
protected:
    void SetUp() override {
        FakeCameraTest::SetUp();
        // A skip in the base SetUp only returns from that function, so without this test the code
        // below would go on to connect.
        if (IsSkipped())
            return;
        device_ = connect();
        ASSERT_TRUE(device_);
        PvResult r;
        // The device is connected first, and the stream then opens on the same address. The result
        // is kept so that a failure can print its description.
        stream_.reset(PvStream::CreateAndOpen(PvString("127.0.0.1"), &r));
        ASSERT_TRUE(stream_) << r.GetDescription().GetAscii();
    }
    // The stream goes before the device whose blocks it receives. The members are declared in the
    // order that gives the same result if they are destroyed implicitly.
    void TearDown() override {
        stream_.reset();
        device_.reset();
    }
    DevicePtr device_;
    StreamPtr stream_;
};

TEST_F(Stream, OpensOverTheDeviceThisProcessControls) {
    EXPECT_TRUE(stream_->IsOpen());
    auto* gev = dynamic_cast<PvStreamGEV*>(stream_.get());
    EXPECT_EQ(gev->GetLocalIPAddress(), "127.0.0.1");
    EXPECT_NE(gev->GetLocalPort(), 0);
    // The start values differ from the expected ones, so a read that leaves its output untouched
    // cannot pass.
    std::int64_t channel = -1, address = 0;
    ASSERT_TRUE(stream_->GetParameters()->GetIntegerValue("Channel", channel).IsOK());
    EXPECT_EQ(channel, 0);
    ASSERT_TRUE(stream_->GetParameters()->GetIntegerValue("DeviceIPAddress", address).IsOK());
    // The address as an integer, first octet in the highest byte: 127 is 0x7F, then 0, 0 and 1.
    EXPECT_EQ(address, 0x7F000001);
    // A null address is refused as an argument even though the stream is already open; a valid
    // address on the open stream gets STATE_ERROR instead.
    EXPECT_EQ(stream_->Open(nullptr).GetCode(), PvResult::Code::INVALID_PARAMETER);
    EXPECT_EQ(gev->Open("127.0.0.1").GetCode(), PvResult::Code::STATE_ERROR);
}

TEST_F(Stream, PipelineDeliversBuffersAndCountsThem) {
    // A frame rate that every build receives without loss, the sanitizer builds included.
#if defined(__SANITIZE_THREAD__)
    constexpr std::int64_t kFramePeriodUs = 200000;
#else
    // 50000 us is 20 frames a second, so six frames take about 0.3 s; the 200000 us above makes
    // that about 1.2 s. Both periods are far below the 2000 ms wait for each buffer.
    constexpr std::int64_t kFramePeriodUs = 50000;
#endif
    ASSERT_TRUE(
        device_->GetParameters()->SetIntegerValue("AcquisitionFramePeriod", kFramePeriodUs).IsOK());
    PvPipeline pipeline(stream_.get());
    pipeline.SetBufferCount(4);
    // One Mono8 frame: 64 x 48 pixels of one byte, 3072 bytes.
    pipeline.SetBufferSize(64 * 48);
    ASSERT_TRUE(pipeline.Start().IsOK());
    // Start queues all four buffers before the camera is told to send, so the first frame finds
    // one waiting.
    EXPECT_EQ(stream_->GetQueuedBufferCount(), 4u);
    ASSERT_TRUE(device_->GetParameters()->ExecuteCommand("AcquisitionStart").IsOK());
    std::uint64_t last_id = 0;
    for (int i = 0; i < 6; ++i) {
        PvBuffer* b = nullptr;
        PvResult op;
        // Two results: the returned one tells whether a buffer came, op how its reception went.
        // Both must be checked before the image is used.
        ASSERT_TRUE(pipeline.RetrieveNextBuffer(&b, 2000, &op).IsOK());
        ASSERT_TRUE(op.IsOK()) << op.GetCodeString().GetAscii();
        EXPECT_EQ(b->GetAcquiredSize(), 64u * 48u);
        EXPECT_EQ(b->GetImage()->GetWidth(), 64u);
        EXPECT_EQ(b->GetImage()->GetHeight(), 48u);
        EXPECT_EQ(b->GetImage()->GetPixelType(), PvPixelMono8);
        EXPECT_EQ(b->GetImage()->GetBitsPerPixel(), 8u);
        EXPECT_NE(b->GetTimestamp(), 0u);
        // Starting from 0, this asks for a non-zero first ID and then strictly rising ones; gaps
        // between IDs would pass.
        EXPECT_GT(b->GetBlockID(), last_id);
        last_id = b->GetBlockID();
        // Each buffer is released before the next is retrieved, so exactly one is out on every
        // pass.
        EXPECT_EQ(pipeline.GetOutstandingBufferCount(), 1u);
        ASSERT_TRUE(pipeline.ReleaseBuffer(b).IsOK());
    }
    device_->GetParameters()->ExecuteCommand("AcquisitionStop");
    std::int64_t blocks = 0, errors = 0;
    PvGenParameterArray* s = stream_->GetParameters();
    ASSERT_TRUE(s->GetIntegerValue("BlockCount", blocks).IsOK());
    EXPECT_EQ(blocks, 6);
    s->GetIntegerValue("ErrorCount", errors);
    EXPECT_EQ(errors, 0);
    PvString last;
    ASSERT_TRUE(s->GetEnumValue("LastError", last).IsOK());
    EXPECT_EQ(last, "OK");
    // The counters are read-only to a program; the Reset command below is how they go back to
    // zero.
    EXPECT_EQ(s->SetIntegerValue("BlockCount", 3).GetCode(), PvResult::Code::ACCESS_DENIED);
    ASSERT_TRUE(s->ExecuteCommand("Reset").IsOK());
    s->GetIntegerValue("BlockCount", blocks);
    EXPECT_EQ(blocks, 0);

    ASSERT_TRUE(pipeline.Stop().IsOK());
    EXPECT_FALSE(pipeline.IsStarted());
    EXPECT_EQ(stream_->GetQueuedBufferCount(), 0u);
    PvBuffer* b = nullptr;
    // A stopped pipeline refuses at once with STATE_ERROR, which a caller can tell from the
    // TIMEOUT of a running one.
    EXPECT_EQ(pipeline.RetrieveNextBuffer(&b, 10).GetCode(), PvResult::Code::STATE_ERROR);
}

TEST_F(Stream, WaitsRunOutOnTheVirtualClockAndAClosedStreamIsNotConnected) {
    // Declared before the pipeline, so the virtual clock outlives it and also covers its
    // destruction.
    platform::clock::VirtualClockScope virtual_time;
    PvPipeline pipeline(stream_.get());
    pipeline.SetBufferCount(2);
    pipeline.SetBufferSize(64 * 48);
    ASSERT_TRUE(pipeline.Start().IsOK());
    PvBuffer* b = nullptr;
    const std::uint64_t before = virtual_time.now();
    // AcquisitionStart was not sent, so no block can arrive and only the time-out can end this
    // wait.
    EXPECT_EQ(pipeline.RetrieveNextBuffer(&b, 5000).GetCode(), PvResult::Code::TIMEOUT);
    EXPECT_GE(virtual_time.now() - before, 5000u);
    pipeline.Stop();
    stream_->Close();
    EXPECT_FALSE(stream_->IsOpen());
    PvResult op;
    EXPECT_EQ(stream_->RetrieveBuffer(&b, &op, 10).GetCode(), PvResult::Code::NOT_CONNECTED);
    // A buffer with memory of its own, so that the refusal comes from the closed stream and not
    // from an empty buffer.
    PvBuffer own;
    own.Alloc(16);
    EXPECT_EQ(stream_->QueueBuffer(&own).GetCode(), PvResult::Code::NOT_CONNECTED);
    // The buffer count and size set above still stand; what stops the restart is the closed
    // stream.
    EXPECT_EQ(pipeline.Start().GetCode(), PvResult::Code::NOT_CONNECTED);
}

// The rates a read gives are those of the blocks handed out over the last second at least, and
// they fall to nothing once no more blocks come.
TEST_F(Stream, RatesTellTheLastSecondAndFallToNothingWhenBlocksStop) {
    // The fixture opened its stream before the virtual clock began. It is freed here so that this
    // test's own stream can open inside the clock's scope.
    stream_.reset();
    platform::clock::VirtualClockScope virtual_time(10000, std::chrono::seconds(5));
    PvStreamGEV stream;
    ASSERT_TRUE(stream.Open("127.0.0.1").IsOK());
    PvPipeline pipeline(&stream);
    pipeline.SetBufferCount(4);
    pipeline.SetBufferSize(64 * 48);
    ASSERT_TRUE(pipeline.Start().IsOK());
    ASSERT_TRUE(device_->GetParameters()->ExecuteCommand("AcquisitionStart").IsOK());
    for (int i = 0; i < 6; ++i) {
        PvBuffer* b = nullptr;
        PvResult op;
        ASSERT_TRUE(pipeline.RetrieveNextBuffer(&b, 5000, &op).IsOK());
        ASSERT_TRUE(op.IsOK()) << op.GetCodeString().GetAscii();
        pipeline.ReleaseBuffer(b);
    }
    device_->GetParameters()->ExecuteCommand("AcquisitionStop");
    pipeline.Stop();
    // Reads both rates in one go. They start at -1, so a failed read cannot look like a rate of
    // zero.
    const auto rates = [&] {
        double blocks = -1, bits = -1;
        EXPECT_TRUE(stream.GetParameters()->GetFloatValue("AcquisitionRate", blocks).IsOK());
        EXPECT_TRUE(stream.GetParameters()->GetFloatValue("Bandwidth", bits).IsOK());
        return std::pair(blocks, bits);
    };
    EXPECT_EQ(rates(), std::pair(0.0, 0.0)); // not a second yet
    virtual_time.advance(1000);
    // Six blocks over exactly one second: 6.0 blocks/s and 6 x 3072 bytes x 8 = 147456 bits/s. The
    // exact comparison works because the virtual clock moves only as the test tells it here.
    EXPECT_EQ(rates(), std::pair(6.0, 6 * 64 * 48 * 8.0));
    virtual_time.advance(1000);
    // The six blocks belong to the second already read; none came in this one.
    EXPECT_EQ(rates(), std::pair(0.0, 0.0));
}

// The camera gone while its stream runs: once its device is lost, stopping the pipeline takes
// the buffers back and ends the reception, and the stream stays open, receiving nothing, until it
// is closed (a program that closes an open stream after the stop still does); only then may it
// open again.
TEST_F(Stream, ALostDevicesStreamStaysOpenReceivingNothingUntilClosed) {
    // One second instead of the default, so that the loss shows well inside the 10000 ms limit of
    // the loop below.
    ASSERT_TRUE(device_->GetCommunicationParameters()
                    ->SetIntegerValue("DefaultHeartbeatTimeout", 1000)
                    .IsOK());
    PvPipeline pipeline(stream_.get());
    pipeline.SetBufferCount(4);
    pipeline.SetBufferSize(64 * 48);
    ASSERT_TRUE(pipeline.Start().IsOK());
    ASSERT_TRUE(device_->GetParameters()->ExecuteCommand("AcquisitionStart").IsOK());
    PvBuffer* b = nullptr;
    PvResult op;
    // One delivered buffer proves that the stream was running before the camera goes.
    ASSERT_TRUE(pipeline.RetrieveNextBuffer(&b, 2000, &op).IsOK());
    ASSERT_TRUE(pipeline.ReleaseBuffer(b).IsOK());

    // Destroying the fake camera ends its answers, and the device then finds out by its heartbeat.
    camera_.reset();
    // Lost at the heartbeat time-out's end (real time: the core waits on the network).
    for (const platform::clock::Deadline d(10000); !d.expired() && device_->IsConnected();
         platform::clock::sleep_ms(20)) {
    }
    // Tells a real loss from a loop that merely reached its deadline.
    ASSERT_FALSE(device_->IsConnected());
    ASSERT_TRUE(pipeline.Stop().IsOK());
    EXPECT_TRUE(stream_->IsOpen());
    EXPECT_EQ(stream_->GetQueuedBufferCount(), 0u);
    // Open and connected are different things here: IsOpen is still true, yet retrieving and
    // queuing both answer NOT_CONNECTED.
    EXPECT_EQ(stream_->RetrieveBuffer(&b, &op, 10).GetCode(), PvResult::Code::NOT_CONNECTED);
    PvBuffer own;
    own.Alloc(16);
    EXPECT_EQ(stream_->QueueBuffer(&own).GetCode(), PvResult::Code::NOT_CONNECTED);
    auto* gev = dynamic_cast<PvStreamGEV*>(stream_.get());
    ASSERT_NE(gev, nullptr);
    EXPECT_EQ(gev->Open("127.0.0.1").GetCode(), PvResult::Code::STATE_ERROR);
    ASSERT_TRUE(stream_->Close().IsOK());
    EXPECT_FALSE(stream_->IsOpen());
    EXPECT_EQ(pipeline.Start().GetCode(), PvResult::Code::NOT_CONNECTED);
}

TEST_F(Stream, LostPacketsGiveIncompleteBuffersAndStreamErrors) {
    // A larger frame spans more packets, so with a loss ratio of 0.3 few frames arrive whole. Both
    // settings are made before the pipeline starts, and the buffer size below follows the frame
    // size.
    camera_->set_frame_size(256, 64);
    camera_->set_lost_ratio(0.3);
    PvPipeline pipeline(stream_.get());
    pipeline.SetBufferCount(8);
    pipeline.SetBufferSize(256 * 64);
    ASSERT_TRUE(pipeline.Start().IsOK());
    ASSERT_TRUE(device_->GetParameters()->ExecuteCommand("AcquisitionStart").IsOK());
    int incomplete = 0;
    // Loss is random, so up to twelve tries are made, ending at the first incomplete buffer. A
    // wait that fails uses up one try.
    for (int i = 0; i < 12 && incomplete == 0; ++i) {
        PvBuffer* b = nullptr;
        PvResult op;
        // Without a retrieved buffer there is nothing to inspect or release.
        if (!pipeline.RetrieveNextBuffer(&b, 1000, &op).IsOK())
            continue;
        if (op.GetCode() == PvResult::Code::INCOMPLETE_BUFFER) {
            EXPECT_EQ(b->GetOperationResult().GetCode(), PvResult::Code::INCOMPLETE_BUFFER);
            EXPECT_GT(b->GetMissingPacketCount(), 0u);
            ++incomplete;
        }
        // Incomplete buffers are released like whole ones; otherwise they would stay out of the
        // ring of eight.
        pipeline.ReleaseBuffer(b);
    }
    device_->GetParameters()->ExecuteCommand("AcquisitionStop");
    EXPECT_GT(incomplete, 0);
    std::int64_t errors = 0, dropped = 0;
    stream_->GetParameters()->GetIntegerValue("ErrorCount", errors);
    stream_->GetParameters()->GetIntegerValue("BlocksDropped", dropped);
    // Dropped blocks count as errors, but other errors may count too, hence at least as many and
    // not equal.
    EXPECT_GE(errors, dropped);
    EXPECT_GT(dropped, 0);
}

TEST_F(Stream, AcquisitionStateManagerLocksAroundStartAndStop) {
    // Declared before the manager, which is given its address, so the sink outlives it. The 99 is
    // a source that no event here carries.
    struct Sink : PvAcquisitionStateEventSink {
        std::vector<PvAcquisitionState> states;
        std::uint32_t source = 99;
        void OnAcquisitionStateChanged(PvDevice*, PvStream*, std::uint32_t from,
                                       PvAcquisitionState s) override {
            states.push_back(s);
            source = from;
        }
    } sink;
    PvAcquisitionStateManager manager(device_.get(), stream_.get(), 2);
    EXPECT_EQ(manager.GetSource(), 2u);
    manager.RegisterEventSink(&sink);
    ASSERT_TRUE(manager.Start().IsOK());
    std::int64_t locked = 0;
    device_->GetParameters()->GetIntegerValue("TLParamsLocked", locked);
    EXPECT_EQ(locked, 1);
    // The lock is checked on the camera's side too: this register reads 1 after Start and 0 after
    // Stop.
    EXPECT_EQ(camera_->read_register(0x124), 1u);
    EXPECT_EQ(manager.GetState(), PvAcquisitionStateLocked);
    ASSERT_TRUE(manager.Stop().IsOK());
    device_->GetParameters()->GetIntegerValue("TLParamsLocked", locked);
    EXPECT_EQ(locked, 0);
    EXPECT_EQ(camera_->read_register(0x124), 0u);
    // Compares the whole list, so a repeated, missing or misordered event fails.
    EXPECT_EQ(sink.states, (std::vector<PvAcquisitionState>{PvAcquisitionStateLocked,
                                                            PvAcquisitionStateUnlocked}));
    EXPECT_EQ(sink.source, 2u); // a camera without "SourceSelector" ignores the source
}

} // namespace
