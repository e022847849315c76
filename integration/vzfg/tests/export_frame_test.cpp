// The export frame over a scripted back end: result codes, null handles and the copy rule of
// vzFg_GetImage.
#include <gtest/gtest.h>

#include <deque>
#include <new>
#include <string>
#include <vector>

#include "export_frame.h"

namespace {

struct Fake {
    static inline std::string last_config;
    static inline bool fail_create = false;
    static inline int alive = 0;

    static std::unique_ptr<Fake> Create(std::string_view config) {
        last_config = std::string(config);
        if (fail_create)
            throw vzfg::Failure("initialization error");
        return std::make_unique<Fake>();
    }
    Fake() { ++alive; }
    ~Fake() { --alive; }

    void setSize(int32_t& width, int32_t& height) {
        if (width <= 0 || height <= 0)
            throw vzfg::Failure("image size error");
        width = (width + 3) / 4 * 4;
    }
    void startGrab() {
        if (refuse_start)
            throw std::bad_alloc();
    }
    void stopGrab() {
        if (refuse_stop)
            throw 42; // not even a standard exception
    }
    void wait(int32_t timeout_ms) {
        if (timeout_ms == 0)
            throw vzfg::TimeOut();
        if (timeout_ms == 1)
            throw vzfg::Failure("board gone");
    }
    vzfg::Image takeImage() {
        if (images.empty())
            return {};
        const vzfg::Image image = images.front();
        images.pop_front();
        return image;
    }

    bool refuse_start = false;
    bool refuse_stop = false;
    std::deque<vzfg::Image> images;
};

} // namespace

VZFG_EXPORTS(Fake)

namespace {

class ExportFrame : public testing::Test {
protected:
    void SetUp() override {
        Fake::fail_create = false;
        handle = vzFg_InitFG("/data/a.cam|1");
        ASSERT_NE(handle, nullptr);
        fake = static_cast<Fake*>(handle);
    }
    void TearDown() override {
        vzFg_ReleaseFG(handle);
        EXPECT_EQ(Fake::alive, 0);
    }
    vzFgHandle handle = nullptr;
    Fake* fake = nullptr;
};

} // namespace

TEST_F(ExportFrame, CreationAndRelease) {
    EXPECT_EQ(Fake::last_config, "/data/a.cam|1");
    EXPECT_EQ(Fake::alive, 1);
    vzFgHandle other = vzFg_InitFG(nullptr);
    EXPECT_EQ(Fake::last_config, "");
    vzFg_ReleaseFG(other);
    Fake::fail_create = true;
    EXPECT_EQ(vzFg_InitFG("x"), nullptr);
    vzFg_ReleaseFG(nullptr); // does nothing
    EXPECT_EQ(Fake::alive, 1);
}

TEST_F(ExportFrame, EveryCallWithANullHandleFails) {
    int32_t w = 64, h = 2, size = 5;
    EXPECT_EQ(vzFg_SetSize(nullptr, &w, &h), VZFG_FAILURE);
    EXPECT_EQ(vzFg_StartGrab(nullptr), VZFG_FAILURE);
    EXPECT_EQ(vzFg_StopGrab(nullptr), VZFG_FAILURE);
    EXPECT_EQ(vzFg_Wait(nullptr, 0), VZFG_FAILURE);
    EXPECT_EQ(vzFg_GetImage(nullptr, nullptr, &size), nullptr);
    EXPECT_EQ(size, 0);
}

TEST_F(ExportFrame, FailuresBecomeCodesAndOnlyAWaitTimesOut) {
    int32_t w = 1001, h = 7;
    EXPECT_EQ(vzFg_SetSize(handle, &w, &h), VZFG_OK);
    EXPECT_EQ(w, 1004); // written back as the back end rounded it
    EXPECT_EQ(h, 7);
    w = -5;
    EXPECT_EQ(vzFg_SetSize(handle, &w, &h), VZFG_FAILURE);
    EXPECT_EQ(w, -5); // left as it was
    EXPECT_EQ(vzFg_SetSize(handle, nullptr, &h), VZFG_FAILURE);
    EXPECT_EQ(vzFg_StartGrab(handle), VZFG_OK);
    fake->refuse_start = true;
    EXPECT_EQ(vzFg_StartGrab(handle), VZFG_FAILURE);
    EXPECT_EQ(vzFg_StopGrab(handle), VZFG_OK);
    fake->refuse_stop = true;
    EXPECT_EQ(vzFg_StopGrab(handle), VZFG_FAILURE);
    EXPECT_EQ(vzFg_Wait(handle, 5), VZFG_OK);
    EXPECT_EQ(vzFg_Wait(handle, 0), VZFG_TIMEOUT);
    EXPECT_EQ(vzFg_Wait(handle, 1), VZFG_FAILURE);
}

TEST_F(ExportFrame, GetImageCopiesOnlyIntoADestinationOfTheRightSize) {
    std::vector<uint8_t> frame(8);
    for (size_t i = 0; i < frame.size(); ++i)
        frame[i] = static_cast<uint8_t>(i + 1);
    const vzfg::Image image{frame.data(), 8};
    struct Case {
        bool destination;
        int32_t size_in;
        bool copied;
    } cases[] = {
        {false, 0, false}, // the grabber's pointer and the size
        {true, 8, true},   // exact size: a copy
        {true, 7, false},  // one byte short: no copy, the right size
        {true, 9, false},
    };
    for (const Case& c : cases) {
        fake->images.push_back(image);
        std::vector<uint8_t> out(16, 0);
        int32_t size = c.size_in;
        void* got = vzFg_GetImage(handle, c.destination ? out.data() : nullptr, &size);
        if (c.copied) {
            EXPECT_EQ(got, out.data());
            EXPECT_EQ(std::vector<uint8_t>(out.begin(), out.begin() + 8), frame);
        } else {
            EXPECT_EQ(got, frame.data()) << c.size_in;
            EXPECT_EQ(out, std::vector<uint8_t>(16, 0)) << c.size_in;
        }
        EXPECT_EQ(size, 8) << c.size_in;
        EXPECT_TRUE(fake->images.empty()); // each call takes its image
    }
    int32_t size = 8;
    std::vector<uint8_t> out(8);
    EXPECT_EQ(vzFg_GetImage(handle, out.data(), &size), nullptr); // no image ready
    EXPECT_EQ(size, 0);
    fake->images.push_back(image);
    EXPECT_EQ(vzFg_GetImage(handle, nullptr, nullptr), nullptr); // nowhere to put the size
    EXPECT_EQ(fake->images.size(), 1u);                          // and nothing taken
}
