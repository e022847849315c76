// Decoding on several threads: every stream kind of the test encoder gives the same bytes at
// every thread count, the bytes its model of the decoder expects.
#include <gtest/gtest.h>
#include <pthread.h>
#include <sched.h>

#include <algorithm>
#include <string>
#include <vector>

#include "input_cursor.h"
#include "rvl_decoder.h"
#include "rvl_test_encoder.h"
#include "test_images.h"
#include "worker_pool.h"

using namespace rvltest;

namespace {

struct Outcome {
    bool ok = false;
    std::vector<std::uint8_t> bytes;
    bool operator==(const Outcome&) const = default;
};

Outcome decodeAt(const std::vector<std::uint8_t>& stream, int threads, bool interleaved = false) {
    Velzora::RVL::setDecodeThreads(threads);
    Outcome o;
    try {
        Velzora::RVL::InputCursor cursor(stream.data(), 0, stream.size());
        Velzora::RVL::RVLDecoder decoder(cursor);
        decoder.readHeader();
        const Velzora::RVL::DecodedImage image = decoder.decodeImage(interleaved);
        o.bytes.assign(image.samples.get(), image.samples.get() + image.bytes);
        o.ok = true;
    } catch (const std::exception&) {
        o.ok = false;
    }
    Velzora::RVL::setDecodeThreads(0);
    return o;
}

EncoderSettings settings(int version, int format, int kernel, int width, int height) {
    EncoderSettings s;
    s.version = version;
    s.componentFormat = format;
    s.kernel = kernel;
    s.width = width;
    s.height = height;
    return s;
}

// One stream of every kind: versions, component formats (half-rate chroma and four components
// included), kernels, prediction modes, bit depths, rate control.
std::vector<EncodedStream> everyKind() {
    std::vector<EncodedStream> streams;
    for (int version : {0, 3, 7})
        for (int format : {1, 2, 4})
            for (int kernel = 0; kernel <= 6; ++kernel) {
                EncoderSettings s = settings(version, format, kernel, 64, 32);
                s.predictionMode = (kernel + version) % 8;
                streams.push_back(encodeRvl(
                    s, testPlanes(componentsOf(format), codedWidth(s), 32, 8, kernel + 1)));
            }
    for (int kernel : {0, 1, 2}) {
        EncoderSettings s = settings(7, 3, kernel, 20, 12); // half-rate chroma, odd cell count
        streams.push_back(encodeRvl(s, testPlanes(3, 20, 12, 8, 9)));
    }
    for (int depth : {10, 12, 14}) {
        EncoderSettings s = settings(7, 2, 3, 48, 32);
        s.bitDepth = depth;
        s.predictionMode = 1;
        streams.push_back(encodeRvl(s, testPlanes(3, 48, 32, depth, depth)));
    }
    {
        EncoderSettings s = settings(7, 2, 1, 64, 48); // rate control over many packets
        s.drain = 1;
        s.bufferField = 30;
        s.initialFill = 1 << 29;
        s.qpTable = {4, 12, 20, 8, 0, 16};
        streams.push_back(encodeRvl(s, testPlanes(3, 64, 48, 8, 7)));
        s = settings(6, 2, 5, 64, 48);
        s.drain = 400;
        s.bufferField = 60000;
        s.initialFill = 30000;
        s.qpTable = {4, 12, 20, 8, 0, 16};
        streams.push_back(encodeRvl(s, testPlanes(3, 64, 48, 8, 6)));
    }
    return streams;
}

TEST(RvlThreads, EveryThreadCountGivesTheSameBytes) {
    const std::vector<EncodedStream> streams = everyKind();
    for (std::size_t i = 0; i < streams.size(); ++i) {
        SCOPED_TRACE("stream " + std::to_string(i));
        const Outcome one = decodeAt(streams[i].bytes, 1);
        ASSERT_TRUE(one.ok);
        EXPECT_EQ(one.bytes, expectedOutput(streams[i], false));
        for (int threads : {2, 3, 4, 7}) {
            EXPECT_EQ(decodeAt(streams[i].bytes, threads), one) << threads << " threads";
        }
    }
}

TEST(RvlThreads, DamagedStreamsFailAtEveryThreadCount) {
    // Cut and bit-flipped streams: each thread count fails exactly where one thread fails, and
    // gives the same bytes where one thread succeeds.
    const std::vector<EncodedStream> streams = everyKind();
    for (std::size_t i = 0; i < streams.size(); i += 7) {
        std::vector<std::uint8_t> bytes = streams[i].bytes;
        for (std::size_t at = 40; at < bytes.size(); at += 97) {
            bytes[at] ^= static_cast<std::uint8_t>(0x5A + at);
        }
        for (const std::vector<std::uint8_t>& damaged :
             {bytes, std::vector<std::uint8_t>(bytes.begin(), bytes.begin() + bytes.size() / 2)}) {
            const Outcome one = decodeAt(damaged, 1);
            for (int threads : {2, 4}) {
                EXPECT_EQ(decodeAt(damaged, threads), one)
                    << "stream " << i << ", " << threads << " threads";
            }
        }
    }
}

// One thread decodes a few cell rows at a time: runs, packets, QP lines and the half-rate toggle
// that cross those bands, symbols of four bytes, and output straight from the wavelet or through
// planes give the model's bytes, as several threads do.
TEST(RvlThreads, BandsOfCellRowsOnOneThreadGiveTheModelsBytes) {
    struct Case {
        const char* name;
        int format;
        int kernel;
        int width;
        int height;
        int depth;
        int drain;
        std::vector<std::int8_t> qpTable;
        bool interleaved;
    };
    // A QP for each cell row: bands (cell rows 4 to 7, 8 to 11, 12 to 15) with small QPs, none
    // and large ones.
    const std::vector<std::int8_t> perRow = {0, 0, 0, 0, 3, 0, 2, 0, 0, 0, 0, 0, 20, 0, 0, 9};
    const Case cases[] = {
        {"half-rate chroma, odd cell count", 3, 1, 20, 40, 8, 0, {0}, false},
        {"QP per cell row without drain", 2, 3, 64, 64, 8, 0, perRow, false},
        {"rate control", 2, 5, 64, 48, 8, 300, {4, 12, 20, 8, 0, 16}, false},
        {"kernel 6 at depth 14", 1, 6, 48, 24, 14, 0, {0}, false},
        {"interleaved", 2, 0, 32, 36, 8, 0, {0}, true},
        {"four components", 4, 4, 32, 40, 10, 0, {0, 8}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EncoderSettings s = settings(7, c.format, c.kernel, c.width, c.height);
        s.bitDepth = c.depth;
        s.predictionMode = 1;
        s.drain = c.drain;
        s.bufferField = 50000;
        s.initialFill = 25000;
        s.qpTable = c.qpTable;
        std::vector<Plane> planes =
            testPlanes(componentsOf(c.format), c.width, c.height, c.depth, c.kernel + 3);
        if (c.format == 3) {
            for (int k = 1; k < 3; ++k) { // chroma holds the left half of its columns
                for (int y = 0; y < c.height; ++y) {
                    std::fill_n(planes[k].begin() + y * c.width + c.width / 2, c.width / 2, 0);
                }
            }
        }
        const EncodedStream e = encodeRvl(s, planes);
        const Outcome one = decodeAt(e.bytes, 1, c.interleaved);
        ASSERT_TRUE(one.ok);
        EXPECT_EQ(one.bytes, expectedOutput(e, c.interleaved));
        EXPECT_EQ(decodeAt(e.bytes, 4, c.interleaved), one);
    }
}

// Images of more than 16 cells a row, where the reconstruction takes chunks of cells at once that
// the predictor is known to leave alone or fill with one value: flat areas, gradients whose
// wraps are edges, and noise, with every predictor family, quantised or not, at one thread and
// at several.
TEST(RvlThreads, WideImagesGiveTheModelsBytes) {
    for (int mode : {0, 1, 3, 4, 5, 7}) {
        for (int depth : {8, 14}) {
            for (const bool quantised : {false, true}) {
                EncoderSettings s = settings(7, 2, 3, 200, 40);
                s.predictionMode = mode;
                s.bitDepth = depth;
                if (quantised) {
                    s.qpTable = {0, 5, 9, 2, 0, 14};
                }
                SCOPED_TRACE("prediction mode " + std::to_string(mode) + ", depth " +
                             std::to_string(depth) + (quantised ? ", quantised" : ""));
                const EncodedStream e = encodeRvl(s, testPlanes(3, 200, 40, depth, mode + depth));
                const Outcome one = decodeAt(e.bytes, 1);
                ASSERT_TRUE(one.ok);
                EXPECT_EQ(one.bytes, expectedOutput(e, false));
                EXPECT_EQ(decodeAt(e.bytes, 4), one);
            }
        }
    }
}

TEST(RvlThreads, ADecodeOnAThreadPinnedToOneCoreStaysOnIt) {
    cpu_set_t all;
    ASSERT_EQ(pthread_getaffinity_np(pthread_self(), sizeof all, &all), 0);
    const int cores = CPU_COUNT(&all);
    EXPECT_EQ(Velzora::RVL::decodeThreads(), std::min(cores, 4));
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(sched_getcpu(), &one);
    ASSERT_EQ(pthread_setaffinity_np(pthread_self(), sizeof one, &one), 0);
    const int pinned = Velzora::RVL::decodeThreads();
    Velzora::RVL::setDecodeThreads(3);
    const int chosen = Velzora::RVL::decodeThreads();
    Velzora::RVL::setDecodeThreads(0);
    pthread_setaffinity_np(pthread_self(), sizeof all, &all);
    EXPECT_EQ(pinned, 1);
    EXPECT_EQ(chosen, 3); // a count that was set stays the count
}

} // namespace
