// Buffers, acquisition and picture queries on frames the simulated board streams.
#include "fixture.h"

#include "usb2board/frames.h"

#include <cstring>

namespace usb2grabber::testing {
namespace {

// Streams numbered frames from a simulated board and checks what the library reports about its
// buffers and pictures. A test gets its grabber and memory from small_buffers, start sets the
// stream and the acquisition going, and stop ends both in the opposite order. All of them share
// mem_, so a test that skips start has to fill it before it calls stop. Mode 2 holds buffers until
// they are released and is queried by buffer number, while mode 1 is queried by picture number.
class Frames : public GrabberTest {
protected:
    // A small picture keeps the simulated stream quick: 64 × 48 × 3 bytes.
    static constexpr int32_t kWidth = 64, kHeight = 48, kFrame = 3 * kWidth * kHeight;

    // Creates the grabber itself, so tests that use it do not call create. The picture size has to
    // be set before the allocation, because AllocMemEx measures the buffers against the current
    // frame size: 3 × 64 × 48 is 9216 bytes here, against 921600 by default. EXPECT is used
    // because ASSERT cannot return from a function with a result.
    void* small_buffers(int32_t count) {
        create();
        set(100, kWidth);
        set(200, kHeight);
        void* mem = lib_.AllocMemEx(fg_, kFrame * count, count);
        EXPECT_NE(mem, nullptr);
        return mem;
    }
    // The board streams before the acquisition begins, so the first picture delivered may already
    // have a number above 1. Tests therefore compare pictures with each other and not with fixed
    // numbers.
    void start(int32_t count, int32_t mode) {
        mem_ = small_buffers(count);
        board().start_frames(kFrame, 1024);
        EXPECT_EQ(lib_.AcquireEx(fg_, 0, -1, mode, mem_), 0);
    }
    void stop() {
        EXPECT_EQ(lib_.stopAcquireEx(fg_, 0, mem_, 0), 0);
        board().stop_frames();
    }
    // Whether the buffer holds the board's frame of this picture (frames count from 0).
    bool holds_picture(void* buffer, int32_t picture) {
        // A null buffer counts as a mismatch. Picture 1 is the board's frame 0, hence the
        // subtraction.
        return buffer && usb2board::check_frame(static_cast<const uint8_t*>(buffer), kFrame,
                                                static_cast<uint32_t>(picture - 1));
    }

    void* mem_ = nullptr;
};

TEST_F(Frames, AllocationNeedsTheFrameSizePerBuffer) {
    create();
    const int32_t before = lib_.getLastErrorNumber();
    // 640 × 480 × 3 is 921600, so this buffer is one pixel short.
    EXPECT_EQ(lib_.AllocMemEx(fg_, 921600 - 3, 1), nullptr);
    EXPECT_EQ(lib_.getLastErrorNumber(), before) << "a short buffer sets no last error";
    EXPECT_NE(lib_.AllocMemEx(fg_, 921600, 1), nullptr);
    // A null handle frees the memory allocated last; the second call finds nothing left and fails.
    EXPECT_EQ(lib_.FreeMemEx(fg_, nullptr), 0);
    EXPECT_EQ(lib_.FreeMemEx(fg_, nullptr), -2001);
    EXPECT_EQ(lib_.AllocMemEx(fg_, 921600, 0), nullptr);
    EXPECT_EQ(lib_.AllocMemEx(fg_, 921600, 1025), nullptr);
    EXPECT_EQ(lib_.getLastErrorNumber(), -500);
}

TEST_F(Frames, ClientBuffersAreRegisteredInOrderAndOnlyWhenLocked) {
    create();
    set(100, int32_t{8});
    set(200, int32_t{8});
    std::vector<uint8_t> own(4096);
    // A refused lock must not use up an index, or the next call with index 0 would fail.
    EXPECT_EQ(lib_.AddMem(fg_, nullptr, 4096, 0, nullptr), -500) << "the driver refuses the lock";
    EXPECT_EQ(lib_.AddMem(fg_, own.data(), 4096, 0, nullptr), 0) << "index 0 is still free";
    // The next free index is 1, so 3 would leave a gap.
    EXPECT_EQ(lib_.AddMem(fg_, own.data(), 4096, 3, nullptr), -2070);
    EXPECT_EQ(lib_.DelMem(fg_, nullptr, 0), 0);
    EXPECT_EQ(lib_.DelMem(fg_, nullptr, 0), -2070) << "already freed";
    EXPECT_EQ(lib_.DelMem(fg_, nullptr, 1), -2070);

    // 8 × 8 × 3 is 192 bytes, which makes 1024 buffers of exactly one frame. Index 1024 is then
    // the next in order, and only the full tables can refuse it.
    ASSERT_NE(lib_.AllocMemEx(fg_, 192 * 1024, 1024), nullptr);
    EXPECT_EQ(lib_.AddMem(fg_, own.data(), 4096, 1024, nullptr), -2070) << "the tables are full";
    EXPECT_EQ(lib_.DelMem(fg_, nullptr, 5), -2070) << "driver buffers are not the client's";
}

TEST_F(Frames, HoldModeKeepsBuffersUntilReleased) {
    start(4, 2);
    int32_t previous = 0;
    std::vector<int32_t> held; // buffer numbers: which slots the driver fills varies with timing
    for (int32_t n = 1; n <= 3; ++n) {
        const int32_t buffer = lib_.getImageEx(fg_, 240, 0, 0, 10, mem_);
        // Must stop the test here, since held[1] is read after the loop.
        ASSERT_GT(buffer, 0) << n;
        // Pictures carry the driver's numbers: frames before the first slot was free count too.
        const int32_t picture = lib_.getStatusEx(fg_, 10, 0, 0, mem_);
        EXPECT_GT(picture, previous);
        previous = picture;
        EXPECT_EQ(lib_.getStatusEx(fg_, 50, 0, 0, mem_), buffer);
        EXPECT_TRUE(holds_picture(lib_.getImagePtrEx(fg_, buffer, 0, mem_), picture)) << n;
        held.push_back(buffer);
    }
    EXPECT_EQ(lib_.getStatusEx(fg_, 40, 0, 0, mem_), 3);
    // This query counts buffers from 0, while getImagePtrEx, parameter 5210 and the release below
    // take the number from 1 that getImageEx returned.
    EXPECT_EQ(lib_.getStatusEx(fg_, 90, held[1] - 1, 0, mem_), 1);
    EXPECT_EQ(lib_.getStatusEx(fg_, 90, -1, 0, mem_), 0);
    EXPECT_EQ(lib_.getStatusEx(fg_, 100, 0, 0, mem_), 1);
    EXPECT_EQ(lib_.getStatusEx(fg_, 55, 0, 0, mem_), -2070);
    EXPECT_EQ(lib_.getImageEx(fg_, 230, 0, 0, 0, mem_), -2070) << "picture numbers: release mode";
    EXPECT_EQ(get<int32_t>(5210, held[1]), kFrame);
    EXPECT_EQ(get<int32_t>(5210, -2), 0);

    // Releasing one of the three held buffers brings the count to 2. Number 0 is accepted further
    // down but releases nothing, and 544 lets go of the remaining two.
    EXPECT_EQ(lib_.setStatusEx(fg_, 512, held[1], 0, mem_), 0);
    EXPECT_EQ(lib_.getStatusEx(fg_, 40, 0, 0, mem_), 2);
    EXPECT_EQ(lib_.getStatusEx(fg_, 90, held[1] - 1, 0, mem_), 0);
    EXPECT_EQ(lib_.setStatusEx(fg_, 512, 0, 0, mem_), 0);
    EXPECT_EQ(lib_.getStatusEx(fg_, 40, 0, 0, mem_), 2);
    EXPECT_EQ(lib_.setStatusEx(fg_, 512, -1, 0, mem_), -2070);
    EXPECT_EQ(lib_.setStatusEx(fg_, 7, 0, 0, mem_), -2070);
    EXPECT_EQ(lib_.setStatusEx(fg_, 544, 0, 0, mem_), 0);
    EXPECT_EQ(lib_.getStatusEx(fg_, 40, 0, 0, mem_), 0);
    EXPECT_EQ(lib_.getImagePtrEx(fg_, -1, 0, mem_), nullptr);
    EXPECT_EQ(lib_.getImagePtrEx(fg_, 5, 0, mem_), nullptr);
    stop();
    EXPECT_EQ(lib_.getStatusEx(fg_, 100, 0, 0, mem_), 0);
}

TEST_F(Frames, ReleaseModeAnswersPictureNumbers) {
    start(4, 1);
    EXPECT_EQ(lib_.getImageEx(fg_, 200, 0, 0, 10, mem_), -2070);
    EXPECT_EQ(lib_.getImageEx(fg_, 230, 0, 0, 10, mem_), -2070) << "picture 0 with a time-out";
    // The board keeps streaming during the wait, so a later picture than the third may be
    // returned.
    EXPECT_GE(lib_.getImageEx(fg_, 230, 3, 0, 10, mem_), 3);
    const int32_t last = lib_.getImageEx(fg_, 230, 0, 0, 0, mem_);
    EXPECT_GE(last, 3) << "the drain returns at once";
    EXPECT_EQ(lib_.getLastPicNumberEx(fg_, 0), last);
    // Released: the driver may already be writing a newer frame into it, from its first byte on.
    const auto* released = static_cast<const uint8_t*>(lib_.getImagePtrEx(fg_, last, 0, mem_));
    ASSERT_NE(released, nullptr);
    uint32_t number = 0;
    std::memcpy(&number, released, sizeof number);
    // The frame's number is in its first four bytes and lags the picture number by one. For
    // picture 5 it reads 4, or more if the slot has been refilled, so holds_picture would be too
    // strict.
    EXPECT_GE(number + 1, static_cast<uint32_t>(last));
    EXPECT_EQ(get<int32_t>(22000, last), last);
    EXPECT_EQ(get<int32_t>(22000, last + 100), 0);
    EXPECT_GT(lib_.getLastPicNumberBlockingEx(fg_, last + 1, 0, 10), last);
    stop();
}

TEST_F(Frames, TimeOutOnTheVirtualClock) {
    mem_ = small_buffers(2);
    ASSERT_EQ(lib_.AcquireEx(fg_, 0, -1, 1, mem_), 0); // the board sends nothing
    const uint64_t t0 = platform::clock::now_ms();
    EXPECT_EQ(lib_.getImageEx(fg_, 230, 5, 0, 2, mem_), -2120);
    // The time-out argument counts seconds: 2 must move the clock by at least 2000 ms.
    EXPECT_GE(platform::clock::now_ms() - t0, 2000u);
    EXPECT_EQ(lib_.getLastErrorNumber(), -2120);
    EXPECT_STREQ(lib_.getLastErrorDescription(), "Timeout");
    EXPECT_EQ(lib_.getLastPicNumberBlockingEx(fg_, 1, 0, 1), -2120);
    stop();
}

TEST_F(Frames, OneFrameAcquisitionsContinueThePictureNumbers) {
    // Enough slots that the streaming board does not take back the frame being read: a one-frame
    // acquisition waits twice at most, and a slowed reader could otherwise lose both frames.
    mem_ = small_buffers(16);
    board().start_frames(kFrame, 1024);
    EXPECT_EQ(lib_.AcquireEx(fg_, 0, 1, 1, mem_), 0);
    EXPECT_EQ(lib_.getStatusEx(fg_, 10, 0, 0, mem_), 1);
    EXPECT_EQ(lib_.AcquireEx(fg_, 0, 1, 1, mem_), 0);
    // Once a one-frame acquisition has finished, the selector no longer matters: even 200 and the
    // unknown 999 give picture 2.
    for (int32_t select : {200, 210, 230, 240, 999})
        EXPECT_EQ(lib_.getImageEx(fg_, select, 0, 0, 5, mem_), 2) << select;
    EXPECT_EQ(lib_.getStatusEx(fg_, 100, 0, 0, mem_), 0) << "no continuous acquisition";
    stop();
}

TEST_F(Frames, AcquisitionStartSetsUpTheBoardByBitDepth) {
    struct Case {
        int32_t bits, format;
        uint32_t shift, out16, words;
    };
    const Case cases[] = {{8, 2, 8, 0, 31},   {12, 1, 4, 1, 63},  {108, 2, 8, 1, 31},
                          {110, 2, 6, 1, 63}, {112, 2, 4, 0, 63}, {500, 1, 0, 0, 31}};
    mem_ = small_buffers(2);
    for (const Case& c : cases) {
        set(11011, c.bits);
        set(700, c.format);
        control().clear_register_log();
        ASSERT_EQ(lib_.AcquireEx(fg_, 0, -1, 1, mem_), 0);
        EXPECT_EQ(control().reg(2), c.shift) << c.bits;
        EXPECT_EQ(control().reg(3), c.out16) << c.bits;
        // The shift binds tighter than the bitwise or, so register 25 supplies the high byte. The
        // value is one below the word count: 64 pixels at two bytes are 64 words, stored as 63,
        // and at one byte 32 words, stored as 31.
        EXPECT_EQ(control().reg(24) | control().reg(25) << 8, c.words) << c.bits;
        EXPECT_EQ(control().reg(26), kHeight - 1);
        EXPECT_EQ(control().reg(19), 1) << "acquisition enabled";
        EXPECT_EQ(lib_.stopAcquireEx(fg_, 0, mem_, 0), 0);
        EXPECT_EQ(control().reg(19), 0);
    }
}

} // namespace
} // namespace usb2grabber::testing
