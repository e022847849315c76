// Each stream destination end to end on the fake camera: a chosen local port of the controlling
// process, reception without control (another device object controls the camera and points it at
// the receiver), and a multicast group with two receivers.
#include "fixture.h"
#include "vazi/pipeline.h"
#include "vazi/simulated_device.h"

#include <arpa/inet.h>
#include <atomic>
#include <netinet/in.h>
#include <poll.h>
#include <set>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

#include <vector>

using namespace vazi_test;

namespace {

// The fixture sets no frame size on the camera, so these must agree with what the fake camera
// sends unasked. One Mono8 frame is 64 * 48 = 3072 bytes.
constexpr std::uint32_t kWidth = 64, kHeight = 48;

// The value depends on position and block, cut to eight bits: byte 3 of block 2 is 3 * 7 + 2 * 13
// = 47, and of block 3 it is 60. A byte left over from the previous block therefore shows as
// wrong.
std::uint8_t pattern(std::size_t i, std::uint64_t block) {
    return static_cast<std::uint8_t>(i * 7 + block * 13);
}

class Destinations : public FakeCameraTest {
protected:
    void SetUp() override {
        FakeCameraTest::SetUp();
        // A skip in the base set-up only returns from that function, so it has to be checked here
        // before the camera is touched.
        if (IsSkipped())
            return;
        // The frame ID used here has to arrive as the block ID, since the receiving side
        // recomputes the pattern from the latter.
        camera_->set_fill([](sim::FakeFrame& f) {
            for (std::size_t i = 0; i < f.size; ++i)
                f.data[i] = pattern(i, f.frame_id);
        });
        controller_ = connect();
        ASSERT_TRUE(controller_);
        ASSERT_TRUE(
            controller_->GetParameters()->SetIntegerValue("AcquisitionFramePeriod", 50000).IsOK());
    }
    void TearDown() override {
        // The pointer is null when the test was skipped or the connection failed, and tear-down
        // runs in the latter case too.
        if (controller_)
            controller_->GetParameters()->ExecuteCommand("AcquisitionStop");
    }
    PvDeviceGEV* gev() { return static_cast<PvDeviceGEV*>(controller_.get()); }

    // Receives `n` frames and checks every byte.
    static void expect_frames(PvStream& stream, int n) {
        // The pipeline lives only for this call, so the stream must already be open and the caller
        // must keep it alive until the call returns.
        PvPipeline pipeline(&stream);
        pipeline.SetBufferCount(4);
        pipeline.SetBufferSize(kWidth * kHeight);
        ASSERT_TRUE(pipeline.Start().IsOK());
        int good = 0;
        // Incomplete blocks are tolerated but bounded: for five good frames at most twenty buffers
        // are taken before the count check fails.
        for (int tries = 0; good < n && tries < 4 * n; ++tries) {
            PvBuffer* b = nullptr;
            PvResult op;
            ASSERT_TRUE(pipeline.RetrieveNextBuffer(&b, 5000, &op).IsOK());
            // The return value above says whether a buffer came at all; this one says whether its
            // block is complete.
            if (op.IsOK()) {
                // Fatal on purpose, because the loop below reads this many bytes from the buffer.
                ASSERT_EQ(b->GetAcquiredSize(), kWidth * kHeight);
                EXPECT_EQ(b->GetImage()->GetWidth(), kWidth);
                EXPECT_EQ(b->GetImage()->GetHeight(), kHeight);
                EXPECT_EQ(b->GetImage()->GetPixelType(), PvPixelMono8);
                // Mismatches are summed so that a bad frame gives one failure with its block ID
                // and not thousands.
                std::size_t bad = 0;
                for (std::size_t i = 0; i < kWidth * kHeight; ++i)
                    bad += b->GetDataPointer()[i] != pattern(i, b->GetBlockID());
                EXPECT_EQ(bad, 0u) << "block " << b->GetBlockID();
                ++good;
            }
            // Incomplete blocks are given back as well; the pipeline has only four buffers to
            // receive into.
            pipeline.ReleaseBuffer(b);
        }
        EXPECT_EQ(good, n);
        pipeline.Stop();
    }

    DevicePtr controller_;
};

TEST_F(Destinations, ControllerOnAChosenLocalPort) {
    PvStreamGEV stream;
    ASSERT_TRUE(stream.Open("127.0.0.1", 50111).IsOK());
    EXPECT_EQ(stream.GetLocalPort(), 50111);
    EXPECT_EQ(stream.GetLocalIPAddress(), "127.0.0.1");
    // The stream is opened first because its own address and port are what the camera is told, and
    // acquisition starts only once the destination is set.
    ASSERT_TRUE(
        gev()->SetStreamDestination(stream.GetLocalIPAddress(), stream.GetLocalPort()).IsOK());
    ASSERT_TRUE(controller_->GetParameters()->ExecuteCommand("AcquisitionStart").IsOK());
    expect_frames(stream, 5);
    std::int64_t blocks = 0;
    stream.GetParameters()->GetIntegerValue("BlockCount", blocks);
    EXPECT_GE(blocks, 5);
}

TEST_F(Destinations, ReceiveOnlyFromADeviceAnotherObjectControls) {
    // The controller sends to "another" destination, which a receive-only stream serves.
    controller_.reset();
    // The fixture's controller was dropped above, so this open has to succeed without any control
    // connection from the test.
    PvStreamGEV receiver;
    ASSERT_TRUE(receiver.Open("127.0.0.1").IsOK()); // nobody controls the camera now
    // No port was asked for, so the stream must report the one it actually got; the new controller
    // passes it to the camera below.
    ASSERT_NE(receiver.GetLocalPort(), 0);
    // Stored in the fixture's member so that tear-down stops acquisition through this connection.
    controller_ = connect();
    ASSERT_TRUE(controller_);
    controller_->GetParameters()->SetIntegerValue("AcquisitionFramePeriod", 50000);
    ASSERT_TRUE(gev()->SetStreamDestination("127.0.0.1", receiver.GetLocalPort()).IsOK());
    ASSERT_TRUE(controller_->GetParameters()->ExecuteCommand("AcquisitionStart").IsOK());
    expect_frames(receiver, 4);
}

TEST_F(Destinations, MulticastGroupReachesTwoReceivers) {
    PvStreamGEV first, second;
    ASSERT_TRUE(first.Open("127.0.0.1", "239.255.10.1", 50300).IsOK());
    ASSERT_TRUE(second.Open("127.0.0.1", "239.255.10.1", 50300, 0, "127.0.0.1").IsOK());
    ASSERT_TRUE(gev()->SetStreamDestination("239.255.10.1", 50300).IsOK());
    ASSERT_TRUE(controller_->GetParameters()->ExecuteCommand("AcquisitionStart").IsOK());
    // Each receiver has its own stream and pipeline, and both run at once because they share one
    // transmission. A fatal failure in the helper returns only from the helper, so the join is
    // still reached.
    std::thread other([&] { expect_frames(second, 4); });
    expect_frames(first, 4);
    other.join();
}

TEST_F(Destinations, RefusedOpens) {
    PvStreamGEV s;
    // The opens run while the array is initialised, in the order written and all on the same
    // object, so a refused open must leave it fit for the next attempt.
    const struct {
        PvResult result;
        std::uint32_t code;
    } cases[] = {
        {s.Open("camera"), PvResult::Code::INVALID_PARAMETER},
        {s.Open("127.0.0.1", 0, 0, "local"), PvResult::Code::INVALID_PARAMETER},
        {s.Open("127.0.0.1", "10.0.0.1", 50000), PvResult::Code::INVALID_PARAMETER},
        {s.Open("127.0.0.1", "239.1.1.1", 0), PvResult::Code::INVALID_PARAMETER},
        {s.Open("127.0.0.1", 0, 0, "10.9.9.9"), PvResult::Code::GENERIC_ERROR}, // no such address
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.result.GetCode(), c.code) << c.result.GetDescription().GetAscii();
    EXPECT_FALSE(s.IsOpen());
    // Two different refusals follow: a closed stream asking for a port in use, and an open stream
    // asked to open again, even on another port.
    PvStreamGEV holder;
    ASSERT_TRUE(holder.Open("127.0.0.1", 50400).IsOK());
    EXPECT_EQ(s.Open("127.0.0.1", 50400).GetCode(), PvResult::Code::GENERIC_ERROR); // port taken
    EXPECT_EQ(holder.Open("127.0.0.1", 50401).GetCode(), PvResult::Code::STATE_ERROR);
}

TEST(GvspReceiver, TakesPacketsOnlyFromTheDevicesAddress) {
    if (!private_network())
        GTEST_SKIP() << platform::gige::testing::private_network_problem();
    PvStreamGEV stream;
    ASSERT_TRUE(stream.Open("127.0.0.7", 50500, 0, "127.0.0.1").IsOK());
    PvPipeline pipeline(&stream);
    pipeline.SetBufferCount(2);
    pipeline.SetBufferSize(4);
    ASSERT_TRUE(pipeline.Start().IsOK());
    // Both senders aim at the stream's port and differ only in source address; the stream was
    // opened for 127.0.0.7.
    vazi::simulated::GvspSender stranger(50500, "127.0.0.5"), device(50500, "127.0.0.7");
    ASSERT_TRUE(stranger.ready() && device.ready());
    // The stranger sends first, so if its block were accepted it would be the first one retrieved
    // and the block ID check would fail.
    stranger.send_block(1, 4, 1, PvPixelMono8, {0x11, 0x11, 0x11, 0x11});
    device.send_block(2, 4, 1, PvPixelMono8, {0x22, 0x22, 0x22, 0x22});
    PvBuffer* b = nullptr;
    PvResult op;
    ASSERT_TRUE(pipeline.RetrieveNextBuffer(&b, 5000, &op).IsOK());
    EXPECT_TRUE(op.IsOK()) << op.GetCodeString().GetAscii();
    EXPECT_EQ(b->GetBlockID(), 2u);
    EXPECT_EQ(b->GetDataPointer()[0], 0x22);
    EXPECT_EQ(b->GetImage()->GetWidth(), 4u);
    EXPECT_EQ(b->GetTimestamp(), 9u);
    pipeline.ReleaseBuffer(b);
    // A short wait confirms that the stranger's block does not turn up later either.
    EXPECT_EQ(pipeline.RetrieveNextBuffer(&b, 50, &op).GetCode(), PvResult::Code::TIMEOUT);
}

// A forwarder between the device and the stream that loses and reorders chosen datagrams (by
// their index in the run), sending on from the device's own address.
class LossyForwarder {
public:
    // Listens on the loopback address at the input port and sends from the device's address,
    // because the stream takes packets only from there. The index sets count datagrams from zero
    // in order of arrival.
    LossyForwarder(std::uint16_t in_port, const char* device, std::uint16_t out_port,
                   std::set<unsigned> drop, std::set<unsigned> hold)
        : drop_(std::move(drop)), hold_(std::move(hold)) {
        in_ = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        out_ = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(in_port);
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // The port stays zero, so the system picks one; only the source address matters to the
        // receiver.
        sockaddr_in from{};
        from.sin_family = AF_INET;
        inet_pton(AF_INET, device, &from.sin_addr);
        ok_ = bind(in_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
              bind(out_, reinterpret_cast<sockaddr*>(&from), sizeof from) == 0;
        // The destination must be complete before the thread starts, as the thread reads it
        // without a lock.
        to_.sin_family = AF_INET;
        to_.sin_port = htons(out_port);
        to_.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        thread_ = std::thread([this] { run(); });
    }
    ~LossyForwarder() {
        // The order matters: the thread sees the flag within one 10 ms poll, and the sockets are
        // closed only after it has ended, so it never polls a closed descriptor.
        stop_ = true;
        thread_.join();
        close(in_);
        close(out_);
    }
    bool ok() const { return ok_; }
    unsigned forwarded() const { return forwarded_; }

private:
    void send(const std::vector<std::uint8_t>& d) {
        sendto(out_, d.data(), d.size(), 0, reinterpret_cast<const sockaddr*>(&to_), sizeof to_);
        ++forwarded_;
    }
    void run() {
        std::vector<std::uint8_t> held;
        unsigned index = 0;
        while (!stop_) {
            pollfd p{in_, POLLIN, 0};
            if (poll(&p, 1, 10) <= 0)
                continue;
            std::vector<std::uint8_t> d(2048);
            const ssize_t n = recv(in_, d.data(), d.size(), 0);
            if (n <= 0)
                continue;
            d.resize(static_cast<std::size_t>(n));
            // Dropped and held datagrams use up an index too, so the indices match the sender's
            // order.
            const unsigned i = index++;
            if (drop_.count(i) != 0)
                continue;
            // There is one slot, so held indices must not be adjacent, and a held datagram needs a
            // later one that is forwarded to push it out.
            if (hold_.count(i) != 0) {
                held = std::move(d); // goes out after the next datagram
                continue;
            }
            send(d);
            if (!held.empty()) {
                send(held);
                held.clear();
            }
        }
    }
    std::set<unsigned> drop_, hold_;
    int in_ = -1, out_ = -1;
    bool ok_ = false;
    sockaddr_in to_{};
    std::atomic<bool> stop_{false};
    std::atomic<unsigned> forwarded_{0};
    std::thread thread_;
};

// Lost packets are counted as exactly those lost, and a payload packet the trailer overtook is
// still placed in its block.
TEST(GvspReceiver, CountsWhatWasLostAndPlacesLatePackets) {
    if (!private_network())
        GTEST_SKIP() << platform::gige::testing::private_network_problem();
    PvStreamGEV stream;
    ASSERT_TRUE(stream.Open("127.0.0.7", 50510, 0, "127.0.0.1").IsOK());
    PvPipeline pipeline(&stream);
    pipeline.SetBufferCount(3);
    pipeline.SetBufferSize(16);
    ASSERT_TRUE(pipeline.Start().IsOK());
    // Each block: leader, four payload packets of 4 bytes, trailer (indices 6k .. 6k+5).
    LossyForwarder forwarder(50520, "127.0.0.7", 50510, /*drop*/ {2, 3}, /*hold*/ {10});
    ASSERT_TRUE(forwarder.ok());
    vazi::simulated::GvspSender device(50520, "127.0.0.1");
    ASSERT_TRUE(device.ready());
    // Three blocks of six datagrams give indices 0 to 17. Dropping 2 and 3 removes the second and
    // third payload packets of block 1; index 10 is the last payload packet of block 2 and leaves
    // after its trailer, index 11.
    for (std::uint16_t block = 1; block <= 3; ++block)
        device.send_block(block, 4, 4, PvPixelMono8, std::vector<std::uint8_t>(16, block), 4);
    const struct {
        std::uint64_t block;
        bool ok;
        std::uint32_t missing;
    } expected[] = {{1, false, 2}, {2, true, 0}, {3, true, 0}};
    // Block 1 is still handed out, with a failing operation result and two packets missing, so
    // retrieval itself succeeds for all three.
    for (const auto& e : expected) {
        SCOPED_TRACE(e.block);
        PvBuffer* b = nullptr;
        PvResult op;
        ASSERT_TRUE(pipeline.RetrieveNextBuffer(&b, 5000, &op).IsOK());
        EXPECT_EQ(b->GetBlockID(), e.block);
        EXPECT_EQ(op.IsOK(), e.ok) << op.GetCodeString().GetAscii();
        EXPECT_EQ(b->GetMissingPacketCount(), e.missing);
        // Byte 15 lies in the fourth payload packet (bytes 12 to 15), the one held back in block
        // 2, and each block is filled with its own number.
        if (e.ok)
            EXPECT_EQ(b->GetDataPointer()[15], e.block); // the late packet is in place
        pipeline.ReleaseBuffer(b);
    }
    // Eighteen datagrams less the two dropped; the held one counts because it was sent on late.
    EXPECT_EQ(forwarder.forwarded(), 16u);
}

} // namespace
