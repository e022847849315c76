// Kroval colour lines streamed from the simulated KR7 camera: the display thread decodes each
// received buffer on the codec's workers while the stream goes on filling the others, and every
// decoded frame equals a decode of the coded frame the camera sent for that block.
#include "camera_fixture.h"

#include "gigevision/coded_camera.h"
#include "kr7evaluator/modulator.h"
#include "platform/clock.h"
#include "tavrin/display_thread.h"
#include "tavrin/stream.h"
#include "vazi/display_wnd.h"
#include "vzKroval/vzKroval.h"

#include <QApplication>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <mutex>

using namespace tavrin;
using namespace tavrin_test;
using simulators::gigevision::CodedCamera;

namespace {

// Built on the first call and kept until the program exits. QApplication takes argc by reference
// and goes on using argc and argv for its whole life, so both are static like the object itself.
QApplication& app() {
    static int argc = 1;
    static char arg0[] = "kroval_stream_test";
    static char* argv[] = {arg0, nullptr};
    static QApplication a(argc, argv);
    return a;
}

// The decoded frames by block ID, as the display thread hands them on.
class CapturingDisplayThread : public DisplayThread {
public:
    using DisplayThread::DisplayThread;
    // Runs on the display thread. The base method goes first, so that the image read below is what
    // it left in the buffer; the rest copies that image out under the lock, since the test thread
    // reads the same members.
    void PrepareBuffer(PvBuffer* buffer) override {
        DisplayThread::PrepareBuffer(buffer);
        if (buffer == nullptr || !buffer->GetOperationResult().IsOK())
            return; // blocks with lost packets are not the camera's frames
        const PvImage* image = buffer->GetImage();
        std::lock_guard lock(mutex_);
        // An image without attached memory has no pixels to copy. It is counted here instead of
        // being skipped in silence, and the test requires the count to stay at zero.
        if (!image->IsAttached()) {
            ++undecoded_;
            return;
        }
        const std::uint8_t* data = image->GetDataPointer();
        // A block ID that came twice would overwrite its earlier picture, so the map holds one
        // frame for a block, the latest.
        Frame& f = frames_[buffer->GetBlockID()];
        f.width = image->GetWidth();
        f.height = image->GetHeight();
        // The pixels are copied because the buffer goes back to the stream after this call. One
        // byte a pixel and rows without padding are assumed, which fits the BayerRG8 format the
        // test sets.
        f.pixels.assign(data, data + std::size_t(f.width) * f.height);
    }
    struct Frame {
        std::uint32_t width = 0, height = 0;
        std::vector<std::uint8_t> pixels;
    };
    // Returns a copy made under the lock, so the caller can walk it while the display thread goes
    // on adding frames.
    std::map<std::uint64_t, Frame> Frames() {
        std::lock_guard lock(mutex_);
        return frames_;
    }
    int Undecoded() {
        std::lock_guard lock(mutex_);
        return undecoded_;
    }

private:
    std::mutex mutex_;
    std::map<std::uint64_t, Frame> frames_;
    int undecoded_ = 0;
};

// The least of a player that the display thread and the device need here: Kroval present, Tessoval
// absent and no check boxes.
class KrovalPlayer : public IPlayer {
public:
    PvGenParameterArray* GetDeviceParameters() override { return parameters; }
    bool HasKroval() const override { return true; }
    bool HasTessoval() const override { return false; }
    ICheckBox* KrovalCheckBox() override { return nullptr; }
    ICheckBox* TessovalCheckBox() override { return nullptr; }
    // Null until the device is connected. The array belongs to the device, so it must not be used
    // once the device is gone.
    PvGenParameterArray* parameters = nullptr;
};

// Binary mode keeps the bytes as they are on disk. A file that can't be opened gives an empty
// string, which the size and content checks of the test then catch.
std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// What the camera sent for `block`: the ramp's rows as two-channel coded lines.
std::vector<std::uint8_t> sent(std::uint32_t width, std::uint32_t height, std::uint64_t block,
                               std::int32_t line) {
    // The ramp depends on the block ID, so a frame decoded from the wrong buffer would not match
    // its own block.
    const auto ramp = CodedCamera::Ramp(width, height, block);
    // `line` is the coded length of a row in bytes, while a ramp row is `width` bytes: row y is
    // read at y * width and written at y * line.
    std::vector<std::uint8_t> coded(std::size_t(line) * height);
    for (std::uint32_t y = 0; y < height; ++y)
        kr7::ModulateLineColor(ramp.data() + std::size_t(y) * width, coded.data() + y * line,
                               static_cast<std::int32_t>(width));
    return coded;
}

// Puts device, stream and display thread together by hand, in an order that matters: connect, open
// the stream, point the device at it, choose format and codec, and start the camera last. What the
// display thread captured is then compared with a separate decode.
TEST(KrovalStream, EveryColourFrameDecodesAsItWasSent) {
    if (!private_network())
        GTEST_SKIP() << "no private network";
    app();
    simulators::gigevision::CodedCameraOptions options;
    options.window_w = 1024;
    options.height = 32;
    options.enabled = true;
    // At 5000 microseconds a frame, the 40 frames waited for below take about 0.2 seconds at the
    // least.
    options.frame_period_us = 5000;
    CodedCamera camera(options);
    ASSERT_TRUE(camera.running());

    PvSystem system;
    system.SetDetectionTimeout(300);
    const PvDeviceInfo* info = nullptr;
    ASSERT_TRUE(system.FindDevice(PvString(options.address), &info).IsOK());
    RecordingController controller;
    LogBuffer log;
    ImageFiltering filtering;
    ImageSaving saving(&filtering);
    PvDisplayWnd window;
    WindowDisplaySink<PvDisplayWnd> sink(window);
    // It takes the addresses of the sink, filter, saving and log, so it is declared after them and
    // destroyed before them.
    CapturingDisplayThread display(&sink, &filtering, &saving, &log);
    KrovalPlayer player;
    display.SetPlayer(&player);
    tavrin::Setup setup;
    BufferOptions buffers;
    buffers.CopyFrom(BufferOptions::Defaults());

    std::unique_ptr<Device> device(Device::Create(info, &controller, &log));
    std::uint16_t channel = setup.GetDefaultChannel();
    ASSERT_TRUE(device
                    ->Connect(nullptr, setup, info, channel,
                              Device::DefaultCommunicationText(info->GetType()))
                    .IsOK());
    device->SetPlayer(&player);
    // Declared after the device, so that the stream is destroyed first on an early return too.
    std::unique_ptr<Stream> stream(Stream::Create(info, &controller));
    ASSERT_TRUE(stream->Open(setup, info, channel).IsOK());
    device->SetDeviceClass(info->GetClass());
    // Needs the opened stream, since the device is told to send to where that stream receives.
    ASSERT_TRUE(device->ApplyStreamDestination(setup, stream.get(), channel).IsOK());
    device->CompleteConnect(stream->GetStream());
    PvGenParameterArray* params = device->GetParameters();
    player.parameters = params;
    ASSERT_TRUE(params->SetEnumValue("PixelFormat", PvString("BayerRG8")).IsOK());
    // The device's sink copies the coded line length to "Width".
    ASSERT_TRUE(params->SetBooleanValue("Kroval_Enable", true).IsOK());
    // Reads the device's parameters, so it has to follow the pixel format and Kroval_Enable; the
    // check below makes sure the colour decode was chosen before a frame arrives.
    display.DetectCodecs(params);
    ASSERT_TRUE(display.GetDecodeSettings().colour);
    ASSERT_TRUE(buffers.ApplyTo(*stream->GetPipeline()).IsOK());
    stream->Start(&display, &saving, &buffers, params);
    // The payload size is read only now, after the format and the codec were set, as both can
    // change how large a block is.
    stream->ResetPipeline(static_cast<std::uint32_t>(device->GetDevice()->GetPayloadSize()));
    ASSERT_TRUE(device->StartAcquisition().IsOK());
    constexpr std::size_t kFrames = 40;
    // Running out of time is no failure here; the frame count checked after the stop reports it.
    for (platform::clock::Deadline d(60000); display.Frames().size() < kFrames && !d.expired();)
        platform::clock::sleep_ms(5);
    device->StopAcquisitionIfApplicable();

    // The current image, saved while the display thread still runs, is the decoded picture of
    // a frame shown, as raw data and as a bitmap.
    const std::filesystem::path folder =
        std::filesystem::path(::testing::TempDir()) / "tavrin_kroval_current_image";
    // Clears what an earlier run left, so that the files read below were written by this one.
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    saving.SetSavePath(folder.string());
    std::map<std::int32_t, std::string> saved;
    for (const std::int32_t format : {FormatRaw, FormatBMP}) {
        saving.SetFormat(format);
        std::string where;
        // `where` is used as the path of the saved file later on, and it is also the message if
        // saving fails.
        EXPECT_TRUE(saving.SaveCurrentImage(display, &where)) << where;
        saved[format] = where;
    }
    stream->Stop();

    // Taken after the stop, so frames shown between the end of the wait and the stop are checked
    // as well, and there may be more than 40.
    const auto frames = display.Frames();
    EXPECT_GE(frames.size(), kFrames);
    EXPECT_EQ(display.Undecoded(), 0);
    EXPECT_EQ(display.GetDecodeFailureCount(), 0u);
    const std::uint32_t width = camera.line_pixels();
    std::int32_t line = 0;
    // Gives the coded bytes of a row for this pixel width; 0 means success, here and for the
    // decode below.
    ASSERT_EQ(vzKroval_GetModulatedWidthColor(static_cast<std::int32_t>(width), &line), 0);
    for (const auto& [block, frame] : frames) {
        SCOPED_TRACE("block " + std::to_string(block));
        ASSERT_EQ(frame.width, width);
        ASSERT_EQ(frame.height, options.height);
        const auto coded = sent(width, options.height, block, line);
        std::vector<std::uint8_t> expected(std::size_t(width) * options.height);
        // The reference is a decode of the coded ramp and not the ramp itself, so the test does
        // not depend on the codec giving back the exact input.
        ASSERT_EQ(vzKroval_DeModulateImageColor(expected.data(), coded.data(),
                                                static_cast<std::int32_t>(width),
                                                static_cast<std::int32_t>(options.height), line),
                  0);
        EXPECT_EQ(frame.pixels, expected);
    }
    const std::string raw = read_file(saved[FormatRaw]);
    EXPECT_NE(saved[FormatRaw].find("_w" + std::to_string(width) + "_h" +
                                    std::to_string(options.height) + "_pBayerRG8.bin"),
              std::string::npos)
        << saved[FormatRaw];
    // Which frame was the current one at the moment of saving is not known, so a match with one of
    // them is enough.
    EXPECT_TRUE(std::any_of(frames.begin(), frames.end(), [&](const auto& f) {
        return raw == std::string(f.second.pixels.begin(), f.second.pixels.end());
    })) << "the saved raw picture is no decoded frame";
    // The image files are of the decoded picture's size.
    const std::string bmp = read_file(saved[FormatBMP]);
    // In a BMP file the width is at byte 18 and the height at byte 22, four bytes each, so both
    // can be read once there are 26 bytes.
    ASSERT_GE(bmp.size(), 26u);
    // Little-endian bytes put together by hand. The cast to an unsigned byte stops a char such as
    // 0x90 from being sign-extended over the higher bytes; 00 04 00 00 gives 4 << 8 = 1024.
    auto le32 = [&](std::size_t at) {
        return std::int32_t(std::uint8_t(bmp[at]) | std::uint8_t(bmp[at + 1]) << 8 |
                            std::uint8_t(bmp[at + 2]) << 16 | std::uint8_t(bmp[at + 3]) << 24);
    };
    EXPECT_EQ(le32(18), std::int32_t(width));
    // A BMP stored from the top row down has a negative height, so only the magnitude is compared.
    EXPECT_EQ(std::abs(le32(22)), std::int32_t(options.height));
    stream->Close();
    device->Disconnect();
}

} // namespace
