// The threading contract of vzcCameraLib.h: the result-text, pixel and image-file calls run on
// several threads at once (the debayering kernel is chosen on first use, possibly by two threads
// together). Meant to run under ThreadSanitizer as well.
#include "vzcCameraLib/vzcCameraLib.h"

#include "platform/temp_dir.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

namespace {

// Runs the library's text, pixel and file calls from four threads over shared, read-only input and
// checks that each thread gets what a single thread gets. compute() makes one pass over the text
// and pixel calls and returns it as a Results; each thread writes only its own slot and its own
// BMP. The single-threaded baseline is computed after the join, so within this test the threads
// make the first library calls.
struct Results {
    std::string name;
    std::vector<uint8_t> colour;
    std::vector<uint8_t> grey;
};

constexpr uint32_t kWidth = 32, kHeight = 16;

// Uses EXPECT because gtest's ASSERT macros return without a value and so need a function
// returning void.
Results compute(const std::vector<uint8_t>& bayer, const std::vector<uint16_t>& mono12) {
    Results r;
    char name[64] = {}, text[160] = {};
    vzGetErrorString(0x80070000u, name, text);
    r.name = name;
    r.colour.assign(kWidth * kHeight * 3, 0);
    // BayerRG8 in, RGB8 out.
    EXPECT_EQ(vzDebayerBilinear8(bayer.data(), r.colour.data(), kWidth, kHeight, 0x01080009u), 0u);
    r.grey.assign(mono12.size(), 0);
    EXPECT_EQ(vzMono12ToMono8(mono12.data(), r.grey.data(), static_cast<uint32_t>(mono12.size())),
              0u);
    return r;
}

TEST(CameraLibThreads, PixelTextAndFileCallsRunOnSeveralThreadsAtOnce) {
    std::vector<uint8_t> bayer(kWidth * kHeight);
    for (size_t i = 0; i < bayer.size(); ++i)
        bayer[i] = static_cast<uint8_t>(i * 7);
    std::vector<uint16_t> mono12(512);
    // 512 samples from 0 to 4088 in steps of 8; shifted right by 4 they cover 0 to 255.
    for (size_t i = 0; i < mono12.size(); ++i)
        mono12[i] = static_cast<uint16_t>(i * 8 % 4096);

    platform::testing::TempDir dir;
    std::vector<Results> results(4);
    std::vector<std::thread> threads;
    // t is captured by value, since the loop changes it while the threads run.
    for (size_t t = 0; t < results.size(); ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < 10; ++i)
                results[t] = compute(bayer, mono12);
            const std::string path = dir / ("frame" + std::to_string(t) + ".bmp");
            EXPECT_EQ(vzSaveToBmp(path.c_str(), kWidth, kHeight, 8, bayer.data()), 0u);
        });
    for (auto& t : threads)
        t.join();
    const Results expected = compute(bayer, mono12);
    EXPECT_EQ(expected.name, "CONNECT_CAMERA_NOT_FOUND");
    std::vector<char> first;
    for (size_t t = 0; t < results.size(); ++t) {
        EXPECT_EQ(results[t].name, expected.name);
        EXPECT_EQ(results[t].colour, expected.colour);
        EXPECT_EQ(results[t].grey, expected.grey);
        std::ifstream in(dir / ("frame" + std::to_string(t) + ".bmp"), std::ios::binary);
        const std::vector<char> bytes{std::istreambuf_iterator<char>(in), {}};
        // A file that failed to open reads as empty, and empty files would all compare equal
        // below.
        EXPECT_GT(bytes.size(), kWidth * kHeight);
        if (t == 0)
            first = bytes;
        EXPECT_EQ(bytes, first);
    }
}

} // namespace
