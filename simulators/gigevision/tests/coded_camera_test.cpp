// The coding camera: its ramp coded without loss, the coding switch in its description, its
// current IP address described as an address, the width that follows coding and binning, and
// frames that decode to the block's ramp.
#include "gigevision/coded_camera.h"

#include <gtest/gtest.h>

#include <memory>

#include "kr7evaluator/modulator.h"
#include "platform/gige/testing.h"
#include "vazi/device.h"
#include "vazi/pipeline.h"
#include "vazi/stream.h"
#include "vzKroval/kroval_lines.h"
#include "vzKroval/vzKroval.h"

namespace {

using simulators::gigevision::CodedCamera;
using simulators::gigevision::CodedCameraOptions;

// Tests the coding camera from the outside in three stages: the ramp and codec alone, the text of
// the XML description, and a live camera reached through the device and stream classes. The
// fixture's Start() brings up a camera and connects to it, and NextBuffers() then streams a number
// of frames into a check supplied by the test. Frames are compared with the ramp for their own
// block ID, so no test depends on which block comes first. The private network is entered during
// static initialization, before the tests run.
const bool g_private_network = platform::gige::testing::enter_private_network();

// Covers six combinations of line kind and block ID.
TEST(CodedCameraRamp, KrovalCodesItWithoutLoss) {
    for (const bool color : {false, true})
        for (const uint64_t block : {1u, 37u, 200u}) {
            const uint32_t width = 1024, height = 3;
            const auto ramp = CodedCamera::Ramp(width, height, block);
            const auto kind = color ? kroval::LineKind::Color : kroval::LineKind::Mono;
            const int32_t line = kroval::ModulatedLineBytes(width, kind);
            std::vector<uint8_t> coded(static_cast<size_t>(line) * height);
            // Each row is coded separately and placed line bytes after the previous one; the
            // decoder then takes the whole image at once and is given that distance as its last
            // argument.
            for (uint32_t y = 0; y < height; ++y)
                if (color)
                    kr7::ModulateLineColor(ramp.data() + y * width, coded.data() + y * line, width);
                else
                    kr7::ModulateImage(ramp.data() + y * width, coded.data() + y * line, width, 1,
                                       line);
            std::vector<uint8_t> decoded(ramp.size());
            const auto decode = color ? vzKroval_DeModulateImageColor : vzKroval_DeModulateImage;
            ASSERT_EQ(decode(decoded.data(), coded.data(), width, height, line), 0);
            EXPECT_EQ(decoded, ramp) << color << " " << block;
        }
    // The ramp moves from frame to frame.
    EXPECT_NE(CodedCamera::Ramp(64, 1, 1), CodedCamera::Ramp(64, 1, 2));
}

class CodedCameraTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Where the private network is not available the device tests are skipped with the reason
        // instead of failing.
        if (!g_private_network)
            GTEST_SKIP() << platform::gige::testing::private_network_problem();
    }
    void Start(CodedCameraOptions o) {
        // Sets a 5 ms period whatever the caller's options say, so the tests get their frames
        // quickly.
        o.frame_period_us = 5000;
        camera_ = std::make_unique<CodedCamera>(o);
        ASSERT_TRUE(camera_->running());
        PvResult r;
        device_.reset(PvDevice::CreateAndConnect(PvString(o.address.c_str()), &r));
        ASSERT_TRUE(device_) << r.GetDescription().GetAscii();
    }
    std::int64_t Integer(const char* name) {
        // Starts at -1 so that a failed read also shows up in the caller's comparison, since
        // EXPECT_TRUE lets the test go on.
        std::int64_t v = -1;
        EXPECT_TRUE(device_->GetParameters()->GetIntegerValue(name, v).IsOK()) << name;
        return v;
    }
    // The next buffer the camera sends, checked against `check` (data, size, block ID).
    template <typename Check>
    void NextBuffers(int count, Check check) {
        PvResult r;
        // Declared before the pipeline, so it is destroyed after it: the pipeline works on this
        // stream and must not outlive it. PvStream::Free is the deleter because the object comes
        // from the library's own factory.
        std::unique_ptr<PvStream, void (*)(PvStream*)> stream(
            PvStream::CreateAndOpen(PvString(camera_->options().address.c_str()), &r),
            PvStream::Free);
        ASSERT_TRUE(stream) << r.GetDescription().GetAscii();
        PvPipeline pipeline(stream.get());
        pipeline.SetBufferCount(4);
        // Sized from the device's current payload, so a test has to set its features before
        // calling this.
        pipeline.SetBufferSize(static_cast<uint32_t>(device_->GetPayloadSize()));
        ASSERT_TRUE(pipeline.Start().IsOK());
        ASSERT_TRUE(device_->GetParameters()->ExecuteCommand("AcquisitionStart").IsOK());
        for (int i = 0; i < count; ++i) {
            PvBuffer* b = nullptr;
            PvResult op;
            ASSERT_TRUE(pipeline.RetrieveNextBuffer(&b, 5000, &op).IsOK());
            ASSERT_TRUE(op.IsOK());
            // The data pointer is good only during the check, because the buffer goes back to the
            // pipeline right after it.
            check(b->GetDataPointer(), b->GetAcquiredSize(), b->GetBlockID());
            pipeline.ReleaseBuffer(b);
        }
        // Stops the camera before the pipeline, so that frames are no longer being sent when the
        // buffers are withdrawn.
        device_->GetParameters()->ExecuteCommand("AcquisitionStop");
        pipeline.Stop();
    }

    struct Free {
        void operator()(PvDevice* d) const { PvDevice::Free(d); }
    };
    std::unique_ptr<CodedCamera> camera_;
    // Declared after camera_ and therefore destroyed first, which disconnects the device while the
    // camera is still there to answer.
    std::unique_ptr<PvDevice, Free> device_;
};

// The codec switch is documented in the camera's category, escaped as XML wants it.
TEST(CodedCameraXml, KrovalSwitchHasItsDescription) {
    const std::string xml = simulators::gigevision::CodedCameraXml({});
    const std::size_t node = xml.find("<Boolean Name=\"Kroval_Enable\"");
    ASSERT_NE(node, std::string::npos);
    const std::size_t end = xml.find("</Boolean>", node);
    const std::size_t description = xml.find(
        "<Description>Codes each line before sending (&lt;1 ms &amp; lossless)</Description>",
        node);
    // Also fails when the text is missing altogether, since npos is larger than the position of
    // the closing tag.
    EXPECT_LT(description, end);
    const std::size_t category = xml.find("<Category Name=\"CameraControl\"");
    EXPECT_LT(category, xml.find("<pFeature>Kroval_Enable</pFeature>"));
    // Only that feature has one.
    EXPECT_EQ(xml.find("<Description>", description + 1), std::string::npos);
}

// The camera's current IP address is described as an address, as cameras describe it, so that
// feature windows show it dotted; a plain integer is a number.
TEST_F(CodedCameraTest, CurrentIpAddressIsDescribedAsAnAddress) {
    Start({});
    PvGenParameterArray* p = device_->GetParameters();
    const struct {
        const char* name;
        PvGenRepresentation representation;
    } rows[] = {{"GevCurrentIPAddress", PvGenRepresentationIPV4Address},
                {"Width", PvGenRepresentationPureNumber}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        PvGenInteger* integer = p->GetInteger(row.name);
        ASSERT_NE(integer, nullptr);
        // Starts from a representation that neither row expects, so a call that reports success
        // without setting it would still fail the comparison.
        PvGenRepresentation representation = PvGenRepresentationLinear;
        ASSERT_TRUE(integer->GetRepresentation(representation).IsOK());
        EXPECT_EQ(representation, row.representation);
    }
    EXPECT_EQ(Integer("GevCurrentIPAddress"), 0x7F000001); // 127.0.0.1
}

TEST_F(CodedCameraTest, WidthInterfaceFollowsTheCodingAndTheBinning) {
    CodedCameraOptions o;
    o.height = 8;
    Start(o);
    PvGenParameterArray* p = device_->GetParameters();
    PvString model;
    ASSERT_TRUE(p->GetStringValue("DeviceModelName", model).IsOK());
    EXPECT_NE(model.str().find("KR7"), std::string::npos);
    // With the default options, before any feature is set, both widths are the plain 2048 pixels.
    EXPECT_EQ(Integer("WidthInterface"), 2048);
    EXPECT_EQ(Integer("Width"), 2048);
    struct Case {
        int64_t window, binning;
        bool on;
        const char* format;
        int64_t bytes;
    };
    // Binning divides the window before coding: 2048 with binning 2 leaves 1024 pixels, whose
    // coded length depends on the line kind. With coding off, Mono8 takes one byte per pixel, so
    // the last row expects 1024.
    const Case cases[] = {
        {2048, 1, true, "Mono8", kroval::ModulatedLineBytes(2048, kroval::LineKind::Mono)},
        {2048, 2, true, "Mono8", kroval::ModulatedLineBytes(1024, kroval::LineKind::Mono)},
        {1056, 1, true, "Mono8", kroval::ModulatedLineBytes(1056, kroval::LineKind::Mono)},
        {2048, 2, true, "BayerRG8", kroval::ModulatedLineBytes(1024, kroval::LineKind::Color)},
        {2048, 2, false, "Mono8", 1024},
    };
    for (const Case& c : cases) {
        // Every case sets all four features, so none of them relies on what the previous one left
        // behind.
        ASSERT_TRUE(p->SetIntegerValue("Window_W", c.window).IsOK());
        ASSERT_TRUE(p->SetIntegerValue("BinningHorizontal", c.binning).IsOK());
        ASSERT_TRUE(p->SetBooleanValue("Kroval_Enable", c.on).IsOK());
        ASSERT_TRUE(p->SetEnumValue("PixelFormat", PvString(c.format)).IsOK());
        EXPECT_EQ(Integer("WidthInterface"), c.bytes) << c.window << "/" << c.binning;
    }
}

TEST_F(CodedCameraTest, KrovalLinesDecodeToTheRampOfTheBlock) {
    CodedCameraOptions o;
    o.height = 16;
    Start(o);
    PvGenParameterArray* p = device_->GetParameters();
    ASSERT_TRUE(p->SetBooleanValue("Kroval_Enable", true).IsOK());
    ASSERT_TRUE(p->SetIntegerValue("BinningHorizontal", 2).IsOK());
    // Read only after coding and binning are set, since it follows both.
    const std::int64_t line = Integer("WidthInterface");
    // The host has to carry the coded length over into Width; the payload is then that many bytes
    // for each of the 16 lines, as the next check confirms.
    ASSERT_TRUE(p->SetIntegerValue("Width", line).IsOK());
    ASSERT_EQ(device_->GetPayloadSize(), line * 16);
    NextBuffers(3, [&](const uint8_t* data, uint32_t size, uint64_t block) {
        ASSERT_EQ(size, line * 16);
        // The decoded image is 1024 pixels wide, the default window of 2048 halved by the binning,
        // while the received lines have the coded length.
        std::vector<uint8_t> decoded(1024 * 16);
        ASSERT_EQ(
            vzKroval_DeModulateImage(decoded.data(), data, 1024, 16, static_cast<int32_t>(line)),
            0);
        EXPECT_EQ(decoded, CodedCamera::Ramp(1024, 16, block)) << block;
    });
}

TEST_F(CodedCameraTest, UncodedFramesAreTheRampMono8OrMono10) {
    CodedCameraOptions o;
    o.window_w = 256;
    o.height = 4;
    Start(o);
    NextBuffers(2, [&](const uint8_t* data, uint32_t size, uint64_t block) {
        ASSERT_EQ(size, 256u * 4);
        EXPECT_EQ(std::vector<uint8_t>(data, data + size), CodedCamera::Ramp(256, 4, block));
    });
    // Changed between two streaming runs: the first call has stopped acquisition, and the second
    // sizes its buffers from the new payload.
    ASSERT_TRUE(device_->GetParameters()->SetEnumValue("PixelFormat", PvString("Mono10")).IsOK());
    NextBuffers(1, [&](const uint8_t* data, uint32_t size, uint64_t block) {
        // Each pixel now takes two bytes, so the frame grows from 1024 to 2048 bytes.
        ASSERT_EQ(size, 256u * 4 * 2);
        const auto ramp = CodedCamera::Ramp(256, 4, block);
        // Samples arrive low byte first and hold the 8-bit ramp value shifted up by two bits: 200
        // becomes 800, sent as 0x20 and 0x03.
        for (size_t i = 0; i < ramp.size(); ++i)
            ASSERT_EQ(data[2 * i] | data[2 * i + 1] << 8, ramp[i] << 2) << i;
    });
}

} // namespace
