// The simulated 3D camera and its board cameras: the registers a frame is made from, the window
// each type starts with, and frames that follow what the PC writes.
#include "simulators/board_cameras.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "platform/multicam_sim.h"
#include "platform/serlink.h"
#include "vzxpeakfinder/peak_layout.h"

namespace {

namespace cam3d = simulators::cam3d;
namespace frames3d = simulators::frames3d;
namespace layout = orv3d::vzxpeakfinder::layout;
namespace reg = cam3d::reg;

// A one-byte write as the PC sends it on the E link.
void PcWrite(cam3d::Camera3D& camera, uint16_t address, uint8_t value) {
    std::vector<uint8_t> frame{0x61, static_cast<uint8_t>(address),
                               static_cast<uint8_t>(address >> 8), value};
    const uint16_t crc = simulators::ecam::crc16(0xFFFF, frame.data() + 1, 3);
    frame.push_back(static_cast<uint8_t>(crc));
    frame.push_back(static_cast<uint8_t>(crc >> 8));
    camera.receive(frame.data(), frame.size(), 9600);
    uint8_t answer[8];
    camera.transmit(answer, sizeof answer);
}

struct Buffer {
    std::vector<uint8_t> bytes;
    platform::grabbers::FrameTarget target;
    Buffer(int width, int height, int bytes_per_sample) {
        bytes.assign(static_cast<size_t>(width * height * bytes_per_sample), 0xEE);
        target = {bytes.data(),     width, height, static_cast<int64_t>(width) * bytes_per_sample,
                  bytes_per_sample, 1};
    }
    uint8_t at(int x, int y) const {
        return bytes[static_cast<size_t>(y * target.pitch + x * target.bytes_per_sample)];
    }
};

TEST(Camera3D, SettingFollowsTheWindowOfEachType) {
    struct Case {
        int32_t model, mode, width, height, peaks;
        int32_t points, image_lines;
    } cases[] = {
        {layout::kF2, 1, 1016, 512, 1, 512, 1016}, // profiles down the frame
        {layout::kF2, 2, 5, 512, 1, 512, 0},
        {layout::kF3, 1, 1024, 512, 1, 1024, 512}, // the window leaves out the peak rows
        {layout::kF4, 1, 1024, 512, 1, 1024, 507}, // the window counts them
        {layout::kF4, 1, 1024, 512, 2, 1024, 502},
        {layout::kF4, 0, 640, 480, 1, 640, 480},
        {layout::kF4, 2, 640, 5, 1, 640, 0},
        {layout::kF7, 1, 800, 100, 1, 800, 95},
    };
    for (const Case& c : cases) {
        cam3d::FrameRegisters r;
        r.mode = c.mode;
        r.width = c.width;
        r.height = c.height;
        r.peaks = c.peaks;
        const frames3d::Setting s = cam3d::SettingOf(cam3d::BoardSetting(c.model), r);
        EXPECT_EQ(s.points, c.points) << c.model << " " << c.mode;
        EXPECT_EQ(s.image_lines, c.image_lines) << c.model << " " << c.mode;
    }
}

TEST(Camera3D, EveryTypeStartsWithAWindowOfAbout1024By512) {
    for (int32_t model = layout::kF2; model < layout::kModelCount; ++model) {
        cam3d::Camera3D camera(cam3d::BoardSetting(model), "EURESYS S.A.");
        const cam3d::FrameRegisters r = camera.frame_registers()->get();
        // F2 adds its peak columns on the grabber; the others count their peak rows or (F3)
        // add them below the window.
        EXPECT_EQ(model == layout::kF2 ? r.width + 8 : r.width, 1024) << model;
        EXPECT_EQ(r.height, 512) << model;
        EXPECT_EQ(r.mode, 1);
        // The limits the plug-in reports and the peak windows of a fresh camera.
        EXPECT_EQ(camera.read_int(reg::kWindowWMin), 16);
        EXPECT_EQ(camera.read_int(reg::kHeightMax), 2048);
        EXPECT_EQ(camera.read_int(reg::kPeak0H), 512);
        EXPECT_EQ(camera.read_int(reg::kPeak1Y), 1011);
        EXPECT_EQ(camera.read_int(reg::kPeak1H), 69);
    }
}

TEST(Camera3D, FramesFollowWhatThePcWritesAndOutliveTheCamera) {
    auto camera = std::make_unique<cam3d::Camera3D>(cam3d::BoardSetting(layout::kF4), "x");
    const frames3d::Setting base = cam3d::BoardSetting(layout::kF4);
    cam3d::CameraFrameSource source(base, camera->frame_registers());

    // A 2D-only window of 64 x 20: the whole frame is the laser-line image.
    camera->write_int(reg::kMode, 0);
    camera->write_int(reg::kWindowW, 64);
    PcWrite(*camera, reg::kWindowH + 1, 0);
    PcWrite(*camera, reg::kWindowH, 20);
    EXPECT_EQ(camera->frame_registers()->get().height, 20);
    Buffer b(64, 20, 1);
    source.fill(b.target, 3); // the board's number is not the camera's
    EXPECT_EQ(source.frames_made(), 1u);
    frames3d::Setting s = base;
    s.mode = 0;
    s.points = 64;
    s.image_lines = 20;
    s.line_at_peak_row = true;
    const frames3d::Frame expected = frames3d::MakeFrame(s, cam3d::BoardPoints(s, 0));
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 64; ++x)
            ASSERT_EQ(b.at(x, y), expected.data[static_cast<size_t>(y * 64 + x)]) << x << "," << y;

    // After the camera has gone its last registers still give the frames (now 2D image and
    // peak rows); a buffer larger than the frame is black beyond it.
    camera->write_int(reg::kMode, 1);
    camera.reset();
    Buffer larger(80, 24, 1);
    source.fill(larger.target, 4);
    s.mode = 1;
    s.image_lines = 15;
    const frames3d::Frame second = frames3d::MakeFrame(s, cam3d::BoardPoints(s, 1));
    ASSERT_EQ(second.height, 20);
    for (int y = 0; y < 24; ++y)
        for (int x = 0; x < 80; ++x)
            ASSERT_EQ(larger.at(x, y),
                      x < 64 && y < 20 ? second.data[static_cast<size_t>(y * 64 + x)] : 0)
                << x << "," << y;
}

// A reset or factory reset sent by the PC brings back the window the camera was delivered with,
// and the frames follow it at once, though the PC had changed it.
TEST(Camera3D, AResetBringsBackTheDeliveredWindowAndTheFramesFollowIt) {
    for (const uint8_t command : {uint8_t{255}, uint8_t{253}}) {
        SCOPED_TRACE(static_cast<int>(command));
        cam3d::Camera3D camera(cam3d::BoardSetting(layout::kF4), "x");
        PcWrite(camera, reg::kWindowH + 1, 0);
        PcWrite(camera, reg::kWindowH, 20);
        ASSERT_EQ(camera.frame_registers()->get().height, 20);
        PcWrite(camera, simulators::ecam::ECamera::kCommandRegister, command);
        EXPECT_EQ(camera.read_int(reg::kWindowH), 512);
        EXPECT_EQ(camera.frame_registers()->get().height, 512);
        EXPECT_EQ(camera.frame_registers()->get().width, 1024);
    }
}

// The 2D line lies at the row the peak finder decodes from the same frame's peak data, so the
// peak overlay lies on it: across the middle half of the image, moving with the frame number.
TEST(Camera3D, LaserLineIsAWaveAtThePeakRows) {
    for (const int32_t model : {layout::kF4, layout::kF6}) {
        SCOPED_TRACE(model);
        frames3d::Setting s = cam3d::BoardSetting(model);
        s.datatype = 8;
        s.line_at_peak_row = true;
        const auto first = cam3d::BoardPoints(s, 0);
        const auto later = cam3d::BoardPoints(s, 25);
        ASSERT_EQ(first.size(), 1024u);
        const float rows = static_cast<float>(s.image_lines);
        EXPECT_NEAR(frames3d::ExpectedPosition(s, first[0].peak[0]), rows / 2, 1.0f);
        EXPECT_NEAR(frames3d::ExpectedPosition(s, first[256].peak[0]), rows * 3 / 4, 1.0f);
        EXPECT_NE(later[0].peak[0].position, first[0].peak[0].position);
        EXPECT_GT(first[0].peak[1].position, first[0].peak[0].position);
        const frames3d::Frame f = frames3d::MakeFrame(s, first);
        for (const size_t i : {size_t{0}, size_t{256}, size_t{700}}) {
            int brightest = 0;
            for (int y = 1; y < s.image_lines; ++y)
                if (f.data[static_cast<size_t>(y) * f.width + i] >
                    f.data[static_cast<size_t>(brightest) * f.width + i])
                    brightest = y;
            EXPECT_NEAR(brightest, frames3d::ExpectedPosition(s, first[i].peak[0]), 1.0f) << i;
        }
    }
}

TEST(BoardCameras, ModelComesFromTheEnvironment) {
    // Every model code selects its model; a value that names none is refused (told once on
    // standard error) and leaves the F4.
    for (int32_t m = 0; m < layout::kModelCount; ++m) {
        setenv("VZ_CAM3D_MODEL", layout::kModelCodes[m], 1);
        EXPECT_EQ(cam3d::ModelFromEnvironment(), m) << layout::kModelCodes[m];
    }
    const struct {
        const char* text;
        int32_t model;
    } cases[] = {{nullptr, layout::kF4}, {"F2", layout::kF2}, {"F7", layout::kF7},
                 {"f3", layout::kF4},    {"F9", layout::kF4}, {"", layout::kF4}};
    for (const auto& c : cases) {
        if (c.text)
            setenv("VZ_CAM3D_MODEL", c.text, 1);
        else
            unsetenv("VZ_CAM3D_MODEL");
        EXPECT_EQ(cam3d::ModelFromEnvironment(), c.model) << (c.text ? c.text : "unset");
    }
    unsetenv("VZ_CAM3D_MODEL");
}

TEST(BoardCameras, EnumeratingAPortMakesItsBoardDeliverTheCamerasFrames) {
    multicam::sim::Reset();
    cam3d::register_board_cameras();
    setenv("SERLINK_PORTS", "", 1);
    setenv("SERLINK_SIMULATED", "cam3d_euresys,cam3d_halvrt5", 1);
    int count = 0;
    ASSERT_EQ(PortInit(&count), 0);
    ASSERT_EQ(count, 2);
    char manufacturer[64], name[64];
    int ml = sizeof manufacturer, nl = sizeof name, version = 0, type = 0;
    ASSERT_EQ(PortInfo(0, manufacturer, &ml, name, &nl, &version, &type), 0);
    EXPECT_STREQ(manufacturer, "EURESYS S.A.");
    EXPECT_STREQ(name, "Simulated camera (cam3d_euresys)");
    EXPECT_EQ(multicam::sim::Control().rate(), cam3d::kBoardFramesPerSecond);
    EXPECT_NE(
        std::dynamic_pointer_cast<cam3d::CameraFrameSource>(multicam::sim::Control().frameSource()),
        nullptr);
    multicam::sim::Reset();
}

} // namespace
