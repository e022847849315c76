// Each pixel export of the library against the kernel of platform/gige/pixels it stands for, on
// the same samples: a swapped or mis-forwarded export shows here. The kernels themselves are
// tested beside them.
#include "vzcCameraLib/vzcCameraLib.h"

#include "platform/gige/pixels.h"

#include <cstdint>
#include <functional>
#include <gtest/gtest.h>
#include <random>
#include <vector>

namespace {

namespace px = platform::gige::pixels;

// One row of the comparison table. A row fixes its input, counts and formats inside the two
// callables and leaves only the destination open, so the loop can run every row the same way. Rows
// are filled by position: name, export, kernel.
struct Pair {
    const char* name;
    // The destination is a void* so that kernels writing 8-bit and 16-bit samples fit one
    // signature; each row casts it back. The result is the status code, compared as well as the
    // output.
    std::function<uint32_t(void*)> exported, kernel;
};

// Runs each export and its kernel on equal input into separate, equally filled buffers, then
// compares status and bytes. Only agreement is asked for here, not particular pixel values.
TEST(PixelExports, EachGivesItsKernelsResult) {
    // Odd counts and sizes, so that partial groups and image borders take part.
    constexpr uint32_t kCount = 999, kWidth = 33, kHeight = 7;
    // A fixed seed gives the same samples on every run, so a failure can be repeated.
    std::mt19937 rng(11);
    // The single-pixel rows pass 4096 as a buffer size, so that literal must follow this length if
    // it changes.
    std::vector<uint8_t> s8(4096);
    std::vector<uint16_t> s16(4096);
    for (auto& v : s8)
        v = static_cast<uint8_t>(rng());
    // The full 16-bit range is kept, so the 10-bit and 12-bit kernels also meet samples with
    // higher bits set, and both sides must treat those bits alike.
    for (auto& v : s16)
        v = static_cast<uint16_t>(rng());
    const uint8_t* b = s8.data();
    const uint16_t* w = s16.data();
    const auto u8 = [](void* d) { return static_cast<uint8_t*>(d); };
    const auto u16 = [](void* d) { return static_cast<uint16_t*>(d); };
    constexpr uint32_t kRG8 = 0x01080009, kGB10 = 0x0110000E, kRGB8 = 0x02180014,
                       kRGB10 = 0x02300018;
    // The lambdas capture by reference, so the table must not outlive the samples and helpers
    // above. The unpacking exports take two extra arguments, given as 0, which the kernels do not
    // have. The two 10-bit debayer rows ask for different output formats, so both are passed
    // through.
    const std::vector<Pair> pairs = {
        {"UnpackMono10Packed",
         [&](void* d) { return vzUnpackMono10Packed(b, u16(d), 0, 0, kCount); },
         [&](void* d) { return px::unpack_mono10_packed(b, u16(d), kCount); }},
        {"UnpackMono10p", [&](void* d) { return vzUnpackMono10p(b, u16(d), 0, 0, kCount); },
         [&](void* d) { return px::unpack_mono10p(b, u16(d), kCount); }},
        {"UnpackMono12Packed",
         [&](void* d) { return vzUnpackMono12Packed(b, u16(d), 0, 0, kCount); },
         [&](void* d) { return px::unpack_mono12_packed(b, u16(d), kCount); }},
        {"UnpackMono12p", [&](void* d) { return vzUnpackMono12p(b, u16(d), 0, 0, kCount); },
         [&](void* d) { return px::unpack_mono12p(b, u16(d), kCount); }},
        {"PackMono10Unpacked", [&](void* d) { return vzPackMono10Unpacked(w, u8(d), kCount); },
         [&](void* d) { return px::pack_mono10(w, u8(d), kCount); }},
        {"PackMono10Unpacked2", [&](void* d) { return vzPackMono10Unpacked2(b, u8(d), kCount); },
         [&](void* d) { return px::pack_mono10_bytes(b, u8(d), kCount); }},
        {"PackMono12Unpacked", [&](void* d) { return vzPackMono12Unpacked(w, u8(d), kCount); },
         [&](void* d) { return px::pack_mono12(w, u8(d), kCount); }},
        {"Mono10ToMono8", [&](void* d) { return vzMono10ToMono8(w, u8(d), kCount); },
         [&](void* d) { return px::mono10_to_mono8(w, u8(d), kCount); }},
        {"Mono12ToMono8", [&](void* d) { return vzMono12ToMono8(w, u8(d), kCount); },
         [&](void* d) { return px::mono12_to_mono8(w, u8(d), kCount); }},
        {"Mono16ToMono8", [&](void* d) { return vzMono16ToMono8(w, u8(d), kCount); },
         [&](void* d) { return px::mono16_to_mono8(w, u8(d), kCount); }},
        {"Mono12ToMono10", [&](void* d) { return vzMono12ToMono10(w, u16(d), kCount); },
         [&](void* d) { return px::mono12_to_mono10(w, u16(d), kCount); }},
        {"Mono16ToMono10", [&](void* d) { return vzMono16ToMono10(w, u16(d), kCount); },
         [&](void* d) { return px::mono16_to_mono10(w, u16(d), kCount); }},
        {"Mono16ToMono12", [&](void* d) { return vzMono16ToMono12(w, u16(d), kCount); },
         [&](void* d) { return px::mono16_to_mono12(w, u16(d), kCount); }},
        {"RGB8ToMono8", [&](void* d) { return vzRGB8ToMono8(b, u8(d), kCount); },
         [&](void* d) { return px::rgb8_to_mono8(b, u8(d), kCount); }},
        {"RGB16ToMono16", [&](void* d) { return vzRGB16ToMono16(w, u16(d), kCount); },
         [&](void* d) { return px::rgb16_to_mono16(w, u16(d), kCount); }},
        {"DebayerBilinear8",
         [&](void* d) { return vzDebayerBilinear8(b, u8(d), kWidth, kHeight, kRG8); },
         [&](void* d) { return px::debayer_bilinear8(b, u8(d), kWidth, kHeight, kRG8); }},
        {"DebayerNearestNeighbor8",
         [&](void* d) { return vzDebayerNearestNeighbor8(b, u8(d), kWidth, kHeight, kRG8); },
         [&](void* d) { return px::debayer_nearest8(b, u8(d), kWidth, kHeight, kRG8); }},
        {"DebayerBilinear10",
         [&](void* d) { return vzDebayerBilinear10(w, d, kWidth, kHeight, kGB10, kRGB10); },
         [&](void* d) { return px::debayer_bilinear10(w, d, kWidth, kHeight, kGB10, kRGB10); }},
        {"DebayerNearestNeighbor10",
         [&](void* d) { return vzDebayerNearestNeighbor10(w, d, kWidth, kHeight, kGB10, kRGB8); },
         [&](void* d) { return px::debayer_nearest10(w, d, kWidth, kHeight, kGB10, kRGB8); }},
        {"GetPixelUnpackMono10",
         [&](void* d) { return vzGetPixelUnpackMono10(b, 3, 0, 4096, 5, kWidth, u16(d)); },
         [&](void* d) { return px::get_pixel_unpack_mono10(b, 3, 4096, 5, kWidth, u16(d)); }},
        {"SetPixelPackMono10",
         [&](void* d) { return vzSetPixelPackMono10(u8(d), 3, 0, 4096, 5, kWidth, 0x2A5, 0x15A); },
         [&](void* d) {
             // The numbers passed all differ, so two exchanged arguments change the call. The
             // export's additional 0 after the 3 has no counterpart here.
             return px::set_pixel_pack_mono10(u8(d), 3, 4096, 5, kWidth, 0x2A5, 0x15A);
         }},
    };
    for (const Pair& p : pairs) {
        // New buffers for each row keep one row's output from hiding another's. Their size leaves
        // room for whole-group writes: 999 samples unpacked in fours can fill 1000 uint16_t, or
        // 2000 bytes of 16384.
        std::vector<uint8_t> got(16384, 0xA5), want(16384, 0xA5);
        EXPECT_EQ(p.exported(got.data()), p.kernel(want.data())) << p.name;
        // All 16384 bytes are compared, so a write past the expected output shows too unless both
        // sides make it. Comparing inside EXPECT_TRUE keeps the buffer contents out of the
        // message.
        EXPECT_TRUE(got == want) << p.name << ": output differs";
    }
    // The sizes need not be whole: 0x010C0004 gives 1.5 bytes. A failure prints the code in
    // decimal, 17563652 for that one.
    for (const uint32_t code : {0x01080001u, 0x010C0004u, 0x02180014u, 0x02300018u})
        EXPECT_EQ(vzGetPixelSizeBytes(code), px::pixel_size_bytes(code)) << code;
}

} // namespace
