// The GigE 3D camera through vAZI in a private network: each model's features, the frame height
// its settings need, frames with their points and time stamps, and the serial port to the head.
#include "gige3d/camera3d.h"

#include <gtest/gtest.h>

#include <cstring>

#include "platform/clock.h"
#include "platform/gige.h"
#include "platform/gige/testing.h"
#include "vazi/device.h"
#include "vazi/pipeline.h"
#include "vazi/serial_port.h"

namespace {

namespace layout = orv3d::vzxpeakfinder::layout;
using simulators::gige3d::Camera3D;
using simulators::gige3d::CameraOptions;

// Set during static initialization, before main runs a test. The fixture skips its tests when this
// is false; the description test needs no network and runs regardless.
const bool g_private_network = platform::gige::testing::enter_private_network();

// Checks the generated XML through the feature parser alone, without a camera. The lacks lists
// matter as much as the has lists: they catch a wrong model mask in the table.
TEST(Gige3dDescription, EachModelHasItsOwnFeatureNames) {
    struct Case {
        int32_t model;
        std::vector<const char*> has, lacks;
    };
    const Case cases[] = {
        {layout::kF2, {"PeakDetector_Mode", "EnStatusLine"}, {"Window_H", "Peak0_3DH"}},
        {layout::kF3, {"PeakDetector_Mode", "Window_H"}, {"PeakDetector_NrOfPeaks", "Peak0_3DH"}},
        {layout::kF4,
         {"PeakDetector_NrOfPeaks", "PeakDetector_DataFormat3D", "Peak0_3DH", "Peak1_3DH",
          "Peak0_3DY", "Peak1_3DY", "Peak0_2DY", "Peak1_2DY"},
         {"LineFinder_Mode", "Window_H"}},
        {layout::kF6,
         {"LineFinder_Mode", "LineFinder_DataFormat3D", "Peak0_3DY"},
         {"PeakDetector_Mode", "Peak1_3DH", "Peak1_3DY", "Peak0_2DY"}},
    };
    // Zeroed memory stands in for the camera's registers. The table's highest register, 0x207C,
    // lies well inside the 0x10000 bytes, so a feature's address can serve directly as an index.
    std::vector<uint8_t> memory(0x10000, 0);
    auto read = [&](uint64_t a, uint32_t n, void* b) {
        std::memcpy(b, memory.data() + a, n);
        return platform::gige::Status{0};
    };
    auto write = [&](uint64_t a, uint32_t n, const void* b) {
        std::memcpy(memory.data() + a, b, n);
        return platform::gige::Status{0};
    };
    for (const auto& c : cases) {
        CameraOptions o;
        o.model = c.model;
        platform::gige::Status s = 0;
        auto features =
            platform::gige::Features::from_xml(simulators::gige3d::GenerateXml(o), read, write, s);
        // Fatal, because the pointer is used right below.
        ASSERT_TRUE(features) << c.model;
        platform::gige::FeatureParameters p;
        for (const char* name : c.has)
            EXPECT_EQ(features->parameters(name, p), 0) << c.model << " " << name;
        for (const char* name : c.lacks)
            EXPECT_NE(features->parameters(name, p), 0) << c.model << " " << name;
        // Names that must exist for every case: table rows for all models, a constant, and the two
        // formula nodes that GenerateXml adds by hand.
        for (const char* name : {"TriggerSource", "ExposureTime", "Counter_MissedTriggerReset",
                                 "SerialPortRegisterBase", "HeightInterface", "PayloadSize"})
            EXPECT_EQ(features->parameters(name, p), 0) << c.model << " " << name;
    }
    // Every model's description parses whole: its formulas evaluate.
    for (int32_t model = 0; model < 6; ++model) {
        CameraOptions o;
        o.model = model;
        platform::gige::Status s = 0;
        auto features =
            platform::gige::Features::from_xml(simulators::gige3d::GenerateXml(o), read, write, s);
        ASSERT_TRUE(features) << model;
        std::int64_t v = -1;
        // Only the status is checked. The registers are all 0 here, so the value says little; a
        // formula with an undeclared variable or a syntax error should show as a failed read.
        EXPECT_EQ(features->get_integer("HeightInterface", v), 0) << model;
        EXPECT_EQ(features->get_integer("PayloadSize", v), 0) << model;
    }
}

// Holds a simulated camera and a host connection to it. A test fills in its options and calls
// Start before it uses Integer or device_.
class Gige3d : public ::testing::Test {
protected:
    void SetUp() override {
        // A skip in SetUp keeps the test body from running, so no camera is started outside the
        // private network.
        if (!g_private_network)
            GTEST_SKIP() << platform::gige::testing::private_network_problem();
    }

    void Start(CameraOptions o) {
        // The camera has to be running before the host connects to its address.
        camera_ = std::make_unique<Camera3D>(o);
        ASSERT_TRUE(camera_->running());
        PvResult r;
        device_.reset(PvDevice::CreateAndConnect(PvString("127.0.0.1"), &r));
        ASSERT_TRUE(device_) << r.GetDescription().GetAscii();
    }

    std::int64_t Integer(const char* name) {
        // The -1 comes back if the read fails, so a comparison in the caller fails too, besides
        // the failure reported here with the feature's name.
        std::int64_t v = -1;
        EXPECT_TRUE(device_->GetParameters()->GetIntegerValue(name, v).IsOK()) << name;
        return v;
    }

    // A PvDevice is given back through PvDevice::Free, not with delete.
    struct Free {
        void operator()(PvDevice* d) const { PvDevice::Free(d); }
    };
    std::unique_ptr<Camera3D> camera_;
    // Declared after camera_ and therefore destroyed before it: the host disconnects while the
    // camera still answers.
    std::unique_ptr<PvDevice, Free> device_;
};

TEST_F(Gige3d, IdentityAndTheHeightTheSettingsNeed) {
    CameraOptions o;
    o.model = layout::kF4;
    Start(o);
    PvString text;
    device_->GetParameters()->GetStringValue("DeviceModelName", text);
    EXPECT_EQ(text, "Tesk 3D F4");
    device_->GetParameters()->GetStringValue("DeviceVendorName", text);
    EXPECT_EQ(text, "Velzora AG");
    EXPECT_EQ(dynamic_cast<PvDeviceGEV*>(device_.get())->GetMACAddress(), "00:0a:bc:de:f1:23");
    // Eight image rows plus five rows for one peak. "Height" is the register's start value and
    // "HeightInterface" the formula's result; at the start they must agree.
    EXPECT_EQ(Integer("Height"), 8 + 5);
    EXPECT_EQ(Integer("HeightInterface"), 8 + 5);
    PvGenParameterArray* p = device_->GetParameters();
    // From here on the steps build on one another, as each setting stays in its register for the
    // next check. The second peak adds five rows.
    p->SetIntegerValue("PeakDetector_NrOfPeaks", 2);
    EXPECT_EQ(Integer("HeightInterface"), 8 + 10);
    // Without the 2D image its eight rows drop out, and the two peaks' ten rows remain.
    p->SetEnumValue("PeakDetector_Mode", PvString("Mode_3Donly"));
    EXPECT_EQ(Integer("HeightInterface"), 10);
    // Four combined frames of ten rows make 40. The factor applies in this mode alone.
    p->SetBooleanValue("FrameCombine_Enable", true);
    p->SetIntegerValue("FrameCombine_NrOfFrames", 4);
    EXPECT_EQ(Integer("HeightInterface"), 40);
    // Frame combining is still on but no longer counts: the 2D mode gives just the image rows.
    p->SetEnumValue("PeakDetector_Mode", PvString("Mode_2Donly"));
    EXPECT_EQ(Integer("HeightInterface"), 8);
}

TEST_F(Gige3d, LineFinderRowsFollowTheDataFormat) {
    CameraOptions o;
    o.model = layout::kF6;
    // Mode 2 is 3D only, so the height is the peak rows by themselves; data format 2 has two of
    // them.
    o.mode = 2;
    o.data_format = 2;
    Start(o);
    EXPECT_EQ(Integer("Height"), 2);
    // One format from each remaining branch of the formula: 0 gives 5 rows, 3 gives 4, and 5 gives
    // 3.
    for (const auto& [format, rows] : {std::pair{0, 5}, {3, 4}, {5, 3}}) {
        device_->GetParameters()->SetIntegerValue("LineFinder_DataFormat3D", format);
        EXPECT_EQ(Integer("HeightInterface"), rows) << format;
    }
}

TEST_F(Gige3d, FramesCarryTheirBlocksPointsAndTimeStamps) {
    CameraOptions o;
    o.model = layout::kF5;
    o.pixel_format = 1; // Mono10: two bytes a pixel
    Start(o);
    PvResult r;
    // The stream is released through PvStream::Free. It is declared before the pipeline that uses
    // it, so it outlives the pipeline.
    std::unique_ptr<PvStream, void (*)(PvStream*)> stream(
        PvStream::CreateAndOpen(PvString("127.0.0.1"), &r), PvStream::Free);
    ASSERT_TRUE(stream);
    PvPipeline pipeline(stream.get());
    pipeline.SetBufferCount(4);
    // The size is taken from the device, so that a whole frame at the current settings fits in one
    // buffer.
    pipeline.SetBufferSize(static_cast<uint32_t>(device_->GetPayloadSize()));
    ASSERT_TRUE(pipeline.Start().IsOK());
    // Set before acquisition starts, so that the first buffer is the one with the markers.
    camera_->mark_end(0, 1);
    device_->GetParameters()->ExecuteCommand("AcquisitionStart");
    for (int i = 0; i < 3; ++i) {
        PvBuffer* b = nullptr;
        PvResult op;
        // Two results are checked: whether a buffer came within the timeout, and whether the
        // transfer into it succeeded.
        ASSERT_TRUE(pipeline.RetrieveNextBuffer(&b, 2000, &op).IsOK());
        ASSERT_TRUE(op.IsOK());
        // The time stamp is the full block number times a fixed step, so the division gives back
        // the block number, which the block ID cannot hold once it wraps.
        const uint64_t block = b->GetTimestamp() / camera_->timestamp_step();
        // Block IDs run from 1 to 65535 and leave out 0. Block 65535 has ID 65534 % 65535 + 1 =
        // 65535, and block 65536 has 65535 % 65535 + 1 = 1.
        EXPECT_EQ((block - 1) % 0xFFFF + 1, b->GetBlockID());
        // The expected frame is computed anew from the camera's settings and the points of the
        // same block, so the test does not depend on which block arrives first.
        const auto made =
            simulators::frames3d::MakeFrame(camera_->setting(), camera_->points(block, 0));
        // Fatal, as the comparison below reads made.data.size() bytes from the buffer.
        ASSERT_EQ(b->GetAcquiredSize(), made.data.size());
        if (i == 0) {
            // The first buffer begins with an end marker in each of its five peak rows.
            const uint8_t marker[4] = {0xBB, 0x44, 0x00, 0x00};
            // Rows 0 and 4 are compared, the first and last of the five; row_step is the length of
            // a row in bytes.
            EXPECT_EQ(std::memcmp(b->GetDataPointer(), marker, 4), 0);
            EXPECT_EQ(std::memcmp(b->GetDataPointer() + 4 * made.row_step, marker, 4), 0);
        } else {
            EXPECT_EQ(std::memcmp(b->GetDataPointer(), made.data.data(), made.data.size()), 0);
        }
        // The buffer goes back to the pipeline, which has just four to fill.
        pipeline.ReleaseBuffer(b);
    }
    device_->GetParameters()->ExecuteCommand("AcquisitionStop");
}

TEST_F(Gige3d, TheSerialPortReachesTheCameraHead) {
    // Created before the camera starts, so that the waits of the whole test run on virtual time.
    platform::clock::VirtualClockScope virtual_time;
    Start(CameraOptions{});
    PvDeviceAdapter adapter(device_.get());
    PvDeviceSerialPort port;
    ASSERT_TRUE(port.Open(&adapter, PvDeviceSerial0).IsOK());
    // A port that is already open refuses a second Open with a state error and stays usable, as
    // the writes below show.
    EXPECT_EQ(port.Open(&adapter, PvDeviceSerial0).GetCode(), PvResult::Code::STATE_ERROR);
    const uint8_t greeting = 0x01;
    uint32_t n = 0;
    ASSERT_TRUE(port.Write(&greeting, 1, n).IsOK());
    EXPECT_EQ(n, 1u);
    uint8_t answer = 0;
    ASSERT_TRUE(port.Read(&answer, 1, n, 5000).IsOK());
    EXPECT_EQ(answer, 'E');
    // A register write of the head's link: request, address, data, CRC; the head acknowledges.
    const uint8_t data[2] = {0x12, 0x34};
    // The address goes low byte first: 0x00, 0x20 is 0x2000, the address peeked at below.
    std::vector<uint8_t> frame = {0x62, 0x00, 0x20, data[0], data[1]};
    // The CRC starts at 0xFFFF and covers the four bytes of address and data, not the request byte
    // before them. It is appended low byte first.
    const uint16_t crc = simulators::ecam::crc16(0xFFFF, frame.data() + 1, 4);
    frame.push_back(static_cast<uint8_t>(crc));
    frame.push_back(static_cast<uint8_t>(crc >> 8));
    ASSERT_TRUE(port.Write(frame.data(), static_cast<uint32_t>(frame.size()), n).IsOK());
    ASSERT_TRUE(port.Read(&answer, 1, n, 5000).IsOK());
    EXPECT_EQ(answer, 0x06);
    // Looks into the head itself, so the test proves that the data were stored, not merely
    // acknowledged.
    camera_->with_serial([&](simulators::ecam::ECamera& head) {
        EXPECT_EQ(head.peek(0x2000, 2), (std::vector<uint8_t>{0x12, 0x34}));
    });
    // Nothing more comes: the read runs out on the virtual clock.
    const std::uint64_t before = virtual_time.now();
    EXPECT_EQ(port.Read(&answer, 1, n, 5000).GetCode(), PvResult::Code::TIMEOUT);
    // The read sets the count to 0 on a timeout; it was 1 after the read before.
    EXPECT_EQ(n, 0u);
    EXPECT_GE(virtual_time.now() - before, 5000u);
    EXPECT_TRUE(port.Close().IsOK());
}

// Records what the serial port echoes, in order.
struct EchoLog : PvDeviceSerialPortEchoSink {
    // One line for each event in the order of the calls, so that a single comparison checks
    // content and order together.
    std::vector<std::string> events;
    void OnSerialTransmit(const PvString& device, std::uint32_t port, const std::uint8_t* data,
                          std::uint32_t length) override {
        events.push_back(device.str() + " " + std::to_string(port) + " Tx " +
                         std::string(data, data + length));
    }
    void OnSerialReceive(const PvString& device, std::uint32_t port, const std::uint8_t* data,
                         std::uint32_t length, std::uint64_t timestamp) override {
        // Building the string from a pointer range keeps unprintable bytes and allows a length of
        // 0, which leaves two spaces before the "@".
        events.push_back(device.str() + " " + std::to_string(port) + " Rx " +
                         std::string(data, data + length) + " @" + std::to_string(timestamp));
    }
    void OnSerialFlush(const PvString& device, std::uint32_t port) override {
        events.push_back(device.str() + " " + std::to_string(port) + " flush");
    }
};

TEST_F(Gige3d, TheSerialPortEchoesWhatGoesEachWay) {
    platform::clock::VirtualClockScope virtual_time(500);
    Start(CameraOptions{});
    PvDeviceAdapter adapter(device_.get());
    EXPECT_TRUE(PvDeviceSerialPort::IsSupported(&adapter, 0));
    // Port 0 is the one the camera offers; the other numbers tried here must be turned down.
    for (std::uint32_t port = 1; port <= 9; ++port)
        EXPECT_FALSE(PvDeviceSerialPort::IsSupported(&adapter, port)) << port;
    EchoLog log;
    // Registered before the port opens, so no traffic can be missed.
    ASSERT_TRUE(PvDeviceSerialPort::RegisterEchoSink(&log).IsOK());
    PvDeviceSerialPort port;
    ASSERT_TRUE(port.Open(&adapter, PvDeviceSerial0).IsOK());
    const uint8_t greeting = 0x01;
    uint32_t n = 0;
    ASSERT_TRUE(port.Write(&greeting, 1, n).IsOK());
    uint8_t answer = 0;
    ASSERT_TRUE(port.Read(&answer, 1, n, 5000).IsOK());
    // Noted straight after the read, before the timeout below moves the clock on, to be compared
    // with the time stamp in the echo.
    const std::uint64_t received_at = virtual_time.now();
    ASSERT_TRUE(port.FlushRxBuffer().IsOK());
    // The flushed port has nothing to give, so this read runs out. It is echoed all the same, as a
    // receive of no bytes stamped with the time of the timeout.
    EXPECT_EQ(port.Read(&answer, 1, n, 100).GetCode(), PvResult::Code::TIMEOUT);
    ASSERT_TRUE(PvDeviceSerialPort::UnregisterEchoSink(&log).IsOK());
    port.Write(&greeting, 1, n); // no longer echoed
    // Four events: the greeting, its answer, the flush and the empty read. The last write comes
    // after the sink was removed and must not appear.
    const std::vector<std::string> expected = {
        "127.0.0.1 0 Tx \x01", "127.0.0.1 0 Rx E @" + std::to_string(received_at),
        "127.0.0.1 0 flush", "127.0.0.1 0 Rx  @" + std::to_string(virtual_time.now())};
    EXPECT_EQ(log.events, expected);
    // The sink is already gone, so removing it again reports that it was not found.
    EXPECT_EQ(PvDeviceSerialPort::UnregisterEchoSink(&log).GetCode(), PvResult::Code::NOT_FOUND);
}

TEST_F(Gige3d, ACameraWithoutTheRegistersHasNoSerialPort) {
    // A plain fake camera instead of a Camera3D, so its description lacks the serial port's
    // registers. It is declared before the device and so outlives the connection.
    auto plain = std::make_unique<platform::gige::testing::FakeGigeCamera>();
    ASSERT_TRUE(plain->running());
    PvResult r;
    std::unique_ptr<PvDevice, Free> device(PvDevice::CreateAndConnect(PvString("127.0.0.1"), &r));
    ASSERT_TRUE(device);
    PvDeviceAdapter adapter(device.get());
    PvDeviceSerialPort port;
    // The refusal must name the missing support for either port, and a failed Open must leave the
    // port closed.
    EXPECT_EQ(port.Open(&adapter, PvDeviceSerial0).GetCode(), PvResult::Code::NOT_SUPPORTED);
    EXPECT_EQ(port.Open(&adapter, PvDeviceSerial1).GetCode(), PvResult::Code::NOT_SUPPORTED);
    EXPECT_FALSE(port.IsOpened());
    EXPECT_FALSE(PvDeviceSerialPort::IsSupported(&adapter, 0));
}

} // namespace
