// The display thread on a stream fed with hand-made packets over loopback: hook order, what is
// shown (target rate, partial images, deinterlacing), the latest buffer's copy with a pipeline of
// one buffer, and the saved options.
// Time is virtual with a long grace, so only the test moves it.
#include "image_fixture.h"
#include "platform/clock.h"
#include "vazi/display_thread.h"
#include "vazi/simulated_device.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <set>
#include <string>
#include <thread>

using namespace vazi_test;

namespace {

using Bytes = std::vector<std::uint8_t>;

// The process's threads by id, and how often one went to sleep (its voluntary context switches),
// read from /proc: a thread that waits without a time-out does not add to it.
std::set<int> threads() {
    std::set<int> ids;
    for (const auto& e : std::filesystem::directory_iterator("/proc/self/task"))
        ids.insert(std::stoi(e.path().filename().string()));
    return ids;
}
long sleeps(int tid) {
    std::ifstream in("/proc/self/task/" + std::to_string(tid) + "/status");
    for (std::string line; std::getline(in, line);)
        if (line.rfind("voluntary_ctxt_switches:", 0) == 0)
            return std::stol(line.substr(line.find(':') + 1));
    return -1;
}
// Waits (real time, bounded) until the thread sleeps, as it does in any wait.
bool asleep(int tid) {
    for (int i = 0; i < 10000; ++i) {
        std::ifstream in("/proc/self/task/" + std::to_string(tid) + "/stat");
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        const auto close = text.rfind(')');
        if (close != std::string::npos && close + 2 < text.size() && text[close + 2] == 'S')
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
}

// Mono8 frames of one payload packet from 127.0.0.1: pixel i holds value + i.
class Sender {
public:
    explicit Sender(std::uint16_t port) : gvsp_(port) {}
    void frame(std::uint16_t block, std::uint32_t w, std::uint32_t h, std::uint8_t value,
               bool with_payload = true) {
        Bytes data;
        for (std::uint32_t i = 0; i < w * h; ++i)
            data.push_back(static_cast<std::uint8_t>(value + i));
        gvsp_.send_block(block, w, h, PvPixelMono8, data, 1400,
                         with_payload ? std::vector<std::uint32_t>{}
                                      : std::vector<std::uint32_t>{1});
    }

private:
    vazi::simulated::GvspSender gvsp_;
};

class Recorder : public PvDisplayThread {
public:
    std::vector<std::string> events;
    std::vector<Bytes> shown;

    // Waits (real time) until `n` buffers were finished.
    bool wait_finished(std::size_t n) {
        std::unique_lock lock(mutex_);
        return cv_.wait_for(lock, std::chrono::seconds(10), [&] { return finished_ >= n; });
    }

protected:
    void PrepareBuffer(PvBuffer* b) override { add("P" + std::to_string(b->GetBlockID())); }
    void ShowBuffer(PvBuffer* b) override {
        std::lock_guard lock(mutex_);
        events.push_back("S");
        shown.push_back(bytes_of(*b));
    }
    void FinishBuffer(PvBuffer* b) override {
        add("F" + std::to_string(b->GetBlockID()));
        std::lock_guard lock(mutex_);
        ++finished_;
        cv_.notify_all();
    }
    void LogText(const PvString& t) override { add("L:" + t.str()); }
    void SetOverlayText(const PvString& t) override { add("O:" + t.str()); }

private:
    void add(const std::string& e) {
        std::lock_guard lock(mutex_);
        events.push_back(e);
    }
    std::mutex mutex_;
    std::condition_variable cv_;
    std::size_t finished_ = 0;
};

class DisplayThread : public ::testing::Test {
protected:
    explicit DisplayThread(std::chrono::milliseconds grace = std::chrono::seconds(30))
        : clock_(1000, grace) {}
    void SetUp() override {
        ASSERT_TRUE(stream_.Open("127.0.0.1", 0, 0, "127.0.0.1").IsOK());
        sender_ = std::make_unique<Sender>(stream_.GetLocalPort());
        pipeline_.SetBufferCount(4);
        pipeline_.SetBufferSize(64);
        ASSERT_TRUE(pipeline_.Start().IsOK());
    }
    void TearDown() override {
        thread_.Stop(false);
        pipeline_.Stop();
        thread_.WaitComplete();
        EXPECT_FALSE(thread_.IsRunning());
    }
    // Starts the display thread; its thread id.
    int start_thread() {
        const std::set<int> before = threads();
        EXPECT_TRUE(thread_.Start(&pipeline_).IsOK());
        for (int id : threads())
            if (before.count(id) == 0)
                return id;
        return 0;
    }
    // Sends frame `block` and waits until the thread finished it, then moves time on.
    void send(std::uint16_t block, std::uint8_t value, std::uint64_t then_ms, bool complete = true,
              std::uint32_t w = 4, std::uint32_t h = 1) {
        sender_->frame(block, w, h, value, complete);
        ASSERT_TRUE(thread_.wait_finished(++sent_));
        clock_.advance(then_ms);
    }

    platform::clock::VirtualClockScope clock_;
    PvStreamGEV stream_;
    PvPipeline pipeline_{&stream_};
    std::unique_ptr<Sender> sender_;
    Recorder thread_;
    std::size_t sent_ = 0;
};

TEST_F(DisplayThread, HooksRunInOrderAndPartialImagesAreShownOnlyWhenKept) {
    thread_.SetBufferLogErrorEnabled(true);
    ASSERT_TRUE(thread_.Start(&pipeline_).IsOK());
    EXPECT_TRUE(thread_.IsRunning());
    EXPECT_EQ(thread_.Start(&pipeline_).GetCode(), PvResult::Code::STATE_ERROR);
    send(1, 7, 100);
    send(2, 7, 100, false); // incomplete: logged, not shown
    thread_.SetKeepPartialImagesEnabled(true);
    send(3, 7, 100, false); // shown with an overlay text
    send(4, 7, 100);        // the overlay goes
    thread_.SetKeepPartialImagesEnabled(false);
    send(5, 7, 100, false); // not shown; by now buffer 4 is the latest
    const std::vector<std::string> expected = {
        "P1",
        "S",
        "F1",
        "P2",
        "L:Buffer 2: INCOMPLETE_BUFFER (1 packets of the block are missing)",
        "F2",
        "P3",
        "L:Buffer 3: INCOMPLETE_BUFFER (1 packets of the block are missing)",
        "O:Partial image: 1 packets missing",
        "S",
        "F3",
        "P4",
        "O:",
        "S",
        "F4",
        "P5",
        "L:Buffer 5: INCOMPLETE_BUFFER (1 packets of the block are missing)",
        "F5"};
    EXPECT_EQ(thread_.events, expected);
    PvBuffer* latest = nullptr;
    ASSERT_TRUE(thread_.RetrieveLatestBuffer(&latest).IsOK());
    EXPECT_EQ(latest->GetBlockID(), 4u);
    EXPECT_EQ(bytes_of(*latest), (Bytes{7, 8, 9, 10}));
    thread_.ReleaseLatestBuffer();
}

// A pipeline of one buffer goes on streaming: the thread keeps a copy of what it showed and
// gives every buffer back, also while the caller holds that copy, which stays as it was.
TEST_F(DisplayThread, OneBufferGoesOnStreamingAndTheLatestIsACopy) {
    ASSERT_TRUE(pipeline_.SetBufferCount(1).IsOK());
    ASSERT_TRUE(thread_.Start(&pipeline_).IsOK());
    // The buffer is back once the one shown is let go (real time, bounded).
    auto back = [&] {
        for (int i = 0; i < 10000 && pipeline_.GetOutstandingBufferCount() != 0; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return pipeline_.GetOutstandingBufferCount() == 0;
    };
    for (std::uint16_t b = 1; b <= 3; ++b) {
        send(b, static_cast<std::uint8_t>(10 * b), 100);
        ASSERT_TRUE(back()) << "block " << b;
    }
    PvBuffer* latest = nullptr;
    ASSERT_TRUE(thread_.RetrieveLatestBuffer(&latest).IsOK());
    EXPECT_EQ(latest->GetBlockID(), 3u);
    EXPECT_EQ(bytes_of(*latest), (Bytes{30, 31, 32, 33}));
    EXPECT_EQ(latest->GetImage()->GetWidth(), 4u);
    EXPECT_EQ(latest->GetImage()->GetPixelType(), PvPixelMono8);
    // Held by the caller: later blocks still stream and are shown, the copy stays block 3.
    for (std::uint16_t b = 4; b <= 5; ++b) {
        send(b, static_cast<std::uint8_t>(10 * b), 100);
        ASSERT_TRUE(back()) << "block " << b;
    }
    EXPECT_EQ(latest->GetBlockID(), 3u);
    EXPECT_EQ(bytes_of(*latest), (Bytes{30, 31, 32, 33}));
    thread_.ReleaseLatestBuffer();
    send(6, 60, 100);
    ASSERT_TRUE(back());
    ASSERT_TRUE(thread_.RetrieveLatestBuffer(&latest).IsOK());
    EXPECT_EQ(latest->GetBlockID(), 6u);
    EXPECT_EQ(bytes_of(*latest), (Bytes{60, 61, 62, 63}));
    thread_.ReleaseLatestBuffer();
    EXPECT_EQ(thread_.shown.size(), 6u);
}

TEST_F(DisplayThread, TargetRateDecidesWhatIsShown) {
    ASSERT_TRUE(thread_.SetTargetFPS(0).IsOK());
    ASSERT_TRUE(thread_.Start(&pipeline_).IsOK());
    for (std::uint16_t b = 1; b <= 3; ++b)
        send(b, 1, 100);
    EXPECT_TRUE(thread_.shown.empty()); // target 0 shows nothing
    PvBuffer* latest = nullptr;
    EXPECT_EQ(thread_.RetrieveLatestBuffer(&latest).GetCode(), PvResult::Code::NOT_FOUND);

    // 100 frames per second for two seconds at a target of 30: 30 a second.
    ASSERT_TRUE(thread_.SetTargetFPS(30).IsOK());
    for (std::uint16_t b = 4; b < 204; ++b)
        send(b, 1, 10);
    EXPECT_NEAR(static_cast<double>(thread_.shown.size()), 60.0, 1.0);
    EXPECT_NEAR(thread_.GetFPS(), 30.0, 1.5);
    // The images stop (a camera told to stop): the rate does not stay where it was.
    clock_.advance(900);
    EXPECT_NEAR(thread_.GetFPS(), 30.0, 1.5);
    clock_.advance(200);
    EXPECT_EQ(thread_.GetFPS(), 0.0);
    EXPECT_EQ(thread_.SetTargetFPS(5000).GetCode(), PvResult::Code::INVALID_PARAMETER);
}

TEST_F(DisplayThread, DeinterlacingWeavesTwoFields) {
    const struct {
        std::uint32_t mode;
        std::size_t shown; // of two fields 1 and 2 (plus two further fields 3 and 4)
        Bytes first;
    } cases[] = {
        {1, 2, {1, 2, 2, 3}},
        {2, 2, {2, 3, 1, 2}},
        {3, 4, {1, 2, 1, 2}},
    };
    ASSERT_TRUE(thread_.Start(&pipeline_).IsOK());
    std::uint16_t block = 1;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        ASSERT_TRUE(thread_.SetDeinterlacing(c.mode).IsOK());
        thread_.shown.clear();
        for (std::uint8_t field = 1; field <= 4; ++field)
            send(block++, field, 100, true, 2, 1);
        ASSERT_EQ(thread_.shown.size(), c.shown);
        EXPECT_EQ(thread_.shown[0], c.first);
    }
    EXPECT_EQ(thread_.SetDeinterlacing(5).GetCode(), PvResult::Code::INVALID_PARAMETER);
}

TEST_F(DisplayThread, TapGeometryReordersTheShownImage) {
    ASSERT_TRUE(thread_.SetTapGeometry(2).IsOK()); // Geometry_2X_1Y
    ASSERT_TRUE(thread_.Start(&pipeline_).IsOK());
    send(1, 5, 100);
    ASSERT_EQ(thread_.shown.size(), 1u);
    EXPECT_EQ(thread_.shown[0], (Bytes{5, 7, 6, 8}));
    EXPECT_EQ(thread_.SetTapGeometry(9).GetCode(), PvResult::Code::INVALID_PARAMETER);
}

// A timed wait that runs out moves virtual time on: waits for a stopped pipeline's start, for the
// next frame, and Stop ending either, cost none.
TEST_F(DisplayThread, WaitsForAStartAndAFrameAndStopsAtOnce) {
    pipeline_.Stop();
    const std::uint64_t t0 = clock_.now();
    for (const bool started : {false, true}) {
        SCOPED_TRACE(started ? "waiting for a frame" : "waiting for the start");
        const int tid = start_thread();
        ASSERT_NE(tid, 0);
        if (started) {
            ASSERT_TRUE(pipeline_.Start().IsOK());
            send(1, 3, 0);
            EXPECT_EQ(thread_.shown.size(), 1u);
        }
        ASSERT_TRUE(asleep(tid));
        EXPECT_TRUE(thread_.Stop(true).IsOK());
        EXPECT_FALSE(thread_.IsRunning());
        EXPECT_EQ(clock_.now(), t0);
    }
}

// A short grace: a timed wait runs out almost at once in real time.
class DisplayThreadIdle : public DisplayThread {
protected:
    DisplayThreadIdle() : DisplayThread(std::chrono::milliseconds(1)) {}
};

// Without frames the thread does not keep looking: with the pipeline stopped it sleeps until the
// start, and with it started it looks again only after long waits.
TEST_F(DisplayThreadIdle, DoesNotPollAStoppedOrIdlePipeline) {
    pipeline_.Stop();
    const int tid = start_thread();
    ASSERT_NE(tid, 0);
    ASSERT_TRUE(asleep(tid));
    const long before = sleeps(tid);
    const std::uint64_t t0 = clock_.now();
    // Fifty graces: a thread that looked again after each would have moved the clock on.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(clock_.now(), t0);
    EXPECT_LE(sleeps(tid) - before, 1);

    // Started without frames: twenty virtual seconds take few retrievals.
    ASSERT_TRUE(pipeline_.Start().IsOK());
    const long started = sleeps(tid);
    while (clock_.now() < t0 + 20000)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_LE(sleeps(tid) - started, 2 * 20);
    EXPECT_TRUE(thread_.Stop(true).IsOK());
}

TEST(DisplayOptions, SaveAndLoadThroughAPropertyList) {
    PvDisplayThread a;
    a.SetVSyncEnabled(true);
    a.SetDeinterlacing(4);
    a.SetTargetFPS(30);
    a.SetBufferLogAllEnabled(true);
    a.SetKeepPartialImagesEnabled(true);
    PvPropertyList list;
    ASSERT_TRUE(a.Save(list).IsOK());
    EXPECT_EQ(list.GetProperty("TargetFPS")->GetValue(), "30");
    PvDisplayThread b;
    ASSERT_TRUE(b.Load(list).IsOK());
    EXPECT_TRUE(b.GetVSyncEnabled());
    EXPECT_EQ(b.GetDeinterlacing(), 4u);
    EXPECT_EQ(b.GetTargetFPS(), 30u);
    EXPECT_TRUE(b.GetBufferLogAllEnabled());
    EXPECT_FALSE(b.GetBufferLogErrorEnabled());
    EXPECT_TRUE(b.GetKeepPartialImagesEnabled());

    PvPropertyList bad;
    bad.Add({"TargetFPS", "fast"});
    bad.Add({"Deinterlacing", "9"});
    bad.Add({"VSyncEnabled", "0"});
    EXPECT_EQ(b.Load(bad).GetCode(), PvResult::Code::INVALID_DATA);
    EXPECT_EQ(b.GetTargetFPS(), 30u);
    EXPECT_EQ(b.GetDeinterlacing(), 4u);
    EXPECT_FALSE(b.GetVSyncEnabled());
}

TEST(DisplayPacer, ThirtyOfAHundredFramesASecondAndNoBurstAfterAPause) {
    vazi::DisplayPacer pacer;
    int shown = 0;
    for (int t = 0; t < 1000; t += 10)
        shown += pacer.due(t, 30);
    EXPECT_EQ(shown, 30);
    shown = 0;
    for (int t = 5000; t < 5100; t += 10) // after a pause: still paced
        shown += pacer.due(t, 30);
    EXPECT_EQ(shown, 3);
    EXPECT_FALSE(pacer.due(6000, 0));
}

} // namespace
