// A simulated 3D camera on a port behind each simulated grabber family: opened, configured
// through its properties and grabbed from, its frames made by the synthetic frame generator.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>

#include "platform/bitflow_sim.h"
#include "platform/clock.h"
#include "platform/corvlib5_sim.h"
#include "platform/grabbers/frame_source.h"
#include "platform/multicam_sim.h"
#include "platform/sapera_sim.h"
#include "test_support.h"
#include "vz3dcam/camera.h"

namespace frames3d = simulators::frames3d;
using vz3dtest::SimulatedPorts;

namespace {

// Frame n of a board is the synthetic frame whose peaks come from seed n + 1.
class Frames3dSource : public platform::grabbers::FrameSource {
public:
    explicit Frames3dSource(const frames3d::Setting& s) : setting_(s) {}
    // Copies only the area that target and frame share, leaving the rest of the target untouched.
    // One element is written per pixel, at the pixel's start: with one sample of one byte, column
    // 3 of row 2 goes to 2 * pitch + 3.
    void fill(const platform::grabbers::FrameTarget& t, uint64_t number) override {
        // Points depend only on the setting and the seed, so the test can recompute the points of
        // frame n from seed n + 1 without access to the board.
        const frames3d::Frame f = frames3d::MakeFrame(
            setting_, frames3d::MakePoints(setting_, static_cast<uint32_t>(number + 1)));
        for (int y = 0; y < t.height && y < f.height; ++y)
            for (int x = 0; x < t.width && x < f.width; ++x)
                t.data[y * t.pitch + x * t.bytes_per_sample * t.samples_per_pixel] =
                    f.data[static_cast<size_t>(y * f.row_step + x * f.column_step)];
    }

private:
    frames3d::Setting setting_;
};

struct Family {
    const char* name;
    int port;
    std::function<void()> reset;
    std::function<void(const frames3d::Setting&)> source;
    std::function<void(uint64_t)> trigger;
    std::string extra;
};

class GrabberFamilies : public testing::TestWithParam<int> {
protected:
    // The temporary stream closes at the end of the statement, so the file is complete on disk
    // before a driver is given its name.
    void SetUp() override { std::ofstream(dir / "camera.cfg") << "camera\n"; }
    Family Get(int index) {
        const std::string file = dir / "camera.cfg";
        // The returned function refers to the board control itself, not to a copy, and stays
        // usable after Get returns as long as that control exists. The setting is copied into the
        // source, so it need not outlive the call.
        auto control = [](platform::grabbers::SimBoardControl& c) {
            return [&c](const frames3d::Setting& s) {
                c.setFrameSource(std::make_shared<Frames3dSource>(s));
            };
        };
        auto trigger = [](platform::grabbers::SimBoardControl& c) {
            // Waiting for the board to become idle keeps the test from going on while the
            // triggered frames are still being made.
            return [&c](uint64_t n) {
                c.trigger(n);
                c.waitIdle();
            };
        };
        // The whole table is built on each call, so the controls of all four families are fetched
        // before the test resets the chosen one. A row's position is the test parameter.
        const Family families[] = {
            {"euresys", vz3dtest::kEuresys1, [] { multicam::sim::Reset(); },
             control(multicam::sim::Control()), trigger(multicam::sim::Control()),
             "configfile=" + file},
            {"sapera", vz3dtest::kSapera1,
             [] {
                 // The camera is on the second channel of the first board.
                 sapera::sim::Reset();
                 // Set after the reset, which would otherwise undo it. Grabber_1 needs two
                 // channels for the camera's port to be the second one.
                 sapera::sim::SetServers({{"System", 0}, {"Grabber_1", 2}});
             },
             control(sapera::sim::Control()), trigger(sapera::sim::Control()),
             "configfile=" + file},
            {"bitflow", vz3dtest::kBitflow0, [] { bitflow::sim::Reset(); },
             control(bitflow::sim::Control()), trigger(bitflow::sim::Control()),
             "configfile=" + file},
            {"halvrt5", vz3dtest::kHalvemark0, [] { corvlib5::sim::Reset(); },
             control(corvlib5::sim::Control()),
             [](uint64_t n) {
                 // This family is triggered through its own function, with board and channel 0,
                 // and only the waiting goes through the common control.
                 corvlib5::sim::Trigger(0, 0, n);
                 corvlib5::sim::Control().waitIdle();
             },
             "configfile=" + file},
        };
        return families[index];
    }

    platform::clock::VirtualClockScope clock;
    vz3dtest::TempDir dir;
};

} // namespace

TEST_P(GrabberFamilies, OpensConfiguresAndGrabs) {
    const Family f = Get(GetParam());
    SCOPED_TRACE(f.name);
    SimulatedPorts();
    // The reset comes before the frame source is set, so that it cannot discard it, and both come
    // before the camera opens the board.
    f.reset();
    const frames3d::Setting s = vz3dtest::F4Setting();
    f.source(s);
    vz3dcam::Camera camera(f.port, f.extra.c_str());
    EXPECT_EQ(camera.get_iface(), 0);
    EXPECT_EQ(camera.get_type(), 2);
    // Fatal on mismatch, because s.points sizes every buffer below.
    ASSERT_EQ(camera.get_profile_length(), s.points);
    EXPECT_EQ(camera.set_property_i("ExposureTime", 1500), 0);
    EXPECT_EQ(camera.get_property_i("ExposureTime"), 1500);
    // Brings the grabber in line with the camera's properties before the grab starts.
    camera.sync_config();

    camera.grab();
    std::vector<float> values(static_cast<size_t>(s.points)), widths(values.size()),
        qualities(values.size());
    // The profile works on the storage of values, so get_profile fills the vector that is compared
    // below; resizing values would leave it pointing at freed memory.
    orv3d::Profile profile(values.data(), s.points);
    // The first triggered frame has number 0 and so seed 1, the second number 1 and seed 2. One
    // frame is triggered per pass and read before the next, which keeps seed and frame in step.
    for (uint32_t seed = 1; seed <= 2; ++seed) {
        f.trigger(1);
        camera.wait(1000);
        camera.get_profile(profile, false, 0);
        camera.get_width(widths.data(), s.points, true, 0);
        camera.get_quality(qualities.data(), s.points, true, 0);
        const auto points = frames3d::MakePoints(s, seed);
        for (size_t i = 0; i < values.size(); ++i) {
            const frames3d::Peak& p = points[i].peak[0];
            ASSERT_EQ(values[i], frames3d::ExpectedPosition(s, p)) << i;
            ASSERT_EQ(widths[i], frames3d::ExpectedWidth(s, p)) << i;
            ASSERT_EQ(qualities[i], frames3d::ExpectedQuality(s, p)) << i;
        }
    }
    camera.freeze();
}

// Range(0, 4) yields 0 to 3, the indexes of the table in Get, which does not check them; the upper
// bound has to match the number of rows.
INSTANTIATE_TEST_SUITE_P(EachFamily, GrabberFamilies, testing::Range(0, 4));
