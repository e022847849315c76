// The geometry rules per camera type on the simulated 3D cameras F2 to F5 behind a EURESYS
// board (F6 and F7 have no Camera Link grabber configuration; the scripted interface serves
// them, camera_geometry_double_test.cpp): what is written, in which order (read from the camera's
// transfer log), what is read, the region-of-interest limits, and the delivery tests of an
// image-file camera.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "model_testing/transfers.h"
#include "orv3d/client/frame.h"
#include "simulators/cam3d_registers.h"
#include "suite_fixture.h"
#include "vz3dsuite/blank_frame.h"
#include "vz3dsuite/camera_geometry.h"

namespace {

namespace reg = simulators::cam3d::reg;
using vz3dsuite::CameraGeometry;

class CameraGeometryTest : public suite3d_test::SuiteTest {
protected:
    // A camera of type `model` on its port, with its transfer log cleared.
    std::unique_ptr<vz3dcam::Camera> Open(int32_t model) {
        const std::string config = "configfile=" + (home / "camera.cfg");
        std::ofstream(home / "camera.cfg") << "camera\n";
        auto camera = std::make_unique<vz3dcam::Camera>(1 + model, config.c_str());
        EXPECT_EQ(camera->get_type(), model);
        suite3d_test::CameraOfType(model)->clear_log();
        return camera;
    }
    // The registers written since the log was cleared, in order, with their values.
    static std::vector<std::pair<uint16_t, int64_t>> Writes(int32_t model) {
        std::vector<uint8_t> sent;
        for (const auto& e : suite3d_test::CameraOfType(model)->log())
            if (e.to_camera)
                sent.push_back(e.byte);
        std::vector<std::pair<uint16_t, int64_t>> out;
        for (const auto& t : model_testing::writes(model_testing::transfers(sent))) {
            int64_t value = 0;
            for (size_t i = t.data.size(); i-- > 0;)
                value = (value << 8) | t.data[i];
            out.emplace_back(t.address, value);
        }
        return out;
    }
};

CameraGeometry Sample(int32_t mode) {
    CameraGeometry g;
    g.x = 16;
    g.y = 100;
    g.width = 512;
    g.height = 64;
    g.peak1Start = 300;
    g.peak1Height = 40;
    g.triggerSource = 1;
    g.mode = mode;
    return g;
}

TEST_F(CameraGeometryTest, WritesEachTypesPropertiesInOrder) {
    using W = std::vector<std::pair<uint16_t, int64_t>>;
    const struct {
        int32_t model, mode;
        W writes;
    } cases[] = {
        {0, 1,
         W{{reg::kMode, 1},
           {reg::kTriggerSource, 1},
           {reg::kMroiEnable, 0},
           {reg::kWindowX, 16},
           {reg::kWindowY, 100},
           {reg::kWindowW, 512},
           {reg::kWindowH, 64}}},
        // From F4 on "Window.Y" is the peak-0 window's start ("Peak0_3DY").
        {2, 0,
         W{{reg::kMode, 0},
           {reg::kTriggerSource, 1},
           {reg::kWindowW, 512},
           {reg::kWindowX, 16},
           {reg::kWindowH, 64},
           {reg::kPeak0Y, 100},
           {reg::kWindowH, 64},
           {reg::kPeak0Y, 100}}},
        {3, 2,
         W{{reg::kMode, 2},
           {reg::kTriggerSource, 1},
           {reg::kWindowW, 512},
           {reg::kWindowX, 16},
           {reg::kWindowH, 64},
           {reg::kPeak0Y, 100},
           {reg::kPeak0H, 64},
           {reg::kPeak0Y, 100},
           {reg::kPeak0Y2D, 165},
           {reg::kPeak1H, 40},
           {reg::kPeak1Y, 300},
           {reg::kPeak1Y2D, 341}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("type " + std::to_string(c.model) + " mode " + std::to_string(c.mode));
        auto camera = Open(c.model);
        vz3dsuite::write_geometry(*camera, Sample(c.mode));
        EXPECT_EQ(Writes(c.model), c.writes);
    }
}

// Type 1 raises the width to the camera's smallest one; a refused column window is swallowed. Its
// "Window.Y" is the sensor's row offset ("OffsetY").
TEST_F(CameraGeometryTest, TypeOneKeepsTheSmallestWidth) {
    auto camera = Open(1);
    suite3d_test::CameraOfType(1)->write_int(reg::kWindowWMin, 64);
    CameraGeometry g = Sample(1);
    g.width = 32;
    vz3dsuite::write_geometry(*camera, g);
    const auto writes = Writes(1);
    ASSERT_EQ(writes.size(), 6u);
    EXPECT_EQ(writes[2], std::make_pair(reg::kWindowH, int64_t{64}));
    EXPECT_EQ(writes[3], std::make_pair(reg::kOffsetY, int64_t{100}));
    EXPECT_EQ(writes[4], std::make_pair(reg::kWindowW, int64_t{64}));
    EXPECT_EQ(writes[5], std::make_pair(reg::kWindowX, int64_t{16}));
    // A width the camera refuses ends the write quietly, after what was written before it.
    g.width = 5000;
    EXPECT_NO_THROW(vz3dsuite::write_geometry(*camera, g));
}

TEST_F(CameraGeometryTest, ReadsWhatEachTypeKeeps) {
    for (int32_t model : {0, 1, 2, 3}) {
        SCOPED_TRACE(model);
        auto camera = Open(model);
        vz3dsuite::write_geometry(*camera, Sample(1));
        const CameraGeometry g = vz3dsuite::read_geometry(*camera);
        EXPECT_EQ(g.x, 16);
        EXPECT_EQ(g.width, 512);
        EXPECT_EQ(g.y, 100);
        EXPECT_EQ(g.height, 64);
        EXPECT_EQ(g.mode, 1);
        EXPECT_EQ(g.triggerSource, 1);
        EXPECT_EQ(g.port, 1 + model);
        if (model <= 1) {
            EXPECT_EQ(g.sensorOffset, 100);
            EXPECT_EQ(g.sensorHeight, 64);
        } else {
            EXPECT_EQ(g.sensorOffset, camera->get_property_i("OffsetY"));
            EXPECT_EQ(g.sensorHeight, camera->get_property_i("Height"));
        }
        if (model >= 2) {
            EXPECT_EQ(g.peak1Start, camera->get_property_i("Peak1.3DY"));
            EXPECT_EQ(g.peak1Height, camera->get_property_i("Peak1.3DH"));
        }
    }
}

TEST_F(CameraGeometryTest, RegionOfInterestLimits) {
    auto camera = Open(3);
    simulators::cam3d::Camera3D* device = suite3d_test::CameraOfType(3);
    device->write_int(reg::kPeak0HMax, 500);
    device->write_int(reg::kHeightMax, 1100);
    const CameraGeometry two = vz3dsuite::get_roi_limits(*camera, 2);
    EXPECT_EQ(two.x, 0);
    EXPECT_EQ(two.height, 500);
    EXPECT_EQ(two.peak1Start, 502);
    EXPECT_EQ(two.peak1Height, 589);
    EXPECT_EQ(two.sensorHeight, 1090);
    EXPECT_EQ(two.width, camera->get_property_i("Window.W.Max"));
    EXPECT_EQ(two.mode, 1);
    EXPECT_FALSE(two.multiRoi);
    const CameraGeometry one = vz3dsuite::get_roi_limits(*camera, 1);
    EXPECT_EQ(one.peak1Start, 1011);
    EXPECT_EQ(one.sensorHeight, 2048);
    auto f2 = Open(0);
    const CameraGeometry fixed = vz3dsuite::get_roi_limits(*f2, 1);
    EXPECT_EQ(fixed.width, 1024);
    EXPECT_EQ(fixed.height, 1024);
}

TEST_F(CameraGeometryTest, DeliveryTests) {
    auto camera = Open(2);
    const struct {
        int32_t mode;
        bool three, two;
    } modes[] = {{0, false, true}, {1, true, true}, {2, true, false}};
    for (const auto& m : modes) {
        camera->set_property_i("PeakDetector.Mode", m.mode);
        EXPECT_EQ(vz3dsuite::delivers_3d(*camera), m.three) << m.mode;
        EXPECT_EQ(vz3dsuite::delivers_2d(*camera), m.two) << m.mode;
    }
    // An image-file camera reads nothing (a property read would fail on it).
    const std::string image = home / "frame.png";
    orv3d::Frame(32, 8, 1, ORV3D_DATATYPE_UINT8).save_to_file(image.c_str());
    vz3dcam::Camera files(32, 8, vz3dcam::image_file_config(image).c_str(), 2);
    EXPECT_THROW(files.get_property_i("PeakDetector_Mode"), orv3d::Error);
    EXPECT_TRUE(vz3dsuite::delivers_3d(files));
    EXPECT_TRUE(vz3dsuite::delivers_2d(files));
}

TEST(BlankFrame, IsOneClearedFrameForTheProgram) {
    const orv3d::Frame& blank = vz3dsuite::GetBlankFrame();
    EXPECT_EQ(blank.get_width(), 2048);
    EXPECT_EQ(blank.get_height(), 1096);
    EXPECT_EQ(blank.get_data_type(0), ORV3D_DATATYPE_UINT8);
    char* base = nullptr;
    const VpaEntry* vpa = nullptr;
    blank.get_vpa(0, &base, &vpa);
    for (int y : {0, 500, 1095})
        for (int x : {0, 1000, 2047})
            EXPECT_EQ(base[vpa[x].column + vpa[y].row], 0);
    EXPECT_EQ(&vz3dsuite::GetBlankFrame(), &blank);
}

} // namespace
