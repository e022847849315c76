// Peaks in, the same peaks out: for every row of the layout table, both plane widths, every
// resolution and both modes with peak data, the generator's frame and camera properties go
// through the port configuration and the four decode routines.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "decoder_support.h"
#include "test_support.h"

namespace {

namespace f3d = simulators::frames3d;
namespace layout = orv3d::vzxpeakfinder::layout;
using peakfinder_test::Decode;
using peakfinder_test::FrameHolder;
using peakfinder_test::kUntouched;
using peakfinder_test::Routine;

// The label is shown with each failure inside the trace scope, so a failing check names its
// setting. The model indexes kModelCodes directly and must lie below kModelCount.
std::string Describe(const f3d::Setting& s) {
    return std::string(layout::kModelCodes[s.model]) + " mode " + std::to_string(s.mode) +
           " format " + std::to_string(s.data_format) + " plane " + std::to_string(s.datatype) +
           " resolution " + std::to_string(s.resolution) + " peaks " + std::to_string(s.peaks) +
           (s.stray_bits ? " stray bits" : "");
}

// All settings: every model with the formats that pick each of its layout rows.
std::vector<f3d::Setting> Settings() {
    // A model and format pair gives 2 modes times 3 resolutions times 3 plane cases, which is 18
    // settings; the plane cases are 8-bit, 16-bit, and 16-bit with stray bits. F4 and F5 double
    // that to 36 because they also run with two peaks.
    std::vector<f3d::Setting> settings;
    for (int32_t model = 0; model < layout::kModelCount; ++model)
        for (int32_t format : {0, 1, 2, 3, 4, 5, 7}) {
            if (model == layout::kF2 && format != 0)
                continue; // F2 has one layout and reads no format
            for (int32_t mode : {1, 2})
                for (int32_t datatype : {8, 16})
                    for (int32_t resolution : {0, 1, 2})
                        for (int32_t peaks : {1, 2}) {
                            // Only F4 and F5 are paired with a peak count of 2; for the other
                            // models that combination is dropped.
                            const bool two_peaks = model == layout::kF4 || model == layout::kF5;
                            if (peaks == 2 && !two_peaks)
                                continue;
                            for (bool stray : {false, true}) {
                                if (stray && datatype != 16)
                                    continue;
                                f3d::Setting s;
                                s.model = model;
                                s.mode = mode;
                                s.data_format = format;
                                s.datatype = datatype;
                                s.resolution = resolution;
                                s.peaks = peaks;
                                s.stray_bits = stray;
                                // The two sizes differ, so a subframe with width and height
                                // swapped, 6 by 37 in place of 37 by 6, fails the checks at the
                                // end of the test.
                                s.points = 37;
                                s.image_lines = 6;
                                settings.push_back(s);
                            }
                        }
        }
    return settings;
}

// Each setting gets its own points, frame, camera and finder, so no state carries over from one to
// the next. A failed ASSERT ends the whole test, including the settings still to come, while a
// failed EXPECT lets it go on.
TEST(RoundTripTest, GeneratedPeaksComeBackFromEveryLayout) {
    int checked = 0;
    for (const f3d::Setting& s : Settings()) {
        SCOPED_TRACE(Describe(s));
        // The second argument is 1234 for the first setting, 1235 for the next, and so on.
        // Inserting a setting therefore shifts it for all later ones.
        const std::vector<f3d::Point> points = f3d::MakePoints(s, 1234u + checked);
        f3d::Frame generated = f3d::MakeFrame(s, points);
        // The holder only points into the pixel memory of the generated frame, which is declared
        // first and so outlives it.
        FrameHolder frame(generated);

        peakfinder_test::FakeCamera camera;
        camera.load(f3d::CameraProperties(s));
        // The camera has to be loaded and installed before the finder is created from its port.
        // Being declared after the camera, the scope ends first and puts the previous access back
        // while the camera still exists.
        peakfinder_test::CameraScope scope(camera);
        orv3d_vzx_peak_finder* finder = nullptr;
        orv3d_error err{};
        ASSERT_EQ(orv3d_vzx_peak_finder_new_with_port(camera.port(), &finder, &err), 0)
            << err.message;
        VzxPeakFinderConfig config{};
        orv3d_vzx_peak_finder_get_config(finder, &config, nullptr);
        const VzxPeakFinderConfig want = f3d::ConfigOf(s);
        // The comparison covers the whole struct, so a field added to the configuration is checked
        // without a change here.
        EXPECT_EQ(std::memcmp(&config, &want, sizeof want), 0);
        int32_t length = 0;
        ASSERT_EQ(orv3d_vzx_peak_finder_get_profile_length(finder, &length, nullptr), 0);
        EXPECT_EQ(length, s.points);

        const layout::Layout& l = f3d::LayoutOf(s);
        const int peaks = s.peaks == 2 ? 2 : 1;
        for (int peak = 0; peak < peaks; ++peak)
            for (Routine r :
                 {Routine::Profile, Routine::Quality, Routine::Width, Routine::LineScan}) {
                SCOPED_TRACE(std::string(peakfinder_test::NameOf(r)) + " of peak " +
                             std::to_string(peak));
                // The sentinel fill shows which elements a routine wrote. With an absent field the
                // call must return 0 and leave all 37 values at kUntouched.
                std::vector<float> out(static_cast<size_t>(s.points), kUntouched);
                const int32_t rc = Decode(r, finder, frame.get(), 0, out, s.points, peak, &err);
                const layout::Field& field = r == Routine::Profile   ? l.position
                                             : r == Routine::Quality ? l.quality
                                             : r == Routine::Width   ? l.width
                                                                     : l.line_scan;
                // Line scan is the exception among absent fields: the call must fail with this
                // message, whereas absent position, quality or width still returns 0.
                if (r == Routine::LineScan && field.form == layout::Form::Absent) {
                    EXPECT_EQ(rc, -1);
                    EXPECT_STREQ(err.message, "Unsupported camera");
                    continue;
                }
                ASSERT_EQ(rc, 0) << err.message;
                for (int32_t i = 0; i < s.points; ++i) {
                    const f3d::Peak& p = points[static_cast<size_t>(i)].peak[peak];
                    float expected = kUntouched;
                    if (field.form != layout::Form::Absent) {
                        switch (r) {
                        case Routine::Profile:
                            expected = f3d::ExpectedPosition(s, p);
                            break;
                        case Routine::Quality:
                            expected = f3d::ExpectedQuality(s, p);
                            break;
                        case Routine::Width:
                            expected = f3d::ExpectedWidth(s, p);
                            break;
                        case Routine::LineScan:
                            expected = f3d::ExpectedLineScan(s, p);
                            break;
                        }
                    }
                    // Equality is exact, with no tolerance, so the expected value has to come out
                    // as the same float as the decoded one.
                    ASSERT_EQ(out[static_cast<size_t>(i)], expected) << "point " << i;
                }
            }
        // The subframe is checked in mode 1 only. F2 has its points along the height, giving 6
        // wide by 37 high; the other models give 37 by 6.
        if (s.mode == 1) {
            orv3d::core::Frame* view = nullptr;
            ASSERT_EQ(orv3d_vzx_peak_finder_get_subframe(finder, frame.get(), 0, &view, &err), 0)
                << err.message;
            const bool columns = s.model == layout::kF2;
            EXPECT_EQ(orv3d_frame_get_width(view, nullptr), columns ? s.image_lines : s.points);
            EXPECT_EQ(orv3d_frame_get_height(view, nullptr), columns ? s.points : s.image_lines);
            orv3d_frame_release(view, nullptr);
        }
        orv3d_vzx_peak_finder_release(finder);
        ++checked;
    }
    // An empty settings list would skip the loop and pass without checking anything; this makes it
    // fail.
    EXPECT_GT(checked, 0);
}

} // namespace
