// GigE 3D cameras through the 3D camera interface and gige.fgd, on the simulated camera: the
// property names of the serial cameras reach the camera's features, and profiles, widths and
// qualities come out as the camera put them into its frames.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gige3d/camera3d.h"
#include "platform/clock.h"
#include "platform/gige/testing.h"
#include "vz3dcamera/vz3dcamera.h"

namespace {

namespace frames3d = simulators::frames3d;
namespace layout = orv3d::vzxpeakfinder::layout;

// Initialised before main starts the tests, so the process has entered the private network, or
// failed to, before a simulator or camera exists. The result is kept because every test depends on
// it.
const bool g_private = platform::gige::testing::enter_private_network();

class GigeCamera3D : public ::testing::Test {
protected:
    // A skip here keeps the test body from running, but TearDown still runs, which is why it
    // checks camera_ for null.
    void SetUp() override {
        if (!g_private)
            GTEST_SKIP() << platform::gige::testing::private_network_problem();
    }
    // The camera is released while its simulator still exists, because sim_ is destroyed with the
    // fixture, after TearDown.
    void TearDown() override {
        if (camera_ != nullptr)
            vz3dcam_camera_release(camera_, nullptr);
    }
    // The simulator has to be running before the camera is opened at its address. Assigning to
    // sim_ builds the new simulator before the old one goes, so a test that opens a second camera
    // resets sim_ first.
    void Open(simulators::gige3d::CameraOptions o) {
        sim_ = std::make_unique<simulators::gige3d::Camera3D>(o);
        ASSERT_TRUE(sim_->running());
        vz3dcam_error e{};
        ASSERT_EQ(vz3dcam_camera_new_gige("ip=127.0.0.1", &camera_, &e), 0) << e.error.message;
    }
    // EXPECT rather than ASSERT, since the function returns a value; v starts at -1 so that a read
    // which writes nothing does not pass for a plausible 0.
    int Integer(const char* name) {
        int v = -1;
        vz3dcam_error e{};
        EXPECT_EQ(vz3dcam_camera_get_property_i(camera_, name, &v, &e), 0) << name;
        return v;
    }

    std::unique_ptr<simulators::gige3d::Camera3D> sim_;
    vz3dcam_camera* camera_ = nullptr;
};

TEST_F(GigeCamera3D, PropertyNamesReachTheModelsFeatures) {
    simulators::gige3d::CameraOptions o;
    o.model = layout::kF6;
    o.data_format = 3;
    Open(o);
    vz3dcam_error e{};
    int type = -1;
    vz3dcam_camera_get_type(camera_, &type, &e);
    EXPECT_EQ(type, layout::kF6);
    EXPECT_EQ(Integer("Window.W"), 64);
    EXPECT_EQ(Integer("Window.H"), 8 + 4);
    EXPECT_EQ(Integer("PeakDetector.Mode"), 1);         // LineFinder_Mode on this model
    EXPECT_EQ(Integer("PeakDetector.DataFormat3D"), 3); // LineFinder_DataFormat3D
    EXPECT_EQ(Integer("DataResolution"), 0);
    // The suffix .Max asks for the upper limit of the feature, not its present value.
    EXPECT_EQ(Integer("Window.W.Max"), 2048);
    char name[32] = {0};
    ASSERT_EQ(vz3dcam_camera_get_property_s(camera_, "CameraName", name, sizeof name, &e), 0);
    EXPECT_STREQ(name, "Tesk 3D F6");
    // The profile has one point per window column, so its length equals the Window.W read above.
    EXPECT_EQ(vz3dcam_camera_get_profile_length(camera_, &e), 64);
}

// The 3D suite keeps a camera's windows under the serial cameras' names: every name it reads and
// writes for a model's type reaches a feature of that model, and a write is read back.
TEST_F(GigeCamera3D, TheSuitesWindowNamesReachEveryModelsFeatures) {
    const std::vector<const char*> both = {"Window.X",          "Window.W",      "Peak0.3DY",
                                           "Peak0.3DH",         "OffsetY",       "Height",
                                           "PeakDetector.Mode", "Trigger.Source"};
    // These names are added for F4 and F5 only; F6 and F7 are tried with the common list alone.
    const std::vector<const char*> two_peaks = {"Peak1.3DY", "Peak1.3DH", "Peak0.2DY", "Peak1.2DY"};
    for (int32_t model : {layout::kF4, layout::kF5, layout::kF6, layout::kF7}) {
        SCOPED_TRACE(model);
        // The order matters: release the camera while its simulator lives, clear the pointer so
        // that TearDown cannot release it again if Open fails, then drop the simulator before Open
        // starts the next one.
        if (camera_ != nullptr)
            vz3dcam_camera_release(camera_, nullptr);
        camera_ = nullptr;
        sim_.reset();
        simulators::gige3d::CameraOptions o;
        o.model = model;
        Open(o);
        std::vector<const char*> names = both;
        if (model == layout::kF4 || model == layout::kF5)
            names.insert(names.end(), two_peaks.begin(), two_peaks.end());
        // Restarts for each model. On F4 the row windows get Peak0.3DY 300, Peak1.3DY 301,
        // Peak0.2DY 302 and Peak1.2DY 303; on F6 only Peak0.3DY is written this way.
        int value = 300;
        for (const char* name : names) {
            vz3dcam_error e{};
            int old = -1;
            ASSERT_EQ(vz3dcam_camera_get_property_i(camera_, name, &old, &e), 0)
                << name << ": " << e.error.message;
            // The row windows take a value of their own; the rest get back what they had.
            const bool row = std::string(name).find("DY") != std::string::npos;
            // The counter advances only when a row window takes its value. Writing the old value
            // back still sends the name through the write path without changing the modes and
            // sizes that later names depend on.
            const int written = row ? value++ : old;
            ASSERT_EQ(vz3dcam_camera_set_property_i(camera_, name, written, &e), 0)
                << name << ": " << e.error.message;
            EXPECT_EQ(Integer(name), written) << name;
        }
        // For these two names only the success of the write is checked; the value is not read
        // back.
        for (const char* name : {"Window.H", "Window.Y"}) {
            vz3dcam_error e{};
            EXPECT_EQ(vz3dcam_camera_set_property_i(camera_, name, 40, &e), 0)
                << name << ": " << e.error.message;
        }
    }
}

TEST_F(GigeCamera3D, ProfilesWidthsAndQualitiesAreTheCamerasOwn) {
    for (int32_t model : {layout::kF4, layout::kF5}) {
        simulators::gige3d::CameraOptions o;
        o.model = model;
        // F5 runs with pixel format 2 and F4 with 0, so the frames are decoded from two formats.
        o.pixel_format = model == layout::kF5 ? 2 : 0;
        if (camera_ != nullptr)
            vz3dcam_camera_release(camera_, nullptr);
        camera_ = nullptr;
        sim_.reset();
        Open(o);
        vz3dcam_error e{};
        ASSERT_EQ(vz3dcam_camera_grab(camera_, &e), 0) << e.error.message;
        // Taken from the simulator after the grab has started, so the expected values are computed
        // from the setting its frames are made with.
        const frames3d::Setting s = sim_->setting();
        std::vector<float> profile(64), width(64), quality(64);
        for (int n = 0; n < 3; ++n) {
            ASSERT_EQ(vz3dcam_camera_wait(camera_, 5000, &e), 0) << e.error.message;
            ASSERT_EQ(vz3dcam_camera_get_profile(camera_, profile.data(), 64, 0, 0, &e), 0)
                << e.error.message;
            vz3dcam_camera_get_width(camera_, width.data(), 64, 1, 0, &e);
            vz3dcam_camera_get_quality(camera_, quality.data(), 64, 1, 0, &e);
            uint64_t timestamp = 0;
            vz3dcam_camera_get_hw_timestamp(camera_, &timestamp, &e);
            // The timestamp divided by the simulator's step gives the number of the frame it came
            // from: with a step of 1000, a timestamp of 3000 means frame 3. The comparison thus
            // uses the frame that was delivered and does not assume that frames are numbered from
            // the loop counter.
            const auto points = sim_->points(timestamp / sim_->timestamp_step(), 0);
            for (size_t i = 0; i < profile.size(); ++i) {
                // Compared exactly, without a tolerance: the library must arrive at the same float
                // as the generator's formula. A change in the order of its arithmetic can fail
                // here.
                ASSERT_EQ(profile[i], frames3d::ExpectedPosition(s, points[i].peak[0])) << i;
                ASSERT_EQ(width[i], frames3d::ExpectedWidth(s, points[i].peak[0])) << i;
                ASSERT_EQ(quality[i], frames3d::ExpectedQuality(s, points[i].peak[0])) << i;
            }
        }
        // Read before the freeze, while the grab that delivered the three frames is still active.
        EXPECT_EQ(vz3dcam_camera_lost_count(camera_, &e), 0);
        vz3dcam_camera_freeze(camera_, &e);
    }
}

// Writes under the serial cameras' names that the camera knows by other names still move the
// grabber and the peak finder along with the frame layout.
TEST_F(GigeCamera3D, RenamedLayoutWritesResynchronise) {
    simulators::gige3d::CameraOptions o;
    o.model = layout::kF4;
    Open(o);
    vz3dcam_error e{};
    ASSERT_EQ(vz3dcam_camera_set_property_i(camera_, "Window.W", 128, &e), 0) << e.error.message;
    // The length has to follow the write at once, before any grab.
    EXPECT_EQ(vz3dcam_camera_get_profile_length(camera_, &e), 128);
    ASSERT_EQ(vz3dcam_camera_grab(camera_, &e), 0) << e.error.message;
    const frames3d::Setting s = sim_->setting();
    std::vector<float> profile(128);
    ASSERT_EQ(vz3dcam_camera_wait(camera_, 5000, &e), 0) << e.error.message;
    ASSERT_EQ(vz3dcam_camera_get_profile(camera_, profile.data(), 128, 0, 0, &e), 0)
        << e.error.message;
    uint64_t timestamp = 0;
    vz3dcam_camera_get_hw_timestamp(camera_, &timestamp, &e);
    const auto points = sim_->points(timestamp / sim_->timestamp_step(), 0);
    // Guards the loop below, which indexes points up to 127.
    ASSERT_GE(points.size(), 128u);
    for (size_t i = 0; i < profile.size(); ++i)
        ASSERT_EQ(profile[i], frames3d::ExpectedPosition(s, points[i].peak[0])) << i;
    vz3dcam_camera_freeze(camera_, &e);

    // The second half repeats the idea on F6 with a renamed mode instead of a width. The options
    // are reused with only the model changed, and the first camera and simulator go before the
    // next are opened.
    vz3dcam_camera_release(camera_, nullptr);
    camera_ = nullptr;
    sim_.reset();
    o.model = layout::kF6;
    Open(o);
    ASSERT_EQ(vz3dcam_camera_set_property_i(camera_, "PeakDetector.Mode", 2, &e), 0)
        << e.error.message;
    ASSERT_EQ(vz3dcam_camera_grab(camera_, &e), 0) << e.error.message;
    // Asked for after the mode write, because the buffer must fit the layout now in force. The
    // check for a positive length comes before the cast to size_t, which would turn a negative
    // value into a huge size.
    const int length = vz3dcam_camera_get_profile_length(camera_, &e);
    ASSERT_GT(length, 0);
    std::vector<float> f6(static_cast<size_t>(length));
    // Here it is enough that frames arrive and yield a profile; the values are not compared.
    for (int n = 0; n < 2; ++n) {
        ASSERT_EQ(vz3dcam_camera_wait(camera_, 5000, &e), 0) << e.error.message;
        ASSERT_EQ(vz3dcam_camera_get_profile(camera_, f6.data(), length, 0, 0, &e), 0)
            << e.error.message;
    }
    vz3dcam_camera_freeze(camera_, &e);
}

} // namespace
