// The main header: versions, field layout, padding and derived values.
#include <gtest/gtest.h>

#include "input_cursor.h"
#include "main_header.h"
#include "rvl_error.h"
#include "rvl_test_encoder.h"

using namespace Velzora::RVL;
using rvltest::encodeMainHeader;
using rvltest::EncoderSettings;

namespace {

// Reads a header from the front of the bytes. The cursor check ties headerBytes to what was really
// consumed, so the tests that go through here also cover the padding.
RvlMainHeader parse(const std::vector<std::uint8_t>& bytes) {
    InputCursor in(bytes.data(), 0, bytes.size());
    RvlMainHeader h = ParseRvlMainHeader(in);
    EXPECT_EQ(in.bytesRead(), h.headerBytes);
    return h;
}

} // namespace

TEST(RvlMainHeader, MagicSelectsTheVersionElseVersionZero) {
    // Little-endian 16-bit fields follow the four magic bytes: version 3, line factor 4, drain 10,
    // width 16 at offset 10 and height 8 at offset 12.
    const std::vector<std::uint8_t> v3 = {
        0x52, 0x56, 0xFF, 0xFF, 0x03, 0x00, 0x04, 0x00, 0x0A, 0x00, 0x10, 0x00, 0x08, 0x00, 0x00,
        0x01, 0x00, 0x08, 0,    0,    0,    0,    0,    0,    0,    0,    1,    0,    0};
    std::vector<std::uint8_t> bytes = v3;
    // The literal has only 29 bytes, fewer than a version 3 header needs; the zeros stand for the
    // remaining fields.
    bytes.resize(64, 0);
    RvlMainHeader h = parse(bytes);
    EXPECT_EQ(h.version, 3);
    EXPECT_EQ(h.lineFactor, 4);
    EXPECT_EQ(h.drain, 10);
    EXPECT_EQ(h.headerWidth, 16);
    EXPECT_EQ(h.height, 8);

    // Without the magic the first four bytes are the line factor and the drain.
    std::vector<std::uint8_t> v0 = {0x53, 0x56, 0xFF, 0xFF};
    // Skipping ten bytes drops the magic, version, line factor and drain, so the width comes
    // directly after the four new bytes.
    v0.insert(v0.end(), bytes.begin() + 10, bytes.end());
    h = parse(v0);
    EXPECT_EQ(h.version, 0);
    EXPECT_EQ(h.lineFactor, 0x5653);
    // The drain is a signed 16-bit field and reads as -1 here; without the cast the comparison
    // with 0xFFFF would fail.
    EXPECT_EQ(static_cast<std::uint16_t>(h.drain), 0xFFFF);
    EXPECT_EQ(h.headerWidth, 16);
}

TEST(RvlMainHeader, HeaderSizesAndPaddingPerVersion) {
    // `size` is the full header length with its padding; `qp` is the number of QP table entries,
    // which lengthens the header.
    struct Case {
        int version;
        int format;
        std::size_t qp;
        std::size_t size;
    };
    const Case cases[] = {
        {2, 1, 1, 48}, // 47 bytes and 1 of padding
        {7, 1, 1, 52}, // 50 bytes and 2 of padding
        {1, 1, 1, 47}, // no padding
        {0, 1, 1, 41}, {3, 1, 1, 48}, {4, 2, 1, 96}, {5, 1, 1, 80}, {6, 2, 3, 96}, {7, 2, 1, 84},
    };
    for (const Case& c : cases) {
        EncoderSettings s;
        s.version = c.version;
        s.componentFormat = c.format;
        s.qpTable.assign(c.qp, 5);
        std::vector<std::uint8_t> bytes = encodeMainHeader(s);
        // The literal size is checked against the encoder and the parser separately, so the two
        // cannot agree on a wrong length. Version 0 has 41 bytes against 47 in version 1: it lacks
        // the four magic bytes and the two of the version.
        EXPECT_EQ(bytes.size(), c.size) << "version " << c.version;
        EXPECT_EQ(parse(bytes).headerBytes, c.size) << "version " << c.version;
    }
}

TEST(RvlMainHeader, FieldsAndDerivedValues) {
    EncoderSettings s;
    s.version = 7;
    s.componentFormat = 3;
    s.colourMode = 4;
    s.predictionMode = 6;
    s.bitDepth = 12;
    // Negative values here, in the initial fill and in the QP table show that these fields keep
    // their sign.
    s.lineFactor = -3;
    s.drain = 77;
    s.bufferField = 12;
    s.initialFill = -5;
    s.kernel = 5;
    s.qpTable = {1, -2, 3};
    s.bayerMode = 5;
    s.bayerPhase = 2;
    s.width = 100;
    s.height = 40;
    std::array<std::uint8_t, 16> rec{};
    for (int i = 0; i < 16; ++i) {
        rec[i] = static_cast<std::uint8_t>(i);
    }
    s.qpOffsets = {rec, rec, rec};
    // Changing only the last byte of the third record proves that component 2 has a record of its
    // own, read to its end, and not a copy of the first.
    s.qpOffsets[2][15] = 99;
    const RvlMainHeader h = parse(encodeMainHeader(s));
    EXPECT_EQ(h.colourMode, 4);
    EXPECT_EQ(h.predictionMode, 6);
    EXPECT_EQ(h.components, 3);
    EXPECT_TRUE(h.halfRateChroma);
    // From version 5 the field is a power of two: 12 gives 1 << 12 = 4096.
    EXPECT_EQ(h.bufferSize, 4096u); // the exponent 12
    EXPECT_EQ(h.initialFill, -5);
    EXPECT_EQ(h.lineFactor, -3);
    EXPECT_EQ(h.qpTableLength, 3);
    EXPECT_EQ(qpTableEntry(h, 1), -2);
    EXPECT_EQ(qpTableEntry(h, 3), 0); // past the table
    EXPECT_EQ(h.bayerPhase, 2);
    EXPECT_EQ(h.qpOffsets[2][15], 99);
    EXPECT_EQ(h.width5, 108); // 100 rounded up to a multiple of 12
    // Bayer mode 5 codes a third of the rounded width: 108 / 3 = 36.
    EXPECT_EQ(h.width, 36);
    EXPECT_TRUE(h.rateControlOn());
}

TEST(RvlMainHeader, BelowVersionFourOneOffsetRecordServesAllComponents) {
    EncoderSettings s;
    s.version = 2;
    s.componentFormat = 2;
    // Were this byte split as from version 3 on, 0x35 would give colour mode 5 and prediction mode
    // 3, so the two checks below tell the layouts apart.
    s.colourMode = 0x35; // below version 3 the whole byte is the colour mode
    s.predictionMode = 2;
    std::array<std::uint8_t, 16> rec{};
    rec[5] = 7;
    s.qpOffsets = {rec};
    const RvlMainHeader h = parse(encodeMainHeader(s));
    EXPECT_EQ(h.colourMode, 0x35);
    EXPECT_EQ(h.predictionMode, 2);
    EXPECT_EQ(h.bufferSize, 0xFFFFFFFFu); // stored as is below version 5
    // The stream holds a single record, yet the parser must fill the entries of all three
    // components, because later code looks offsets up by component.
    for (int c = 0; c < 3; ++c) {
        EXPECT_EQ(h.qpOffsets[c][5], 7);
    }
}

TEST(RvlMainHeader, TruncatedOrUndecodableHeadersFail) {
    EncoderSettings s;
    s.version = 5;
    const std::vector<std::uint8_t> bytes = encodeMainHeader(s);
    // Tries every proper prefix, the empty one included. The copy has exactly n bytes, so a read
    // beyond the cut would also leave the vector.
    for (std::size_t n = 0; n < bytes.size(); ++n) {
        std::vector<std::uint8_t> part(bytes.begin(), bytes.begin() + n);
        InputCursor in(part.data(), 0, part.size());
        EXPECT_THROW(ParseRvlMainHeader(in), RvlError) << n;
    }
    s.componentFormat = 0;
    std::vector<std::uint8_t> bad = encodeMainHeader(s);
    InputCursor badIn(bad.data(), 0, bad.size());
    // EXPECT_THROW would check only the type; catching by hand lets the test compare the text.
    // FAIL() is reached only when nothing was thrown.
    try {
        ParseRvlMainHeader(badIn);
        FAIL();
    } catch (const RvlError& e) {
        EXPECT_STREQ(e.what(), "Error: Undefined component format");
    }
    s.componentFormat = 1;
    s.qpTable.assign(2164, 0); // does not fit
    std::vector<std::uint8_t> big = encodeMainHeader(s);
    InputCursor bigIn(big.data(), 0, big.size());
    EXPECT_THROW(ParseRvlMainHeader(bigIn), RvlError);
    // One entry fewer is accepted, which fixes the limit at exactly 2163 entries.
    s.qpTable.assign(2163, 0);
    big = encodeMainHeader(s);
    InputCursor fitIn(big.data(), 0, big.size());
    EXPECT_EQ(ParseRvlMainHeader(fitIn).qpTableLength, 2163);
}
