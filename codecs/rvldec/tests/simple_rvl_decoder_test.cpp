// The class interface: buffers, ownership, failures and how much input a decode consumes.
#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "input_cursor.h"
#include "rvl_decoder.h"
#include "rvl_error.h"
#include "rvl_test_encoder.h"
#include "rvldec/SimpleRvlDecoder.h"
#include "test_images.h"

using namespace rvltest;
using namespace Velzora::RVL;

namespace {

// The smallest image these tests use: four by two cells. Tests change single settings from here.
EncoderSettings small(int kernel = 1) {
    EncoderSettings s;
    s.width = 16;
    s.height = 8;
    s.kernel = kernel;
    return s;
}

// The planes depend only on the settings, so a test can build them again to work out the expected
// output.
std::vector<std::uint8_t> smallStream(const EncoderSettings& s) {
    return encodeRvl(
               s, testPlanes(componentsOf(s.componentFormat), codedWidth(s), s.height, s.bitDepth))
        .bytes;
}

// The text a decode of `bytes` fails with, or "" when it succeeds.
std::string failureText(const std::vector<std::uint8_t>& bytes) {
    // Drives the engine directly, because the public class reports a failure only as 1 and drops
    // the text. readHeader() must come before decodeImage(), and an error from either ends up
    // here. Exceptions other than RvlError pass through and fail the test.
    try {
        InputCursor in(bytes.data(), 0, bytes.size());
        RVLDecoder engine(in);
        engine.readHeader();
        engine.decodeImage(false);
        return "";
    } catch (const RvlError& e) {
        return e.what();
    }
}

// When this returns 0 the caller owns *out and must release it with deleteBuffer().
int decodeResult(std::vector<std::uint8_t> bytes, mem_data** out) {
    SimpleRvlDecoder decoder;
    mem_data in(bytes.data(), bytes.size(), 0);
    return decoder.decode(&in, out);
}

} // namespace

TEST(MemData, RewindMovesBackByTheBytesRead) {
    std::uint8_t buffer[16] = {};
    // The pointer is the current read position and the last argument says how far it is from the
    // start; the length covers the whole buffer.
    mem_data m(buffer + 10, 16, 10);
    EXPECT_EQ(m.get_num_bytes_read(), 10u);
    m.rewind(4);
    EXPECT_EQ(m.data, buffer + 6);
    EXPECT_EQ(m.get_num_bytes_read(), 6u);
    // Only 6 bytes are left to go back, so the request for 7 stops at the start and does not move
    // in front of the buffer.
    m.rewind(7); // more than was read: back to the start
    EXPECT_EQ(m.data, buffer);
    EXPECT_EQ(m.get_num_bytes_read(), 0u);
    mem_data copy;
    EXPECT_EQ(copy.data, nullptr);
    copy = mem_data(buffer + 3, 16, 3);
    // Without an argument rewind() goes back to the start. The assignment copied the pointer and
    // the count, not the bytes, which is why the result equals `buffer` itself.
    copy.rewind();
    EXPECT_EQ(copy.data, buffer);
    EXPECT_EQ(copy.length, 16u);
}

TEST(SimpleRvlDecoder, DecodeHandsOutABufferThatDeleteBufferFrees) {
    EncoderSettings s = small();
    std::vector<std::uint8_t> bytes = smallStream(s);
    SimpleRvlDecoder decoder;
    mem_data in(bytes.data(), bytes.size(), 0);
    mem_data* out = nullptr;
    ASSERT_EQ(decoder.decode(&in, &out, nullptr), 0);
    ASSERT_NE(out, nullptr);
    // Two bytes per sample: 2 * 16 * 8 = 256.
    EXPECT_EQ(out->length, 2u * 16 * 8);
    EXPECT_EQ(out->get_num_bytes_read(), 0u);
    // The parsers read to the end of the input.
    EXPECT_EQ(in.get_num_bytes_read(), bytes.size());
    EXPECT_EQ(in.data, bytes.data() + bytes.size());
    SimpleRvlDecoder::deleteBuffer(&out);
    EXPECT_EQ(out, nullptr);
    decoder.deleteBuffer(&out); // a null buffer is left alone
    EXPECT_EQ(out, nullptr);
    // Both a null buffer and a null pointer to the buffer are accepted, so cleanup code needs no
    // check of its own.
    SimpleRvlDecoder::deleteBuffer(nullptr);
}

TEST(SimpleRvlDecoder, DecodesAtTheReadPositionOfAPartlyReadBuffer) {
    std::vector<std::uint8_t> stream = smallStream(small());
    std::vector<std::uint8_t> bytes(7 + stream.size(), 0xAB);
    std::copy(stream.begin(), stream.end(), bytes.begin() + 7);
    SimpleRvlDecoder decoder;
    // The length includes the 7 bytes already read, so what is left for the decoder is the length
    // minus 7, exactly the stream. Passing stream.size() would cut off its end.
    mem_data in(bytes.data() + 7, bytes.size(), 7);
    mem_data* out = nullptr;
    ASSERT_EQ(decoder.decode(&in, &out), 0);
    EXPECT_EQ(in.get_num_bytes_read(), bytes.size());
    SimpleRvlDecoder::deleteBuffer(&out);
}

TEST(SimpleRvlDecoder, FailuresReturnOneAndLeaveTheOutputPointer) {
    EncoderSettings lut = small();
    lut.lutFlag = 1;
    mem_data sentinel;
    // A pointer that is not null shows that a failure leaves it untouched; starting from null
    // could not tell this from being reset.
    mem_data* out = &sentinel;
    EXPECT_EQ(decodeResult(smallStream(lut), &out), 1);
    EXPECT_EQ(out, &sentinel);
    // This header ends in the middle of the version field.
    EXPECT_EQ(decodeResult({0x52, 0x56, 0xFF, 0xFF, 0x03}, &out), 1);
    EXPECT_EQ(out, &sentinel);
    SimpleRvlDecoder decoder;
    EXPECT_EQ(decoder.decode(nullptr, &out), 1);
}

TEST(SimpleRvlDecoder, FailuresCarryTheirTexts) {
    struct Case {
        const char* name;
        // The lambdas capture nothing, so they convert to plain function pointers.
        void (*change)(EncoderSettings&);
        const char* text;
    };
    const Case cases[] = {
        {"LUT", [](EncoderSettings& s) { s.lutFlag = 1; }, "Missing LUT!"},
        {"width", [](EncoderSettings& s) { s.width = 18; },
         "Error: Width must be a mulitple of 4 and != 0"},
        {"zero width", [](EncoderSettings& s) { s.width = 0; },
         "Error: Width must be a mulitple of 4 and != 0"},
        {"height", [](EncoderSettings& s) { s.height = 6; },
         "Error: Height must be a multiple of 4 and != 0"},
        {"format", [](EncoderSettings& s) { s.componentFormat = 5; },
         "Error: Undefined component format"},
        {"bit depth", [](EncoderSettings& s) { s.bitDepth = 9; }, "ERROR: bitdepth not supported!"},
        {"kernel 6 width",
         [](EncoderSettings& s) {
             s.kernel = 6;
             // 100 passes the multiple-of-4 check, so the stricter rule of kernel 6 is what fails.
             s.width = 100;
         },
         "Error image_memory::image_memory(). Image width must be a multiple of the number of "
         "subbands."},
        {"kernel 7", [](EncoderSettings& s) { s.kernel = 7; },
         "internal error: default reached (w_kernel switch)"},
        {"buffer size",
         [](EncoderSettings& s) {
             s.version = 4;
             s.drain = 10;
             s.bufferField = 0xFFFFFFFF;
         },
         "Error: Buffersize not specified"},
        {"QP above 63",
         [](EncoderSettings& s) {
             s.drain = 10;
             s.bufferField = 100;
             s.initialFill = 100;
             s.qpTable = {100};
         },
         "ERROR: q > 63"},
        {"colour mode 6",
         [](EncoderSettings& s) {
             s.componentFormat = 2;
             s.colourMode = 6;
         },
         "ERROR: Bitdepth not supported! (colortransform)"},
        {"colour mode 13",
         [](EncoderSettings& s) {
             s.componentFormat = 2;
             s.colourMode = 13;
         },
         "ERROR: Bitdepth not supported! (colortransform)"},
        {"Bayer mode 6", [](EncoderSettings& s) { s.bayerMode = 6; },
         "Bayermode not specified in Width-calculation"},
        {"Bayer mode 1 on one component", [](EncoderSettings& s) { s.bayerMode = 1; },
         "Error: Bayer mode needs more components"},
        {"image too large",
         [](EncoderSettings& s) {
             s.componentFormat = 4;
             // 65532 is the largest multiple of 4 in a 16-bit field, so both dimensions pass the
             // alignment checks and the size limit is what stops the decode.
             s.width = 65532;
             s.height = 65532;
         },
         "Error: Image too large"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EncoderSettings s = small();
        c.change(s);
        // Streams with a valid image part where the model allows one; else the header alone.
        std::vector<std::uint8_t> bytes = encodeMainHeader(s);
        // These conditions leave out the sizes and formats that cannot be encoded, and the cases
        // with a drain, which must fail on the header alone. The width limit also excludes the
        // huge image.
        if (s.width % 4 == 0 && s.width > 0 && s.height % 4 == 0 && s.componentFormat <= 4 &&
            s.width <= 64 && s.drain == 0) {
            // The encoder gets a copy with the faulty settings replaced, since it could not
            // produce packets for them.
            EncoderSettings valid = s;
            valid.lutFlag = 0;
            valid.bitDepth = 8;
            valid.colourMode = 0;
            valid.bayerMode = 0;
            valid.kernel = s.kernel == 7 ? 1 : s.kernel;
            const std::vector<std::uint8_t> body =
                encodeRvl(valid, testPlanes(componentsOf(s.componentFormat), s.width, s.height, 8))
                    .bytes;
            // Joins the faulty header to the packets of the valid stream, whose own header is
            // skipped by its length. Without packets, a fault noticed late would be hidden by
            // "Missing subband data".
            bytes.insert(bytes.end(), body.begin() + encodeMainHeader(valid).size(), body.end());
        }
        EXPECT_EQ(failureText(bytes), c.text);
        mem_data* out = nullptr;
        // The same bytes go through the public class, which must turn the error into 1 and hand
        // out no buffer.
        EXPECT_EQ(decodeResult(bytes, &out), 1);
        EXPECT_EQ(out, nullptr);
    }
}

TEST(SimpleRvlDecoder, AStreamWithoutPacketsMissesSubbandData) {
    EXPECT_EQ(failureText(encodeMainHeader(small())), "Missing subband data");
}

TEST(SimpleRvlDecoder, WrongPredictionModeFailsAtTheFirstInnerCoefficient) {
    EncoderSettings s = small();
    // Twice the usual height, so that there are coefficients away from the border that use the
    // prediction mode.
    s.height = 16;
    s.predictionMode = 1;
    std::vector<std::uint8_t> bytes = smallStream(s);
    // The image is coded with valid mode 1 and the header patched afterwards. Offset 14 follows
    // the magic, version, line factor, drain, width and height; the upper four bits hold the
    // prediction mode and the lower four, the colour mode, are kept.
    bytes[14] = static_cast<std::uint8_t>((bytes[14] & 0x0F) | 0x90); // prediction mode 9
    EXPECT_EQ(failureText(bytes), "Wrong prediction mode");
}

TEST(SimpleRvlDecoder, Width100IsAcceptedByKernel1) {
    EncoderSettings s = small();
    s.width = 100;
    mem_data* out = nullptr;
    // The counterpart of the kernel 6 case above: the width limit belongs to that kernel, not to
    // the format.
    EXPECT_EQ(decodeResult(smallStream(s), &out), 0);
    SimpleRvlDecoder::deleteBuffer(&out);
}

TEST(SimpleRvlDecoder, EveryTruncationOfAStreamEndsCleanly) {
    EncoderSettings s = small(3);
    s.componentFormat = 2;
    // A drain switches the rate control on, so cuts also reach the data it reads.
    s.drain = 20;
    s.bufferField = 3000;
    s.initialFill = 1500;
    const std::vector<std::uint8_t> full = smallStream(s);
    for (std::size_t n = 0; n < full.size(); ++n) {
        std::vector<std::uint8_t> part(full.begin(), full.begin() + n);
        mem_data* out = nullptr;
        const int result = decodeResult(part, &out);
        // Both results are allowed, since a cut near the end may still leave enough to decode.
        // What must hold is that a buffer is handed out exactly when the result is 0.
        EXPECT_TRUE(result == 0 || result == 1);
        EXPECT_EQ(result == 0, out != nullptr);
        SimpleRvlDecoder::deleteBuffer(&out);
    }
}

TEST(SimpleRvlDecoder, AssignmentCopiesTheSettings) {
    EncoderSettings s = small();
    s.componentFormat = 2;
    std::vector<std::uint8_t> bytes = smallStream(s);
    SimpleRvlDecoder a;
    a.setInterleaved(true);
    SimpleRvlDecoder b;
    b = a;
    // Changing `a` after the assignment shows that `b` has its own copy of the setting.
    a.setInterleaved(false);
    mem_data in(bytes.data(), bytes.size(), 0);
    mem_data* out = nullptr;
    ASSERT_EQ(b.decode(&in, &out), 0);
    // Encodes the same planes again to get the model's output in the interleaved order.
    EncodedStream e = encodeRvl(s, testPlanes(3, 16, 8, 8));
    EXPECT_EQ(std::vector<std::uint8_t>(out->data, out->data + out->length),
              expectedOutput(e, true));
    SimpleRvlDecoder::deleteBuffer(&out);
}

TEST(SimpleRvlDecoder, DecodersOnTwoThreadsDoNotShareState) {
    EncoderSettings s = small(5);
    s.width = 64;
    s.height = 32;
    const std::vector<std::uint8_t> bytes = smallStream(s);
    int results[2] = {-1, -1};
    std::vector<std::uint8_t> outputs[2];
    // Each thread has its own input copy, decoder and output, and writes only to slot i, so no
    // lock is needed. The checks wait for the main thread.
    auto work = [&](int i) {
        std::vector<std::uint8_t> copy = bytes;
        SimpleRvlDecoder decoder;
        mem_data in(copy.data(), copy.size(), 0);
        mem_data* out = nullptr;
        results[i] = decoder.decode(&in, &out);
        if (out) {
            outputs[i].assign(out->data, out->data + out->length);
        }
        SimpleRvlDecoder::deleteBuffer(&out);
    };
    std::thread t0(work, 0);
    std::thread t1(work, 1);
    // Both joins must come before the results are read; they also keep the locals captured by
    // reference alive while the threads run.
    t0.join();
    t1.join();
    EXPECT_EQ(results[0], 0);
    EXPECT_EQ(results[1], 0);
    EXPECT_EQ(outputs[0], outputs[1]);
}
