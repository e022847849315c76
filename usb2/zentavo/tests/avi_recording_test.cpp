// The AVI recording's rules on a scripted port: the library's newest picture number at each
// poll, pictures that tell their number, and the virtual clock between polls.
#include "avi_recording.h"
#include "binding.h"

#include "platform/clock.h"

#include <gtest/gtest.h>

#include <deque>
#include <vector>

namespace {

// Picture n is the address base + n of one buffer: the frame prepared from it names n, and its
// bytes (the grey value of `grey`) are what a threshold compares.
class ScriptedPort : public AviRecording::Port {
public:
    ScriptedPort(std::deque<int32_t> polls, size_t pictureBytes)
        : polls_(std::move(polls)), pixels_(pictureBytes + 4096, 0) {}

    // Pictures from `from` on show `grey` (the buffer is shared: later calls win from there).
    void grey(int32_t from, uint8_t value) { greys_.push_back({from, value}); }

    int32_t lastPictureNumber() override {
        if (polls_.empty()) {
            stop_ = true;
            return last_;
        }
        last_ = polls_.front();
        polls_.pop_front();
        return last_;
    }
    const uint8_t* picture(int32_t number) override {
        if (number <= 0 || number >= 4096)
            return nullptr;
        uint8_t value = 0;
        for (const auto& [from, v] : greys_)
            if (number >= from)
                value = v;
        // The region the tests compare lies in the picture's first row.
        std::fill(pixels_.begin() + number, pixels_.begin() + number + 64, value);
        return pixels_.data() + number;
    }
    void prepareFrame(const uint8_t* picture, uint8_t* frame, const QTime&) override {
        prepared_ = int32_t(picture - pixels_.data());
        frame[0] = 0;
    }
    bool writeFrame(int32_t index, const uint8_t*) override {
        EXPECT_EQ(index, int32_t(written.size()));
        written.push_back(prepared_);
        return !fail_writes;
    }
    void frameWritten() override {}
    void overflowed() override { ++overflows; }
    void showNewest(const uint8_t*, uint32_t, const QTime&) override {}
    void polled(uint32_t) override {}
    void sizeLimitReached() override { limitReached = true; }
    bool stopRequested() override { return stop_; }
    void processEvents(bool briefly) override {
        if (briefly)
            platform::clock::sleep_ms(40); // the next poll comes 40 ms later
    }
    QTime timeOfDay() override { return QTime(12, 0); }

    std::vector<int32_t> written; // the picture of each frame written, in order
    int overflows = 0;
    bool limitReached = false;
    bool fail_writes = false;

private:
    std::deque<int32_t> polls_;
    std::vector<uint8_t> pixels_;
    std::vector<std::pair<int32_t, uint8_t>> greys_;
    int32_t last_ = 0, prepared_ = 0;
    bool stop_ = false;
};

AviRecording::Settings settings(int framebuffers, double threshold = -1.0) {
    return {64, 1, framebuffers, threshold, QRect(0, 0, 64, 1)};
}

class AviRecordingTest : public ::testing::Test {
protected:
    platform::clock::VirtualClockScope clock_;
};

TEST_F(AviRecordingTest, WritesEveryPictureInOrderWhileTheRingKeepsThem) {
    struct Case {
        const char* what;
        std::deque<int32_t> polls;
        std::vector<int32_t> written;
    };
    const Case cases[] = {
        {"one new picture a poll", {1, 2, 3, 4}, {1, 2, 3}},
        {"several a poll", {1, 4, 6}, {1, 2, 3, 4, 5}},
        {"the same picture again", {1, 1, 2, 2, 3}, {1, 2}},
        {"nothing yet at first", {0, 0, 2, 3}, {1, 2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScriptedPort port(c.polls, 64);
        const auto o = AviRecording(settings(8)).run(port);
        EXPECT_EQ(port.written, c.written);
        EXPECT_EQ(o.written, int32_t(c.written.size()));
        EXPECT_EQ(o.overflows, 0);
        EXPECT_FALSE(o.timedOut);
    }
}

// A backlog of the ring's length or more has been overwritten: the recording goes on from the
// newest picture, counts one overflow, and writes none of the lost ones.
TEST_F(AviRecordingTest, AnOverrunRingIsSkippedToTheNewestAndCounted) {
    ScriptedPort port({1, 2, 9, 10}, 64);
    const auto o = AviRecording(settings(4)).run(port);
    EXPECT_EQ(o.overflows, 1);
    EXPECT_EQ(port.overflows, 1);
    ASSERT_FALSE(port.written.empty());
    EXPECT_EQ(port.written.front(), 1);
    for (int32_t lost = 3; lost <= 8; ++lost)
        EXPECT_EQ(std::count(port.written.begin(), port.written.end(), lost), 0) << lost;
    EXPECT_EQ(port.written.back(), 9);
}

// With a start threshold the file begins with the picture before the first one that differs by
// the threshold in the region; until then nothing is written, and a threshold never reached
// keeps no file.
TEST_F(AviRecordingTest, AThresholdStartsTheFileAtTheChange) {
    struct Case {
        const char* what;
        double threshold;
        std::vector<int32_t> written;
        bool missed;
    };
    const Case cases[] = {
        {"reached", 30.0, {3, 4, 5}, false},
        {"exactly reached", 70.0, {3, 4, 5}, false},
        {"never reached", 70.5, {}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScriptedPort port({1, 2, 3, 4, 5, 6}, 64);
        port.grey(1, 10);
        port.grey(4, 80);
        const auto o = AviRecording(settings(8, c.threshold)).run(port);
        EXPECT_EQ(port.written, c.written);
        EXPECT_DOUBLE_EQ(o.largest, 70.0);
        EXPECT_EQ(AviRecording::thresholdMissed(c.threshold, o), c.missed);
        if (!c.missed)
            EXPECT_EQ(o.startPicture, 3u);
    }
    // Without a threshold nothing is missed, whatever the pictures did.
    ScriptedPort port({1, 2}, 64);
    EXPECT_FALSE(AviRecording::thresholdMissed(-1.0, AviRecording(settings(8)).run(port)));
}

// The size limit of 2048 x 1024 pictures is 999: the file ends at the first poll that reaches
// it, counted from its first picture.
TEST_F(AviRecordingTest, TheSizeLimitEndsTheFile) {
    ASSERT_EQ(AviRecording::sizeLimit(2048, 1024), 999);
    ASSERT_EQ(AviRecording::sizeLimit(640, 480), 6825);
    ScriptedPort port({1, 500, 998, 999, 1000, 1001}, 2048 * 1024);
    const auto o = AviRecording({2048, 1024, 1000, -1.0, {}}).run(port);
    EXPECT_TRUE(port.limitReached);
    EXPECT_EQ(o.written, 998);
    EXPECT_EQ(port.written.back(), 998) << "the poll of picture 999 ends the file";

    ScriptedPort below({1, 500, 998}, 2048 * 1024);
    AviRecording({2048, 1024, 1000, -1.0, {}}).run(below);
    EXPECT_FALSE(below.limitReached);
}

TEST_F(AviRecordingTest, ATimeOutOrAFailedWriteEndsTheRecording) {
    ScriptedPort timeout({1, 2, kFgTimeout, 3, 4}, 64);
    const auto t = AviRecording(settings(8)).run(timeout);
    EXPECT_TRUE(t.timedOut);
    EXPECT_EQ(timeout.written, std::vector<int32_t>({1}));

    ScriptedPort full({1, 3, 4, 5}, 64);
    full.fail_writes = true;
    const auto f = AviRecording(settings(8)).run(full);
    EXPECT_TRUE(f.writeFailed);
    EXPECT_FALSE(f.timedOut);
    EXPECT_EQ(full.written, std::vector<int32_t>({1, 2})) << "the pass ends, then the recording";
}

// The rate is the last picture's number over the time it arrived at; a recording that saw no
// picture arrive measures nothing.
TEST_F(AviRecordingTest, MeasuresThePictureRate) {
    ScriptedPort port({1, 2, 3, 4, 5}, 64);
    const auto o = AviRecording(settings(8)).run(port);
    EXPECT_EQ(o.lastArrival, 5u);
    EXPECT_EQ(o.lastArrivalMs, 160u);
    ASSERT_TRUE(AviRecording::measuredRate(o));
    EXPECT_DOUBLE_EQ(*AviRecording::measuredRate(o), 5 * 1000.0 / 160);

    ScriptedPort none({0, 0}, 64);
    EXPECT_FALSE(AviRecording::measuredRate(AviRecording(settings(8)).run(none)));
}

} // namespace
