// getImage of formats other than Mono8: display and histogram records per pixel type.
#include "fakes.h"

#include "VZDeviceManager/VZCameraDevice.h"

#include <chrono>
#include <future>
#include <gtest/gtest.h>
#include <thread>

namespace {

using fakes::ScriptedFrame;

// Builds 16-bit samples with the low byte first: 400 is 0x0190 and becomes 0x90, 0x01, so 16
// samples take 32 bytes.
std::vector<std::uint8_t> samples(std::size_t count, std::uint16_t value) {
    std::vector<std::uint8_t> out;
    for (std::size_t i = 0; i < count; ++i) {
        out.push_back(static_cast<std::uint8_t>(value & 0xFF));
        out.push_back(static_cast<std::uint8_t>(value >> 8));
    }
    return out;
}

// getImage hands over arrays that the caller must free, which the destructor does even when an
// ASSERT leaves the test early. A copy would free them twice, so fetch fills it by reference.
struct Fetch {
    int result = 0;
    VZCameraBuffer display, histogram;
    ~Fetch() {
        delete[] display.data;
        delete[] histogram.data;
    }
};

// One frame of the given format through a run and getImage.
void fetch(const char* format, const ScriptedFrame& frame, bool withHistogram, Fetch& out) {
    fakes::Camera camera;
    fakes::Discovery discovery;
    camera.pixelFormat = format;
    VZCameraDevice device(&camera, &discovery);
    // startGrab blocks until the run ends, so it needs a thread of its own while this one pushes
    // the frame and reads it.
    auto run = std::async(std::launch::async, [&] { return device.startGrab(false, false); });
    camera.push(frame);
    // The wait is bounded and getImage is called even if nothing was queued, so the failure cases
    // get their code from it too.
    for (int i = 0; i < 5000 && device.getQueueLength() == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    out.result = device.getImage(&out.display, withHistogram ? &out.histogram : nullptr);
    // The stop has to come first, or get would wait for a run that nothing ends.
    device.stopGrab();
    run.get();
}

TEST(Conversion, BayerRG10GivesRgb8DisplayAndRgb10HistogramOnlyWhenAsked) {
    ScriptedFrame f;
    f.type = vzPixelBayerRG10;
    f.width = 4;
    f.height = 4;
    // The 10-bit value 400 loses two bits for the 8-bit display, giving 100. With 16 pixels of
    // three channels the display takes 48 bytes, and the histogram, at two bytes a channel, takes
    // 96.
    f.data = samples(16, 400);
    for (bool withHistogram : {true, false}) {
        SCOPED_TRACE(withHistogram);
        Fetch got;
        fetch("BayerRG10", f, withHistogram, got);
        ASSERT_EQ(got.result, 0);
        EXPECT_TRUE(got.display.isColor);
        EXPECT_EQ(got.display.bitsPerPixel, 8);
        EXPECT_EQ(got.display.bytesPerPixel, 1.0f);
        EXPECT_EQ(got.display.size, 48u);
        ASSERT_NE(got.display.data, nullptr);
        EXPECT_EQ(got.display.data[0], 100);
        if (withHistogram) {
            EXPECT_EQ(got.histogram.pixelType, vzPixelRGB10);
            EXPECT_EQ(got.histogram.bitsPerPixel, 10);
            EXPECT_EQ(got.histogram.bytesPerPixel, 2.0f);
            EXPECT_EQ(got.histogram.size, 96u);
        } else {
            EXPECT_EQ(got.histogram.data, nullptr);
        }
    }
}

TEST(Conversion, Mono12PackedGivesMono12HistogramAndMono8Display) {
    ScriptedFrame f;
    f.type = vzPixelMono12Packed;
    f.width = 2;
    f.height = 1;
    // Three bytes carry two 12-bit pixels. The outer bytes hold their upper eight bits, so the
    // display is 0xAB and 0x12, while the unpacked histogram takes two bytes a pixel, 4 in all.
    f.data = {0xAB, 0x3C, 0x12};
    Fetch got;
    fetch("Mono12Packed", f, true, got);
    ASSERT_EQ(got.result, 0);
    EXPECT_EQ(got.histogram.pixelType, vzPixelMono12);
    EXPECT_EQ(got.histogram.size, 4u);
    ASSERT_NE(got.display.data, nullptr);
    EXPECT_EQ(got.display.size, 2u);
    EXPECT_EQ(got.display.data[0], 0xAB);
    EXPECT_EQ(got.display.data[1], 0x12);
    EXPECT_FALSE(got.display.isColor);
}

TEST(Conversion, FailuresLeaveTheDisplayWithoutData) {
    // The frames are 4 by 2. Packed 12-bit data needs 12 bytes for that, so two bytes fail on
    // size. The other rows have the right amount of data, 24, 12 and 8 bytes, so their codes come
    // from the format.
    const struct {
        const char* format;
        vzPixelType type;
        std::vector<std::uint8_t> data;
        int result;
    } cases[] = {
        // The first step of a two-step path fails: too few bytes for the geometry.
        {"Mono12Packed", vzPixelMono12Packed, {1, 2}, static_cast<int>(0x803B0000u)},
        // Named formats without a conversion.
        {"PixelRGB8", vzPixelRGB8, std::vector<std::uint8_t>(24), static_cast<int>(0x80500000u)},
        {"BayerRG12Packed", vzPixelBayerRG12Packed, std::vector<std::uint8_t>(12),
         static_cast<int>(0x80500000u)},
        // A format the device does not know is not fetched at all.
        {"Mono8Signed", vzPixelMono8, std::vector<std::uint8_t>(8), static_cast<int>(0x800f0000u)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.format);
        ScriptedFrame f;
        f.type = c.type;
        f.width = 4;
        f.height = 2;
        f.data = c.data;
        Fetch got;
        fetch(c.format, f, true, got);
        EXPECT_EQ(got.result, c.result);
        EXPECT_EQ(got.display.data, nullptr);
    }
}

} // namespace
