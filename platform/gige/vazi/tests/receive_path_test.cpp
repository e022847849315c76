// The fast receive path (packet ring) and the socket fallback: the same frames and losses on
// both, the fallback in a process without the right to packet sockets, and the path each stream
// names.
#include "fixture.h"
#include "platform/namespaces.h"
#include "platform/without_raw_sockets.h"
#include "vazi/logger.h"
#include "vazi/pipeline.h"
#include "vazi/simulated_device.h"

#include <algorithm>
#include <chrono>
#include <fcntl.h>
#include <sched.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>

using namespace vazi_test;

namespace {

// What `run` gives as a process without the right to packet sockets: CAP_NET_RAW leaves this
// thread, and the threads it starts meanwhile, for the call.
template <class Run>
auto without_packet_sockets(Run run) {
    const platform::testing::WithoutRawSockets without;
    EXPECT_TRUE(without.ok()) << "the capabilities of the thread cannot be changed";
    return run();
}

// One frame as the caller sees it.
struct Seen {
    std::uint64_t block_id = 0;
    bool ok = false;
    std::uint32_t missing = 0;
    std::vector<std::uint8_t> pixels;
    bool operator==(const Seen&) const = default;
};

Seen take(PvPipeline& pipeline) {
    PvBuffer* b = nullptr;
    PvResult op;
    Seen seen;
    EXPECT_TRUE(pipeline.RetrieveNextBuffer(&b, 5000, &op).IsOK());
    if (b == nullptr)
        return seen;
    seen = {b->GetBlockID(),
            op.IsOK(),
            b->GetMissingPacketCount(),
            {b->GetDataPointer(), b->GetDataPointer() + b->GetAcquiredSize()}};
    pipeline.ReleaseBuffer(b);
    return seen;
}

struct Lines : PvLogSink {
    std::mutex mutex;
    std::vector<std::string> lines;
    void Log(PvLogLevel, const PvString&, const PvString& name, const PvString& text) override {
        std::lock_guard lock(mutex);
        lines.push_back(name.str() + ": " + text.str());
    }
};

// Blocks 1 to 4 with hand-made packets: 16 bytes in 4-byte packets, the third packet of block 2
// lost.
void send_small_blocks(vazi::simulated::GvspSender& device) {
    for (std::uint16_t block = 1; block <= 4; ++block) {
        std::vector<std::uint8_t> data(16);
        for (std::size_t i = 0; i < data.size(); ++i)
            data[i] = static_cast<std::uint8_t>(block * 16 + i);
        device.send_block(block, 4, 4, PvPixelMono8, data, 4,
                          block == 2 ? std::vector<std::uint32_t>{3}
                                     : std::vector<std::uint32_t>{});
    }
}

// The small blocks on loopback.
std::vector<Seen> own_receiver_frames(std::uint16_t port, const char* expected_path) {
    PvStreamGEV stream;
    EXPECT_TRUE(stream.Open("127.0.0.1", port, 0, "127.0.0.1").IsOK());
    EXPECT_EQ(stream.GetReceivePath(), expected_path);
    PvPipeline pipeline(&stream);
    pipeline.SetBufferCount(4);
    pipeline.SetBufferSize(16);
    EXPECT_TRUE(pipeline.Start().IsOK());
    vazi::simulated::GvspSender device(port);
    EXPECT_TRUE(device.ready());
    send_small_blocks(device);
    std::vector<Seen> frames;
    for (int i = 0; i < 4; ++i)
        frames.push_back(take(pipeline));
    // The lost packet's bytes hold whatever the buffer held before: not part of the frame.
    if (frames[1].pixels.size() == 16)
        std::fill(frames[1].pixels.begin() + 8, frames[1].pixels.begin() + 12, 0);
    std::int64_t incomplete = 0;
    stream.GetParameters()->GetIntegerValue("BlocksDropped", incomplete);
    EXPECT_EQ(incomplete, 1);
    return frames;
}

TEST(ReceivePath, OwnReceiverGivesTheSameFramesAndLossesOnBothPaths) {
    if (!private_network())
        GTEST_SKIP() << platform::gige::testing::private_network_problem();
    if (!PvNetworkAdapter("lo", "127.0.0.1", "255.0.0.0", "").IsDoziveDriverInstalled())
        GTEST_SKIP() << "this process may not open packet sockets";
    const auto fast = own_receiver_frames(50600, "packet ring");
    const auto fallback =
        without_packet_sockets([] { return own_receiver_frames(50601, "socket"); });
    ASSERT_EQ(fast.size(), 4u);
    EXPECT_EQ(fast, fallback);
    EXPECT_FALSE(fast[1].ok);
    EXPECT_EQ(fast[1].missing, 1u);
    EXPECT_EQ(fast[3].pixels.back(), 4 * 16 + 15);
}

// Frames far larger than the buffers a socket starts with, sent back to back as fast as the
// sender goes: the receive buffer grows with the queued buffers before they come, so none of
// their packets is dropped, on either path.
TEST(ReceivePath, BurstsOfLargeFramesArriveWhole) {
    if (!private_network())
        GTEST_SKIP() << platform::gige::testing::private_network_problem();
    constexpr std::uint32_t kSide = 3000; // 9 MB
    const std::vector<std::uint8_t> data(std::size_t{kSide} * kSide, 0x5A);
    for (const bool denied : {false, true}) {
        SCOPED_TRACE(denied ? "socket" : "packet ring");
        std::optional<platform::testing::WithoutRawSockets> without;
        if (denied)
            ASSERT_TRUE(without.emplace().ok()) << "the capabilities cannot be changed";
        PvStreamGEV stream;
        ASSERT_TRUE(stream.Open("127.0.0.1", 50610, 0, "127.0.0.1").IsOK());
        PvPipeline pipeline(&stream);
        pipeline.SetBufferCount(3);
        pipeline.SetBufferSize(kSide * kSide);
        ASSERT_TRUE(pipeline.Start().IsOK());
        vazi::simulated::GvspSender device(50610);
        ASSERT_TRUE(device.ready());
        // Two small blocks taken in turn: the receiving thread has been round since the
        // buffers were queued.
        for (std::uint16_t block = 1; block <= 2; ++block) {
            device.send_block(block, 4, 1, PvPixelMono8, {1, 2, 3, 4});
            EXPECT_TRUE(take(pipeline).ok);
        }
        // Under the thread sanitizer the receiving thread runs several times slower than the
        // sender, and a kernel ring handed over in part-full blocks cannot hold three frames
        // that are read that slowly: each frame is taken before the next is sent. A ring that
        // had not grown would still be smaller than one frame.
#if defined(__SANITIZE_THREAD__)
        constexpr bool kOneAtATime = true;
#else
        constexpr bool kOneAtATime = false;
#endif
        if (!kOneAtATime)
            for (std::uint16_t block = 3; block <= 5; ++block)
                device.send_block(block, kSide, kSide, PvPixelMono8, data);
        for (std::uint16_t block = 3; block <= 5; ++block) {
            if (kOneAtATime)
                device.send_block(block, kSide, kSide, PvPixelMono8, data);
            const Seen seen = take(pipeline);
            EXPECT_EQ(seen.block_id, block);
            EXPECT_TRUE(seen.ok);
            EXPECT_EQ(seen.missing, 0u);
            EXPECT_EQ(seen.pixels.size(), data.size());
        }
    }
}

// A sender in a network namespace of its own behind a veth pair: a link that says how fast it
// is (10 Gbit/s), for which the ring takes blocks of what the link carries in one time-out.
class SenderBehindALink {
public:
    SenderBehindALink() {
        ok_ = ns_.ok() && run("ip link add vzrx1 type veth peer name vztx1 netns " + ns_.path()) &&
              run("ip addr add 10.38.1.1/24 dev vzrx1") && run("ip link set vzrx1 up") &&
              inside("ip addr add 10.38.1.2/24 dev vztx1") && inside("ip link set vztx1 up");
    }
    ~SenderBehindALink() { run("ip link del vzrx1"); }
    bool ok() const { return ok_; }
    std::string problem() const {
        return ns_.ok() ? "cannot make the veth link into it" : ns_.problem();
    }

    // `send` on a thread inside the namespace, with a sender from there to port of this side.
    bool send(std::uint16_t port, const std::function<void(vazi::simulated::GvspSender&)>& send) {
        bool sent = false;
        std::thread([&] {
            if (!ns_.enter())
                return;
            vazi::simulated::GvspSender device(port, "10.38.1.2", "10.38.1.1");
            if (!device.ready())
                return;
            send(device);
            sent = true;
        }).join();
        return sent;
    }

private:
    static bool run(const std::string& command) {
        return std::system((command + " >/dev/null 2>&1").c_str()) == 0;
    }
    // The commands that set up the sender's side.
    bool inside(const std::string& command) { return ns_.run(command + " >/dev/null 2>&1"); }

    platform::testing::NetworkNamespace ns_;
    bool ok_ = false;
};

// Over the link: the small blocks, then three frames of a megabyte back to back, whose last
// packets the kernel hands over only when a block's time-out runs out. Under the thread
// sanitizer the receiving thread falls far behind the sender, and the smallest ring, handed over
// in part-full blocks, holds less than three such frames: they are half as high there.
#if defined(__SANITIZE_THREAD__)
constexpr std::uint32_t kLinkFrameHeight = 512;
#else
constexpr std::uint32_t kLinkFrameHeight = 1024;
#endif
std::vector<Seen> frames_over_a_link(SenderBehindALink& link, std::uint16_t port,
                                     const char* expected_path) {
    SCOPED_TRACE(expected_path);
    PvStreamGEV stream;
    EXPECT_TRUE(stream.Open("10.38.1.2", port, 0, "10.38.1.1").IsOK());
    EXPECT_EQ(stream.GetReceivePath(), expected_path);
    PvPipeline pipeline(&stream);
    pipeline.SetBufferCount(8);
    pipeline.SetBufferSize(1 << 20);
    EXPECT_TRUE(pipeline.Start().IsOK());
    std::vector<std::uint8_t> large(std::size_t{1024} * kLinkFrameHeight);
    for (std::size_t i = 0; i < large.size(); ++i)
        large[i] = static_cast<std::uint8_t>(i * 7);
    EXPECT_TRUE(link.send(port, [&](vazi::simulated::GvspSender& device) {
        send_small_blocks(device);
        for (std::uint16_t block = 5; block <= 7; ++block)
            device.send_block(block, 1024, kLinkFrameHeight, PvPixelMono8, large);
    }));
    std::vector<Seen> frames;
    for (int i = 0; i < 7; ++i)
        frames.push_back(take(pipeline));
    if (frames[1].pixels.size() == 16)
        std::fill(frames[1].pixels.begin() + 8, frames[1].pixels.begin() + 12, 0);
    for (std::size_t i = 4; i < frames.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_TRUE(frames[i].ok);
        EXPECT_EQ(frames[i].missing, 0u);
        EXPECT_TRUE(frames[i].pixels == large);
    }
    return frames;
}

TEST(ReceivePath, OverALinkBothPathsGiveTheSameFramesAndLosses) {
    if (!private_network())
        GTEST_SKIP() << platform::gige::testing::private_network_problem();
    SenderBehindALink link;
    if (!link.ok())
        GTEST_SKIP() << "cannot make a namespace with a veth link: " << link.problem();
    const auto fast = frames_over_a_link(link, 50620, "packet ring");
    const auto fallback =
        without_packet_sockets([&] { return frames_over_a_link(link, 50621, "socket"); });
    ASSERT_EQ(fast.size(), 7u);
    EXPECT_TRUE(fast == fallback);
    EXPECT_FALSE(fast[1].ok);
    EXPECT_EQ(fast[1].missing, 1u);
    for (std::uint16_t i = 0; i < 7; ++i)
        EXPECT_EQ(fast[i].block_id, i + 1u);
}

// Runs `test` on the packet ring, then on the socket fallback.
void on_both_paths(const std::function<void()>& test) {
    for (const bool denied : {false, true}) {
        SCOPED_TRACE(denied ? "socket" : "packet ring");
        std::optional<platform::testing::WithoutRawSockets> without;
        if (denied)
            ASSERT_TRUE(without.emplace().ok()) << "the capabilities cannot be changed";
        test();
    }
}

// The own receiver on a loopback port, its pipeline started with `count` buffers of `size` bytes.
struct LoopbackStream {
    PvStreamGEV stream;
    PvPipeline pipeline{&stream};
    LoopbackStream(std::uint16_t port, std::uint32_t count, std::uint32_t size) {
        EXPECT_TRUE(stream.Open("127.0.0.1", port, 0, "127.0.0.1").IsOK());
        pipeline.SetBufferCount(count);
        pipeline.SetBufferSize(size);
        EXPECT_TRUE(pipeline.Start().IsOK());
    }
};

// A stream of megabyte frames, one every 20 ms, from a sender on its own thread; the pixels tell
// each frame's number.
class PacedSender {
public:
    PacedSender(std::uint16_t port, std::uint16_t frames) : device_(port) {
        thread_ = std::thread([this, frames] {
            auto next = std::chrono::steady_clock::now();
            for (std::uint16_t block = 1; block <= frames; ++block) {
                device_.send_block(block, 1024, 1024, PvPixelMono8, pixels(block));
                std::this_thread::sleep_until(next += std::chrono::milliseconds(20));
            }
        });
    }
    ~PacedSender() { thread_.join(); }
    bool ready() const { return device_.ready(); }
    static std::vector<std::uint8_t> pixels(std::uint16_t block) {
        std::vector<std::uint8_t> data(1 << 20);
        for (std::size_t i = 0; i < data.size(); ++i)
            data[i] = static_cast<std::uint8_t>(block * 7 + i);
        return data;
    }

private:
    vazi::simulated::GvspSender device_;
    std::thread thread_;
};

// A caller who takes frames reads the packets itself while it waits; when it stays away (busy
// with a frame) for longer than the receive buffer holds, the stream's thread reads meanwhile:
// the frames that came are whole.
TEST(ReceivePath, FramesThatComeWhileTheCallerIsAwayArriveWhole) {
    if (!private_network())
        GTEST_SKIP() << platform::gige::testing::private_network_problem();
    constexpr std::uint16_t kFrames = 24;
    on_both_paths([] {
        LoopbackStream own(50630, kFrames, 1 << 20);
        std::vector<Seen> frames;
        {
            PacedSender sender(50630, kFrames);
            ASSERT_TRUE(sender.ready());
            // Long enough for the stream to know the rate.
            for (int i = 0; i < 8; ++i)
                frames.push_back(take(own.pipeline));
            // 15 frames come meanwhile, about four times what the receive buffer holds.
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
        }
        while (frames.size() < kFrames)
            frames.push_back(take(own.pipeline));
        for (std::uint16_t i = 0; i < kFrames; ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(frames[i].block_id, i + 1u);
            EXPECT_TRUE(frames[i].ok);
            EXPECT_EQ(frames[i].missing, 0u);
            EXPECT_TRUE(frames[i].pixels == PacedSender::pixels(i + 1));
        }
    });
}

// Two threads retrieving from one stream at once: each frame reaches one of them, none is lost.
TEST(ReceivePath, CallersOnTwoThreadsShareTheFrames) {
    if (!private_network())
        GTEST_SKIP() << platform::gige::testing::private_network_problem();
    constexpr std::uint16_t kBlocks = 40;
    on_both_paths([] {
        // However slow the callers, no block waits for a buffer.
        LoopbackStream own(50640, kBlocks, 16);
        std::mutex mutex;
        std::vector<std::uint64_t> ids;
        auto retrieve = [&] {
            for (;;) {
                {
                    std::lock_guard lock(mutex);
                    if (ids.size() >= kBlocks)
                        return;
                }
                PvBuffer* b = nullptr;
                PvResult op;
                if (!own.pipeline.RetrieveNextBuffer(&b, 5000, &op).IsOK())
                    return;
                {
                    std::lock_guard lock(mutex);
                    if (op.IsOK())
                        ids.push_back(b->GetBlockID());
                }
                own.pipeline.ReleaseBuffer(b);
            }
        };
        std::thread first(retrieve), second(retrieve);
        vazi::simulated::GvspSender device(50640);
        EXPECT_TRUE(device.ready());
        for (std::uint16_t block = 1; block <= kBlocks; ++block) {
            device.send_block(block, 4, 4, PvPixelMono8, std::vector<std::uint8_t>(16, 1), 4);
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        // The last frame taken, the caller still waiting is let go.
        for (int i = 0; i < 500; ++i) {
            std::lock_guard lock(mutex);
            if (ids.size() >= kBlocks)
                break;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        own.pipeline.Stop();
        first.join();
        second.join();
        std::sort(ids.begin(), ids.end());
        std::vector<std::uint64_t> expected(kBlocks);
        for (std::uint16_t i = 0; i < kBlocks; ++i)
            expected[i] = i + 1u;
        EXPECT_EQ(ids, expected);
    });
}

// A caller waiting for a frame that does not come is let go by an abort from another thread long
// before its time-out, and the stream streams on once its buffers are queued again.
TEST(ReceivePath, AnAbortLetsAWaitingCallerGo) {
    if (!private_network())
        GTEST_SKIP() << platform::gige::testing::private_network_problem();
    on_both_paths([] {
        LoopbackStream own(50650, 2, 16);
        PvResult waited;
        auto took = std::chrono::steady_clock::duration{};
        std::thread caller([&] {
            const auto start = std::chrono::steady_clock::now();
            PvBuffer* b = nullptr;
            waited = own.pipeline.RetrieveNextBuffer(&b, 60000);
            took = std::chrono::steady_clock::now() - start;
        });
        std::this_thread::sleep_for(std::chrono::milliseconds(100)); // the caller waits meanwhile
        EXPECT_TRUE(own.pipeline.Stop().IsOK());
        caller.join();
        EXPECT_FALSE(waited.IsOK());
        EXPECT_LT(took, std::chrono::seconds(30));
        ASSERT_TRUE(own.pipeline.Start().IsOK());
        vazi::simulated::GvspSender device(50650);
        ASSERT_TRUE(device.ready());
        device.send_block(1, 4, 4, PvPixelMono8, std::vector<std::uint8_t>(16, 3), 4);
        const Seen seen = take(own.pipeline);
        EXPECT_TRUE(seen.ok);
        EXPECT_EQ(seen.pixels, std::vector<std::uint8_t>(16, 3));
    });
}

class CoreStream : public FakeCameraTest {
protected:
    void SetUp() override {
        FakeCameraTest::SetUp();
        if (IsSkipped())
            return;
        // Every frame's pixels tell its number.
        camera_->set_fill([](sim::FakeFrame& f) {
            for (std::size_t i = 0; i < f.size; ++i)
                f.data[i] = static_cast<std::uint8_t>(f.frame_id * 3 + i);
        });
        device_ = connect();
        ASSERT_TRUE(device_);
        ASSERT_TRUE(
            device_->GetParameters()->SetIntegerValue("AcquisitionFramePeriod", 50000).IsOK());
    }

    // The first frames of a stream opened over the device, and the path it named.
    std::vector<Seen> frames(std::string& path) {
        PvResult r;
        std::unique_ptr<PvStream, void (*)(PvStream*)> stream(
            PvStream::CreateAndOpen(PvString("127.0.0.1"), &r), PvStream::Free);
        EXPECT_TRUE(stream) << r.GetDescription().GetAscii();
        if (!stream)
            return {};
        path = static_cast<PvStreamGEV*>(stream.get())->GetReceivePath().str();
        PvPipeline pipeline(stream.get());
        pipeline.SetBufferCount(4);
        pipeline.SetBufferSize(64 * 48);
        EXPECT_TRUE(pipeline.Start().IsOK());
        EXPECT_TRUE(device_->GetParameters()->ExecuteCommand("AcquisitionStart").IsOK());
        std::vector<Seen> seen;
        for (int i = 0; i < 3; ++i)
            seen.push_back(take(pipeline));
        device_->GetParameters()->ExecuteCommand("AcquisitionStop");
        pipeline.Stop();
        return seen;
    }

    DevicePtr device_;
};

// Frames compared by their content: the block IDs run on across the two streams.
void expect_numbered(const std::vector<Seen>& frames) {
    ASSERT_EQ(frames.size(), 3u);
    for (const auto& f : frames) {
        SCOPED_TRACE(f.block_id);
        EXPECT_TRUE(f.ok);
        EXPECT_EQ(f.missing, 0u);
        ASSERT_EQ(f.pixels.size(), 64u * 48u);
        EXPECT_EQ(f.pixels[1000], static_cast<std::uint8_t>(f.block_id * 3 + 1000));
    }
}

TEST_F(CoreStream, TakesThePacketSocketWhereAllowedAndTheSocketOtherwise) {
    if (!PvNetworkAdapter("lo", "127.0.0.1", "255.0.0.0", "").IsDoziveDriverInstalled())
        GTEST_SKIP() << "this process may not open packet sockets";
    std::string fast_path, fallback_path;
    const auto fast = frames(fast_path);
    const auto fallback = without_packet_sockets([&] { return frames(fallback_path); });
    EXPECT_EQ(fast_path, "packet ring");
    EXPECT_EQ(fallback_path, "socket");
    expect_numbered(fast);
    expect_numbered(fallback);
}

// The times this thread has given up the processor to wait.
long waits_of_this_thread() {
    std::ifstream status("/proc/thread-self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("voluntary_ctxt_switches:", 0) == 0)
            return std::stol(line.substr(line.find(':') + 1));
    return -1;
}

// A caller waiting for a frame that does not come sleeps until its time-out, on both kinds of
// stream: it does not wake every few milliseconds to look again.
TEST_F(CoreStream, ACallerWaitingForAFrameSleepsUntilItsTimeOut) {
    PvResult r;
    std::unique_ptr<PvStream, void (*)(PvStream*)> core(
        PvStream::CreateAndOpen(PvString("127.0.0.1"), &r), PvStream::Free);
    ASSERT_TRUE(core) << r.GetDescription().GetAscii();
    PvStreamGEV own;
    ASSERT_TRUE(own.Open("127.0.0.1", 50660, 0, "127.0.0.1").IsOK());
    for (PvStream* stream : {core.get(), static_cast<PvStream*>(&own)}) {
        SCOPED_TRACE(stream == core.get() ? "core stream" : "own receiver");
        PvPipeline pipeline(stream);
        pipeline.SetBufferCount(2);
        pipeline.SetBufferSize(64 * 48);
        ASSERT_TRUE(pipeline.Start().IsOK());
        PvBuffer* b = nullptr;
        const long before = waits_of_this_thread();
        EXPECT_EQ(pipeline.RetrieveNextBuffer(&b, 300).GetCode(), PvResult::Code::TIMEOUT);
        const long waits = waits_of_this_thread() - before;
        EXPECT_GE(waits, 1);
        EXPECT_LE(waits, 4) << "a wake-up every " << 300 / std::max(waits, 1L) << " ms";
    }
}

// As a process started without CAP_NET_RAW: both kinds of stream fall back, stream, and say so.
TEST_F(CoreStream, WithoutTheRightToPacketSocketsStreamsThroughSocketsAndSaysSo) {
    platform::testing::WithoutRawSockets without;
    if (!without.ok())
        GTEST_SKIP() << "the capabilities of the thread cannot be changed";
    const PvNetworkAdapter adapter("lo", "127.0.0.1", "255.0.0.0", "");
    EXPECT_FALSE(adapter.IsDoziveDriverInstalled());
    Lines log;
    ASSERT_TRUE(PvLogger::RegisterSink(&log).IsOK());
    std::string path;
    const auto core = frames(path);
    EXPECT_EQ(path, "socket");
    expect_numbered(core);
    const auto own = own_receiver_frames(50602, "socket");
    PvLogger::UnregisterSink(&log);
    ASSERT_EQ(own.size(), 4u);
    EXPECT_EQ(own[1].missing, 1u);
    const std::string line = "PvStream: the stream of 127.0.0.1 receives through sockets: this "
                             "process may not open packet sockets";
    EXPECT_EQ(std::count(log.lines.begin(), log.lines.end(), line), 2)
        << ::testing::PrintToString(log.lines);
}

} // namespace
