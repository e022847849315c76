// The E register link as the plug-in drives it: wire bytes, chunks, resend, answers and cache.
#include "plugin_fixture.h"

namespace {

Bytes write_frame(uint16_t address, const Bytes& data) {
    Bytes f{static_cast<uint8_t>(0x60 | data.size()), static_cast<uint8_t>(address),
            static_cast<uint8_t>(address >> 8)};
    for (uint8_t b : data)
        f.push_back(b);
    const uint16_t crc = simulators::ecam::crc16(0xFFFF, f.data() + 1, f.size() - 1);
    f.push_back(static_cast<uint8_t>(crc));
    f.push_back(static_cast<uint8_t>(crc >> 8));
    return f;
}

Bytes concat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const auto& p : parts)
        for (uint8_t b : p)
            out.push_back(b);
    return out;
}

TEST_F(PluginTest, WriteOfCommandRegisterHasTheDocumentedBytes) {
    open();
    const uint8_t value = 0xC0;
    EXPECT_EQ(api.vzWrite(0, 0x800, &value, 1), 0);
    EXPECT_EQ(wire(), (Bytes{0x61, 0x00, 0x08, 0xC0, 0xFF, 0x31}));
    // The address is used in its low 16 bits.
    EXPECT_EQ(api.vzWrite(0, 0x10800, &value, 1), 0);
    EXPECT_EQ(wire(), (Bytes{0x61, 0x00, 0x08, 0xC0, 0xFF, 0x31}));
}

TEST_F(PluginTest, LongWriteGoesInChunksWithOneResendPerCall) {
    open();
    Bytes data(40);
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<uint8_t>(i + 1);
    const Bytes first = write_frame(0x0200, Bytes(data.begin(), data.begin() + 31));
    const Bytes second = write_frame(0x0200 + 31, Bytes(data.begin() + 31, data.end()));

    EXPECT_EQ(api.vzWrite(0, 0x0200, data.data(), 40), 0);
    EXPECT_EQ(wire(), concat({first, second}));
    EXPECT_EQ(camera->peek(0x0200, 40), data);

    data[0] = 0x55; // a change, so the cache does not skip the write
    const Bytes first2 = write_frame(0x0200, Bytes(data.begin(), data.begin() + 31));
    camera->drop_answers(1); // first chunk: no answer, drained and sent again
    EXPECT_EQ(api.vzWrite(0, 0x0200, data.data(), 40), 0);
    EXPECT_EQ(wire(), concat({first2, first2, second}));

    data[0] = 0x66;
    const Bytes first3 = write_frame(0x0200, Bytes(data.begin(), data.begin() + 31));
    camera->drop_answers(1);
    camera->drop_answers_at(0x0200 + 31, 1); // the second chunk's answer is missing too

    EXPECT_EQ(api.vzWrite(0, 0x0200, data.data(), 40), -1019);
    EXPECT_EQ(wire(), concat({first3, first3, second}));
}

TEST_F(PluginTest, AnswerBytesMapToStatusCodes) {
    open();
    const struct {
        uint8_t answer;
        StatusCode write, read;
    } cases[] = {
        {0x15, -1023, -1023}, {0x16, -1021, -1022}, {0x18, -1016, -1016},
        {0x50, -999, -999},   {0x42, -1022, -1022},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.answer);
        camera->set_answer(0x0040, c.answer);
        const uint8_t v[2] = {1, 2};
        EXPECT_EQ(api.vzWrite(0, 0x0040, v, 2), c.write);
        EXPECT_EQ(wire().size(), 2 * 7u); // sent once more after the first refusal
        uint8_t in[2];
        EXPECT_EQ(api.vzRead(0, 0x0040, in, 2), c.read);
        EXPECT_EQ(wire().size(), 3u); // no resend on reads
        camera->set_answer(0x0040, 0x06);
    }
    uint8_t in[4];
    camera->drop_answers(1);
    EXPECT_EQ(api.vzRead(0, 0x0044, in, 4), -1019);
    camera->corrupt_read_crc(1);
    EXPECT_EQ(api.vzRead(0, 0x0044, in, 4), -1021);
    camera->short_read_answers(1, 2, false);
    EXPECT_EQ(api.vzRead(0, 0x0044, in, 4), -1018);
    camera->short_read_answers(1, 2, true); // the rest comes with the second read
    camera->poke(0x0044, {9, 8, 7, 6});
    EXPECT_EQ(api.vzRead(0, 0x0044, in, 4), 0);
    EXPECT_EQ(Bytes(in, in + 4), (Bytes{9, 8, 7, 6}));
    EXPECT_EQ(api.vzRead(0, 0x0044, in, 0), 0); // empty block: nothing sent
    EXPECT_TRUE(wire().size() == 4 * 3u);
}

TEST_F(PluginTest, CacheSavesTrafficButNotForVolatileRegisters) {
    open();
    uint8_t in[2] = {};
    camera->poke(0x0040, {0x34, 0x12});
    EXPECT_EQ(api.vzRead(0, 0x0040, in, 2), 0);
    EXPECT_EQ(wire(), (Bytes{0xA2, 0x40, 0x00}));
    camera->poke(0x0040, {0, 0}); // the cache does not see this
    EXPECT_EQ(api.vzRead(0, 0x0040, in, 2), 0);
    EXPECT_TRUE(wire().empty());
    EXPECT_EQ(Bytes(in, in + 2), (Bytes{0x34, 0x12}));
    // An unchanged write is skipped, a changed one is sent, and then read from the cache.
    EXPECT_EQ(api.vzWrite(0, 0x0040, in, 2), 0);
    EXPECT_TRUE(wire().empty());
    const uint8_t v[2] = {0x78, 0x56};
    EXPECT_EQ(api.vzWrite(0, 0x0040, v, 2), 0);
    EXPECT_EQ(wire().size(), 7u);
    EXPECT_EQ(api.vzRead(0, 0x0040, in, 2), 0);
    EXPECT_TRUE(wire().empty());
    // Never-cached entries always go to the camera, also inside a larger block.
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(api.vzRead(0, 0x0400, in, 2), 0);
        EXPECT_EQ(wire().size(), 3u);
        uint8_t block[4];
        EXPECT_EQ(api.vzRead(0, 0x03FF, block, 4), 0);
        EXPECT_EQ(wire().size(), 3u);
    }
    // Blocks outside the cache's entries (0x0000-0x1013) always go to the camera.
    uint8_t build[2];
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(api.vzRead(0, 0x1014, build, 2), 0);
        EXPECT_EQ(wire().size(), 3u);
    }
}

TEST_F(PluginTest, FlushReportsAQuietLine) {
    open();
    EXPECT_EQ(api.vzFlushPort(0), -1019);
    camera->queue_noise(Bytes(12, 0xAA));
    EXPECT_EQ(api.vzFlushPort(0), 0); // ten bytes drained
    EXPECT_EQ(camera->pending_bytes(), 2u);
}

} // namespace
