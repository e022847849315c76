// Decoding on the display thread: encoder-made Kroval frames (mono, colour, trailer line) and
// RVL-made Tessoval frames decode exactly; what is not decodable goes on as received.
#include "camera_fixture.h"

#include "kr7evaluator/modulator.h"
#include "platform/clock.h"
#include "tavrin/display_thread.h"
#include "tavrin/stream.h"
#include "tessoval_test_buffer.h"
#include "vzKroval/vzKroval.h"

#include <QApplication>

#include <filesystem>

using namespace tavrin;
using namespace tavrin_test;

namespace {

// One application for the whole program.
QApplication& app() {
    // QApplication keeps references to argc and argv for its whole life, so they are static like
    // the application itself. It is built on the first call, and later calls return the same
    // object.
    static int argc = 1;
    static char arg0[] = "display_thread_test";
    static char* argv[] = {arg0, nullptr};
    static QApplication a(argc, argv);
    return a;
}

// Row y holds the value 20 + 3 * y throughout, so row 0 is 20 and row 11 is 53. Neighbouring rows
// always differ, so a row decoded to the wrong place shows up in a comparison.
std::vector<std::uint8_t> flat_rows(int width, int height) {
    std::vector<std::uint8_t> image(static_cast<std::size_t>(width) * height);
    for (int y = 0; y < height; ++y)
        std::fill_n(image.begin() + y * width, width, static_cast<std::uint8_t>(20 + 3 * y));
    return image;
}

// A received buffer holding `bytes` as an image of the given geometry.
void fill(PvBuffer& buffer, const std::vector<std::uint8_t>& bytes, std::uint32_t width,
          std::uint32_t height, PvPixelType type = PvPixelMono8) {
    // The image is allocated first because the copy writes straight into its memory. The geometry
    // must therefore give at least bytes.size() bytes, as nothing here checks it.
    buffer.GetImage()->Alloc(width, height, type);
    std::copy(bytes.begin(), bytes.end(), buffer.GetDataPointer());
    buffer.SetAcquired(static_cast<std::uint32_t>(bytes.size()));
}

// Reads width * height bytes from the image's current data pointer, so it fits only formats of one
// byte per pixel without row padding. While a decoded picture is attached it returns that picture,
// otherwise the received bytes.
std::vector<std::uint8_t> shown(const PvBuffer& buffer) {
    const PvImage* image = buffer.GetImage();
    const std::uint8_t* data = image->GetDataPointer();
    return {data, data + std::size_t(image->GetWidth()) * image->GetHeight()};
}

// Most tests call PrepareBuffer, ShowBuffer and FinishBuffer themselves on the test's own thread,
// which makes each step's result checkable without waiting. Only the streaming test at the end
// hands the display thread to a stream.
class DisplayThreadTest : public CameraTest {
protected:
    // The order matters: the camera must run before Connect, and the player needs the connected
    // camera's parameters before a test calls ConfigureDecoding, which turns decoding off when
    // there are none.
    void SetUp() override {
        StartCamera(CameraXml::Full);
        Connect();
        player_.parameters = params();
        thread_.SetPlayer(&player_);
    }
    // The camera in Kroval mode for a window of `window` pixels binned by `binning`.
    std::int32_t kroval_camera(int window, int binning, int height, bool colour = false) {
        // Window_W counts pixels before binning, while Width is set to the length of a coded line.
        // A window of 2048 binned by 2 gives 1024 pixels, and the codec itself says how many bytes
        // such a line takes.
        const int width = window / binning;
        std::int32_t line = 0;
        (colour ? vzKroval_GetModulatedWidthColor : vzKroval_GetModulatedWidth)(width, &line);
        EXPECT_TRUE(params()->SetIntegerValue("Window_W", window).IsOK());
        EXPECT_TRUE(params()->SetIntegerValue("BinningHorizontal", binning).IsOK());
        EXPECT_TRUE(params()->SetIntegerValue("Width", line).IsOK());
        EXPECT_TRUE(params()->SetIntegerValue("Height", height).IsOK());
        EXPECT_TRUE(params()->SetBooleanValue("Kroval_Enable", true).IsOK());
        // The coded lines follow the format the camera sends.
        EXPECT_TRUE(
            params()->SetEnumValue("PixelFormat", PvString(colour ? "BayerRG8" : "Mono8")).IsOK());
        // Nothing takes effect in the display thread until the test calls ConfigureDecoding, so a
        // test can still change parameters or flags after this helper.
        thread_.SetDetectedCodecs(true, true, true, false, colour);
        return line;
    }
    // The inverse of the decoding under test. Rows lie `line` bytes apart, and bytes the encoder
    // leaves untouched stay zero. Colour is coded row by row with the same stride, mono in one
    // call for the whole image.
    std::vector<std::uint8_t> encode(const std::vector<std::uint8_t>& image, int width, int height,
                                     std::int32_t line, bool colour = false) {
        std::vector<std::uint8_t> coded(static_cast<std::size_t>(line) * height, 0);
        if (colour) {
            for (int y = 0; y < height; ++y)
                kr7::ModulateLineColor(image.data() + y * width, coded.data() + y * line, width);
        } else {
            kr7::ModulateImage(image.data(), coded.data(), width, height, line);
        }
        return coded;
    }

    // Members are built in the order declared: the application comes before the display thread,
    // and the filtering and saving objects exist before the ones that take their addresses.
    // Destruction runs the other way round, so those pointers stay valid.
    QApplication& app_ = app();
    ImageFiltering filtering_;
    ImageSaving saving_{&filtering_};
    DisplayThread thread_{nullptr, &filtering_, &saving_, &log_};
};

TEST_F(DisplayThreadTest, KrovalMonoAndColourDecodeExactly) {
    for (const bool colour : {false, true}) {
        SCOPED_TRACE(colour ? "colour" : "mono");
        // Both passes use the same display thread, so the second one also checks that a new
        // ConfigureDecoding switches it from mono to colour.
        const std::int32_t line = kroval_camera(256, 1, 12, colour);
        thread_.ConfigureDecoding();
        const auto image = flat_rows(256, 12);
        PvBuffer buffer;
        fill(buffer, encode(image, 256, 12, line, colour), line, 12,
             colour ? PvPixelBayerRG8 : PvPixelMono8);
        thread_.PrepareBuffer(&buffer);
        // A decoded picture is attached to the received buffer's image in place of its own memory,
        // so from here the buffer reports the decoded width and pixels.
        ASSERT_TRUE(buffer.GetImage()->IsAttached());
        EXPECT_EQ(buffer.GetImage()->GetWidth(), 256u);
        EXPECT_EQ(buffer.GetImage()->GetPixelType(), colour ? PvPixelBayerRG8 : PvPixelMono8);
        EXPECT_EQ(shown(buffer), image);
        // FinishBuffer undoes the attachment: the image has its own memory and coded line width
        // again, ready to receive the next frame.
        thread_.FinishBuffer(&buffer);
        EXPECT_FALSE(buffer.GetImage()->IsAttached());
        EXPECT_EQ(buffer.GetImage()->GetWidth(), static_cast<std::uint32_t>(line));
    }
    EXPECT_EQ(thread_.GetDecodeFailureCount(), 0u);
}

TEST_F(DisplayThreadTest, TrailerLineIsCopied) {
    const std::int32_t line = kroval_camera(128, 1, 8);
    thread_.ConfigureDecoding();
    auto image = flat_rows(128, 8);
    auto coded = encode(image, 128, 8, line);
    // Row 7 is the last of the 8 rows. Its coded content is overwritten with a recognisable filler
    // and the four leading bytes that mark it as a trailer, so it can no longer be decoded as
    // pixels.
    std::uint8_t* trailer = coded.data() + 7 * line;
    std::fill_n(trailer, line, 0x11);
    trailer[0] = 0xFF, trailer[1] = 0x00, trailer[2] = 0xAA, trailer[3] = 0x55;
    PvBuffer buffer;
    fill(buffer, coded, line, 8);
    thread_.PrepareBuffer(&buffer);
    ASSERT_TRUE(buffer.GetImage()->IsAttached());
    // Rows 0 to 6 decode as usual. The last row should carry the trailer bytes as received: cut at
    // 128 if the coded line is longer, padded with zeros if it is shorter.
    auto expected = image;
    std::fill_n(expected.begin() + 7 * 128, 128, 0);
    std::copy_n(trailer, std::min<std::int32_t>(line, 128), expected.begin() + 7 * 128);
    EXPECT_EQ(shown(buffer), expected);
    thread_.FinishBuffer(&buffer);
}

// The picture kept for "Save Current Image" is the decoded one last shown: a buffer decoded but
// not shown (above the display's rate) leaves it, the next shown one replaces it, and without
// decoding the received buffer is the picture.
TEST_F(DisplayThreadTest, TheShownPictureIsTheDecodedOneUntilAnotherIsShown) {
    const std::int32_t line = kroval_camera(128, 1, 8);
    thread_.ConfigureDecoding();
    PvBuffer picture;
    // Before anything has been shown there is no decoded picture to copy, and the call says so by
    // returning false.
    EXPECT_FALSE(thread_.CopyShownPicture(picture));
    const auto first = flat_rows(128, 8);
    // Reversing the bytes turns the row order around: first runs from 20 up to 41, second from 41
    // down to 20. No row is equal in both, so the two pictures cannot be confused.
    const std::vector<std::uint8_t> second(first.rbegin(), first.rend());
    PvBuffer a, b;
    fill(a, encode(first, 128, 8, line), line, 8);
    fill(b, encode(second, 128, 8, line), line, 8);
    // One buffer's way through the display thread. Leaving out ShowBuffer stands for a frame that
    // is decoded but skipped by the display; FinishBuffer follows in either case.
    auto pass = [&](PvBuffer& buffer, bool show) {
        thread_.PrepareBuffer(&buffer);
        if (show)
            thread_.ShowBuffer(&buffer);
        thread_.FinishBuffer(&buffer);
    };
    pass(a, true);
    // The copy is taken after FinishBuffer has detached the decoded memory from the buffer, so the
    // shown picture must outlast the buffer it came with.
    ASSERT_TRUE(thread_.CopyShownPicture(picture));
    EXPECT_EQ(picture.GetImage()->GetWidth(), 128u);
    EXPECT_EQ(picture.GetImage()->GetHeight(), 8u);
    EXPECT_EQ(picture.GetImage()->GetPixelType(), PvPixelMono8);
    EXPECT_EQ(shown(picture), first);
    // The received buffer is back to its coded lines.
    EXPECT_EQ(a.GetImage()->GetWidth(), static_cast<std::uint32_t>(line));

    // Decoding b must not write over the memory that holds the picture of a, which is still the
    // one last shown.
    pass(b, false);
    ASSERT_TRUE(thread_.CopyShownPicture(picture));
    EXPECT_EQ(shown(picture), first);
    // Shows b, a, b in turn, so the kept picture has to change each time, also when decode memory
    // comes into use again.
    for (int i = 0; i < 3; ++i) {
        pass(i % 2 == 0 ? b : a, true);
        ASSERT_TRUE(thread_.CopyShownPicture(picture));
        EXPECT_EQ(shown(picture), i % 2 == 0 ? second : first) << i;
    }
    EXPECT_EQ(thread_.GetDecodeFailureCount(), 0u);

    // With decoding off the call returns false although decoded pictures were shown earlier. An
    // old picture must not be passed off as the current one.
    ASSERT_TRUE(params()->SetBooleanValue("Kroval_Enable", false).IsOK());
    thread_.ConfigureDecoding();
    PvBuffer raw;
    fill(raw, flat_rows(64, 4), 64, 4);
    pass(raw, true);
    EXPECT_FALSE(thread_.CopyShownPicture(picture));
}

TEST_F(DisplayThreadTest, TessovalFramesDecodeExactly) {
    const auto cam = rvltest::makeTessovalBuffer(192, 64, 64, 64);
    ASSERT_TRUE(cam.fits);
    // Kroval has to be off here, because it is the codec that runs when both are enabled.
    params()->SetBooleanValue("Kroval_Enable", false);
    params()->SetBooleanValue("Tessoval_Enable", true);
    params()->SetIntegerValue("Window_W", 192);
    params()->SetIntegerValue("BinningHorizontal", 1);
    // The received image is 48 * 64 = 3072 bytes, a quarter of the 192 * 64 = 12288 pixels it
    // decodes to. The decoded width comes from Window_W and the binning, not from Width.
    params()->SetIntegerValue("Width", 48);
    params()->SetIntegerValue("Height", 64);
    thread_.SetDetectedCodecs(true, false, true, true, false);
    thread_.ConfigureDecoding();
    PvBuffer buffer;
    fill(buffer, cam.buffer, 48, 64);
    thread_.PrepareBuffer(&buffer);
    ASSERT_TRUE(buffer.GetImage()->IsAttached());
    EXPECT_EQ(shown(buffer), cam.image);
    thread_.FinishBuffer(&buffer);

    // A codestream the decoder refuses: shown as received, counted.
    std::vector<std::uint8_t> junk(cam.buffer.size(), 0x5A);
    // Same size and geometry as the good frame, so only the content can make the decoder fail. The
    // buffer is reused, which also shows that the earlier attachment leaves nothing behind.
    fill(buffer, junk, 48, 64);
    thread_.PrepareBuffer(&buffer);
    EXPECT_FALSE(buffer.GetImage()->IsAttached());
    EXPECT_EQ(thread_.GetDecodeFailureCount(), 1u);
}

TEST_F(DisplayThreadTest, WithoutCodecsBuffersPassThrough) {
    thread_.SetDetectedCodecs(false, false, false, false, false);
    thread_.ConfigureDecoding();
    EXPECT_EQ(thread_.GetDecodeBufferSize(), 0u);
    PvBuffer buffer;
    fill(buffer, flat_rows(64, 4), 64, 4);
    // Averages are published after 30 decodes, so 40 passes are enough to expose a pass-through
    // frame that is wrongly timed or counted.
    for (int i = 0; i < 40; ++i) {
        thread_.PrepareBuffer(&buffer);
        EXPECT_FALSE(buffer.GetImage()->IsAttached());
        thread_.FinishBuffer(&buffer);
    }
    EXPECT_EQ(thread_.GetAverageKrovalTime(), 0.0f);
    EXPECT_EQ(thread_.GetAverageTessovalTime(), 0.0f);
    EXPECT_EQ(thread_.GetDecodedCount(), 0u);
}

TEST_F(DisplayThreadTest, BothOnDecodesKrovalAndBinningHalvesTheWidth) {
    // A window of 2048 binned by 2 decodes to 1024 pixels a row, so the decode buffer for 16 rows
    // must hold 1024 * 16 = 16384 bytes.
    kroval_camera(2048, 2, 16);
    params()->SetBooleanValue("Tessoval_Enable", true);
    thread_.SetDetectedCodecs(true, true, true, true, false);
    thread_.ConfigureDecoding();
    const DecodeSettings s = thread_.GetDecodeSettings();
    EXPECT_TRUE(s.krovalEnabled);
    EXPECT_TRUE(s.tessovalEnabled);
    EXPECT_EQ(s.width, 1024);
    EXPECT_EQ(s.height, 16);
    EXPECT_EQ(thread_.GetDecodeBufferSize(), 1024u * 16u);
    const auto image = flat_rows(1024, 16);
    PvBuffer buffer;
    // The line length comes from the display thread's own settings rather than from kroval_camera,
    // so the encoder and decoder agree only if ConfigureDecoding worked it out correctly.
    fill(buffer, encode(image, 1024, 16, static_cast<std::int32_t>(s.modulatedLineBytes)),
         static_cast<std::uint32_t>(s.modulatedLineBytes), 16);
    thread_.PrepareBuffer(&buffer);
    EXPECT_EQ(shown(buffer), image); // the Kroval decoder ran
    thread_.FinishBuffer(&buffer);

    // A binning that reads 0 counts as 1.
    camera_->write_register(0x108, 0); // the binning register
    // The register was written directly, past the parameter. The check below runs only if the
    // parameter really reads 0; the width is then the full window, 2048 / 1, with no division by
    // zero.
    std::int64_t binning = -1;
    if (params()->GetIntegerValue("BinningHorizontal", binning).IsOK() && binning == 0) {
        thread_.ConfigureDecoding();
        EXPECT_EQ(thread_.GetDecodeSettings().width, 2048);
    }
}

TEST_F(DisplayThreadTest, BadFramesGoOnAsReceived) {
    const std::int32_t line = kroval_camera(256, 1, 12);
    thread_.ConfigureDecoding();
    const auto coded = encode(flat_rows(256, 12), 256, 12, line);
    struct Case {
        const char* what;
        std::vector<std::uint8_t> bytes;
        std::int32_t width, height;
    };
    // Only row 5 of the 12 is altered, yet the whole frame must go on undecoded: one bad line is
    // enough to reject it.
    auto wrong_width = coded;
    wrong_width[5 * line] = 4; // a line of 128 pixels
    // The short payload lacks its last coded line and says so with a height of 11, against the 12
    // rows configured. The empty case has neither bytes nor geometry.
    const Case cases[] = {
        {"short payload", std::vector<std::uint8_t>(coded.begin(), coded.end() - line), line, 11},
        {"line of another width", wrong_width, line, 12},
        {"empty", {}, 0, 0},
    };
    std::uint64_t failures = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PvBuffer buffer;
        fill(buffer, c.bytes, static_cast<std::uint32_t>(c.width),
             static_cast<std::uint32_t>(c.height));
        buffer.SetAcquired(static_cast<std::uint32_t>(c.bytes.size()));
        thread_.PrepareBuffer(&buffer);
        EXPECT_FALSE(buffer.GetImage()->IsAttached());
        // The failure counter runs on across the cases, so it must read 1, 2 and 3 in turn.
        EXPECT_EQ(thread_.GetDecodeFailureCount(), ++failures);
        // FinishBuffer is called after a failed decode too, where there is no attachment to undo.
        thread_.FinishBuffer(&buffer);
    }
    // Logged once per run.
    std::size_t logged = 0;
    for (const auto& l : log_.TakeLines())
        logged += l.find("Decoding failed") != std::string::npos;
    // Three frames failed but a single line was logged, so a camera that sends nothing but bad
    // frames does not flood the log.
    EXPECT_EQ(logged, 1u);

    // A configuration the camera cannot be read for turns decoding off.
    player_.parameters = nullptr;
    thread_.ConfigureDecoding();
    EXPECT_FALSE(thread_.GetDecodeSettings().krovalEnabled);
    EXPECT_EQ(thread_.GetDecodeBufferSize(), 0u);
}

TEST_F(DisplayThreadTest, AveragesEveryThirtyDecodes) {
    std::int64_t now = 0;
    // Each reading of the counter moves it on by 2000000, so the readings before and after a
    // decode differ by exactly that, whatever the machine's speed. The lambda refers to `now`,
    // which must live as long as the counter is used.
    thread_.SetCounter([&] { return now += 2000000; }); // every decode takes 2 ms
    const std::int32_t line = kroval_camera(64, 1, 4);
    params()->SetBooleanValue("Tessoval_Enable", false);
    thread_.ConfigureDecoding();
    const auto coded = encode(flat_rows(64, 4), 64, 4, line);
    auto decode = [&](int n) {
        PvBuffer buffer;
        for (int i = 0; i < n; ++i) {
            fill(buffer, coded, line, 4);
            thread_.PrepareBuffer(&buffer);
            thread_.FinishBuffer(&buffer);
        }
    };
    // The average changes only when a group of 30 is complete: after 29 decodes it still reads 0,
    // and the 30th publishes it.
    decode(29);
    EXPECT_EQ(thread_.GetAverageKrovalTime(), 0.0f);
    decode(1);
    EXPECT_FLOAT_EQ(thread_.GetAverageKrovalTime(), 2.0f);
    thread_.SetCounter([&] { return now += 4000000; });
    decode(29);
    EXPECT_FLOAT_EQ(thread_.GetAverageKrovalTime(), 2.0f);
    // The result is 4.0 and not 3.0, the mean over all 60 decodes, so each group of 30 starts from
    // nothing.
    decode(1);
    EXPECT_FLOAT_EQ(thread_.GetAverageKrovalTime(), 4.0f);

    // A reset zeroes the Kroval average and keeps the Tessoval one.
    const auto cam = rvltest::makeTessovalBuffer(192, 64, 64, 64);
    params()->SetBooleanValue("Kroval_Enable", false);
    params()->SetBooleanValue("Tessoval_Enable", true);
    params()->SetIntegerValue("Window_W", 192);
    params()->SetIntegerValue("Width", 48);
    params()->SetIntegerValue("Height", 64);
    thread_.SetDetectedCodecs(true, false, true, true, false);
    thread_.ConfigureDecoding();
    PvBuffer buffer;
    // The counter still steps by 4 ms, so 30 Tessoval decodes give an average of 4.0, kept apart
    // from the Kroval one.
    for (int i = 0; i < 30; ++i) {
        fill(buffer, cam.buffer, 48, 64);
        thread_.PrepareBuffer(&buffer);
        thread_.FinishBuffer(&buffer);
    }
    EXPECT_FLOAT_EQ(thread_.GetAverageTessovalTime(), 4.0f);
    thread_.ConfigureDecoding();
    EXPECT_EQ(thread_.GetAverageKrovalTime(), 0.0f);
    EXPECT_FLOAT_EQ(thread_.GetAverageTessovalTime(), 4.0f);
}

TEST_F(DisplayThreadTest, WhiteBalanceOnRawOrDecoded) {
    // Decoding off: the received image (a grey Bayer mosaic) is balanced as it is.
    thread_.SetDetectedCodecs(false, false, false, false, false);
    thread_.ConfigureDecoding();
    PvBufferConverterRGBFilter filter;
    // The gain starts away from 1.0 so that the balance has something visible to change.
    filter.SetGainR(3.0);
    PvBuffer buffer;
    fill(buffer, std::vector<std::uint8_t>(64 * 4, 100), 64, 4);
    // The request only notes the filter; the balance is worked out while the next buffer passes
    // through, so it has to come before that buffer.
    thread_.RequestWhiteBalance(&filter);
    thread_.PrepareBuffer(&buffer);
    thread_.ShowBuffer(&buffer);
    thread_.FinishBuffer(&buffer);
    EXPECT_DOUBLE_EQ(filter.GetGainR(), 1.0); // grey: all gains equal

    // Decoding on: the decoded rows are what is balanced (the coded bytes would not be grey).
    const std::int32_t line = kroval_camera(64, 1, 4);
    params()->SetBooleanValue("Tessoval_Enable", false);
    thread_.SetDetectedCodecs(true, true, false, false, false);
    thread_.ConfigureDecoding();
    std::vector<std::uint8_t> grey(64 * 4, 90);
    fill(buffer, encode(grey, 64, 4, line), line, 4);
    // The first half left the gain at 1.0. Without setting it back to 3.0, the last check would
    // pass even if no balance took place.
    filter.SetGainR(3.0);
    thread_.RequestWhiteBalance(&filter);
    thread_.PrepareBuffer(&buffer);
    ASSERT_TRUE(buffer.GetImage()->IsAttached());
    thread_.ShowBuffer(&buffer);
    thread_.FinishBuffer(&buffer);
    EXPECT_DOUBLE_EQ(filter.GetGainR(), 1.0);
}

} // namespace

namespace {

// The whole path on the fake camera: stream opened in role 0, display thread started, buffers
// shown, the current image saved as raw while automatic saving is off.
TEST_F(DisplayThreadTest, StreamsAndSavesTheCurrentImage) {
    thread_.SetDetectedCodecs(false, false, false, false, false);
    tavrin::Setup setup;
    std::unique_ptr<Stream> stream(Stream::Create(info_, &controller_));
    // The stream is opened before the camera is told its destination, because the local port to
    // send to is known only once it is open.
    ASSERT_TRUE(stream->Open(setup, info_, 0).IsOK());
    EXPECT_TRUE(stream->IsOpen());
    EXPECT_NE(static_cast<StreamGEV*>(stream.get())->GetLocalPort(), 0);
    ASSERT_TRUE(device_->ApplyStreamDestination(setup, stream.get(), 0).IsOK());
    BufferOptions options;
    // The buffer count is applied to the pipeline before Start, which sets the display thread
    // running on it.
    options.SetBufferCount(4);
    ASSERT_TRUE(options.ApplyTo(*stream->GetPipeline()).IsOK());
    stream->Start(&thread_, &saving_, &options, params());
    EXPECT_TRUE(stream->IsStreaming());
    stream->ResetPipeline(static_cast<std::uint32_t>(device_->GetDevice()->GetPayloadSize()));
    // The command acquisition runs without a state manager in this test (no CompleteConnect of
    // the stream): start it directly.
    ASSERT_TRUE(params()->ExecuteCommand("AcquisitionStart").IsOK());
    // Polls every 2 ms for at most 10 seconds. Retrieval is tried before the deadline is looked
    // at, and if no buffer ever arrives the pointer stays null and the assertion below ends the
    // test.
    PvBuffer* latest = nullptr;
    for (platform::clock::Deadline d(10000);
         !thread_.RetrieveLatestBuffer(&latest).IsOK() && !d.expired();)
        platform::clock::sleep_ms(2);
    ASSERT_NE(latest, nullptr);
    // A retrieved buffer is held until it is released. It is given back here, before
    // SaveCurrentImage asks the display thread for the picture.
    thread_.ReleaseLatestBuffer();
    params()->ExecuteCommand("AcquisitionStop");

    const std::string dir = ::testing::TempDir() + "/tavrin_current_image";
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    saving_.SetSavePath(dir);
    saving_.SetFormat(FormatRaw);
    // Saving the current image is an explicit request: it works with automatic saving off and does
    // not add to the saved count.
    saving_.SetEnabled(false);
    EXPECT_TRUE(saving_.SaveCurrentImage(thread_));
    EXPECT_EQ(saving_.GetSavedCount(), 0u);
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir))
        names.push_back(e.path().filename().string());
    ASSERT_EQ(names.size(), 1u);
    EXPECT_NE(names[0].find("_w64_h48_p"), std::string::npos) << names[0];
    // A single image cannot be saved in a video format, so the same call is now refused although a
    // picture is there.
    saving_.SetFormat(FormatMP4);
    EXPECT_FALSE(saving_.SaveCurrentImage(thread_));

    stream->Stop();
    EXPECT_FALSE(stream->IsStreaming());
    EXPECT_TRUE(stream->Close().IsOK());
}

} // namespace
