// Reading a finder's configuration from the camera's properties: the model from the name, the
// mode, the resolution of each model, the peak rows taken off the height, and the failures.
#include <gtest/gtest.h>

#include "port_config.h"
#include "test_support.h"

namespace {

using peakfinder_test::CameraScope;
using peakfinder_test::FakeCamera;

// A camera with the properties every read needs.
FakeCamera Camera(const std::string& name, int mode, int resolution, int width, int height) {
    // A baseline that leaves out PeakDetector.DataFormat3D and PeakDetector.NrOfPeaks. A test for
    // an F4 or F5 in mode 1 must add the peak count itself, or the read fails.
    FakeCamera c;
    c.set("CameraName", VZ_STRING, 0, name);
    c.set("PeakDetector.Mode", VZ_MODE, mode);
    c.set("DataResolution", VZ_MODE, resolution);
    c.set("EnStatusLine", VZ_BOOL, 1);
    c.set("Window.W", width);
    c.set("Window.H", height);
    c.set("Window.W.Max", 1024);
    return c;
}

// The config stays all zeros when rc is not 0, so callers check rc before they look at the fields.
struct ReadResult {
    int rc;
    VzxPeakFinderConfig config;
    std::string message;
};

ReadResult NewWithPort(FakeCamera& camera) {
    CameraScope scope(camera);
    orv3d_vzx_peak_finder* finder = nullptr;
    orv3d_error err{};
    ReadResult r{orv3d_vzx_peak_finder_new_with_port(camera.port(), &finder, &err), {}, {}};
    // Taken before err is handed to the getter below, so it still holds the outcome of the
    // creation.
    r.message = err.message;
    if (r.rc == 0) {
        EXPECT_EQ(orv3d_vzx_peak_finder_get_config(finder, &r.config, &err), 0);
        orv3d_vzx_peak_finder_release(finder);
    } else {
        EXPECT_EQ(finder, nullptr) << "a failed read creates nothing";
        EXPECT_EQ(err.code, r.rc);
    }
    return r;
}

// Model numbers follow the code order from F2 = 0, which makes F4 model 2. Two peaks in mode 1
// take 10 rows off the height, so 110 becomes 100.
TEST(PortConfigTest, ReadsEveryFieldOfAnF4InMode1) {
    FakeCamera c = Camera("3D laser camera F4", 1, 1, 640, 110);
    c.set("PeakDetector.DataFormat3D", VZ_MODE, 1);
    c.set("PeakDetector.NrOfPeaks", 2);
    const ReadResult r = NewWithPort(c);
    ASSERT_EQ(r.rc, 0) << r.message;
    EXPECT_EQ(r.config.model, 2);
    EXPECT_EQ(r.config.mode, 1);
    EXPECT_EQ(r.config.resolution, 1);
    EXPECT_EQ(r.config.status_line, 1);
    EXPECT_EQ(r.config.width, 640);
    EXPECT_EQ(r.config.height, 100);
    EXPECT_EQ(r.config.data_format, 1);
    EXPECT_EQ(r.config.max_width, 1024);
}

TEST(PortConfigTest, ModelResolutionAndHeightPerCamera) {
    struct Case {
        const char* name;
        int mode, resolution, height, format, peaks;
        int max_width;
        int want_model, want_resolution, want_width, want_height, want_format;
    };
    // The expected values follow from a few rules. "F5/F3 twin head" gives model 1 because F3 is
    // looked for before F5, wherever each stands in the name. F2 turns resolution r into 2 - r, so
    // 0 and 2 swap and 1 stays. On F6 and F7 in mode 1, formats 0, 2, 3 and 5 take 5, 2, 4 and 3
    // rows off, so format 2 turns 100 into 98. Mode 2 zeroes the height on F6 but the width on F2,
    // whose profile runs along the rows.
    const Case cases[] = {
        // The first code of the order F2..F7 that occurs anywhere in the name.
        {"F5/F3 twin head", 1, 0, 50, 0, 1, 1024, 1, 0, 640, 50, 0},
        {"xF7", 1, 0, 50, 0, 1, 1024, 5, 0, 640, 45, 0},
        // F2 numbers its resolutions the other way round.
        {"F2", 1, 0, 50, 0, 1, 1024, 0, 2, 640, 50, 0},
        {"F2", 1, 2, 50, 0, 1, 1024, 0, 0, 640, 50, 0},
        {"F3", 1, 0, 50, 0, 1, 1024, 1, 0, 640, 50, 0},
        {"F3", 1, 2, 50, 0, 1, 1024, 1, 2, 640, 50, 0},
        // F3 reads its data format only on a 1024-wide sensor.
        {"F3", 1, 0, 50, 3, 1, 1024, 1, 0, 640, 50, 3},
        {"F3", 1, 0, 50, 3, 1, 640, 1, 0, 640, 50, 0},
        // F4/F5 in mode 1: 5 or 10 peak rows; another peak count leaves the height.
        {"F4", 1, 0, 110, 0, 1, 1024, 2, 0, 640, 105, 0},
        {"F5", 1, 0, 110, 0, 2, 1024, 3, 0, 640, 100, 0},
        {"F4", 1, 0, 110, 0, 3, 1024, 2, 0, 640, 110, 0},
        // F6/F7 in mode 1: the row count of the format; a format without one keeps the height.
        {"F6", 1, 0, 100, 2, 1, 1024, 4, 0, 640, 98, 2},
        {"F7", 1, 0, 100, 5, 1, 1024, 5, 0, 640, 97, 5},
        {"F7", 1, 0, 100, 3, 1, 1024, 5, 0, 640, 96, 3},
        {"F7", 1, 0, 100, 9, 1, 1024, 5, 0, 640, 100, 9},
        // Mode 2: no 2D part.
        {"F2", 2, 1, 100, 0, 1, 1024, 0, 1, 0, 100, 0},
        {"F6", 2, 1, 100, 0, 1, 1024, 4, 1, 640, 0, 0},
        // Mode 0: nothing taken off.
        {"F4", 0, 0, 110, 0, 2, 1024, 2, 0, 640, 110, 0},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(std::string(k.name) + " mode " + std::to_string(k.mode));
        FakeCamera c = Camera(k.name, k.mode, k.resolution, 640, k.height);
        // Replaces the 1024 set by the helper. The F3 row with 640 here shows that its format 3 is
        // then ignored and reported as 0.
        c.set("Window.W.Max", k.max_width);
        c.set("PeakDetector.DataFormat3D", VZ_MODE, k.format);
        c.set("PeakDetector.NrOfPeaks", k.peaks);
        const ReadResult r = NewWithPort(c);
        // Stops the whole test at the first failed read, since the zeroed config would only add
        // misleading mismatches.
        ASSERT_EQ(r.rc, 0) << r.message;
        EXPECT_EQ(r.config.model, k.want_model);
        EXPECT_EQ(r.config.resolution, k.want_resolution);
        EXPECT_EQ(r.config.width, k.want_width);
        EXPECT_EQ(r.config.height, k.want_height);
        EXPECT_EQ(r.config.data_format, k.want_format);
    }
}

// Unlike the other properties, an absent data format is no error. Format 0 still takes its 5 rows
// off on F6, so 100 becomes 95. The peak count is absent as well, which F6 does not mind.
TEST(PortConfigTest, AMissingDataFormatIsFormat0) {
    FakeCamera c = Camera("F6", 1, 0, 640, 100);
    const ReadResult r = NewWithPort(c);
    ASSERT_EQ(r.rc, 0) << r.message;
    EXPECT_EQ(r.config.data_format, 0);
    EXPECT_EQ(r.config.height, 95);
}

TEST(PortConfigTest, FailuresNameThePropertyAndTheValue) {
    struct Case {
        const char* what;
        // Changes one thing on a camera that otherwise reads well, so the expected message can
        // only come from that change. The lambdas capture nothing, which lets them convert to this
        // plain function pointer.
        void (*change)(FakeCamera&);
        const char* message;
    };
    // The rows cover the separate ways to fail: a property that is absent, one that exists but
    // cannot be read, one of a type that is not an integer, and a value outside the known set.
    // Modes 3 and -1 sit on either side of the valid 0 to 2. The last row only renames the camera
    // to F5, which in mode 1 makes the peak count required, and the baseline has none.
    const Case cases[] = {
        {"no model code", [](FakeCamera& c) { c.set("CameraName", VZ_STRING, 0, "G9 area"); },
         "Unknown camera: G9 area"},
        {"no name", [](FakeCamera& c) { c.remove("CameraName"); },
         "Error getting the camera token CameraName, returned INVALID_TOKEN"},
        {"name unreadable", [](FakeCamera& c) { c.fail("CameraName", -7); },
         "Cannot get the property CameraName, error -7"},
        {"mode 3", [](FakeCamera& c) { c.set("PeakDetector.Mode", VZ_MODE, 3); },
         "Unknown camera mode: 3"},
        {"mode -1", [](FakeCamera& c) { c.set("PeakDetector.Mode", VZ_MODE, -1); },
         "Unknown camera mode: -1"},
        {"resolution 5", [](FakeCamera& c) { c.set("DataResolution", VZ_MODE, 5); },
         "Unknown camera resolution: 5"},
        {"float width", [](FakeCamera& c) { c.set("Window.W", VZ_FLOAT, 0); },
         "Wrong proprty type 3 for property Window.W, expecting int"},
        {"string height", [](FakeCamera& c) { c.set("Window.H", VZ_STRING, 0, "100"); },
         "Wrong proprty type 7 for property Window.H, expecting int"},
        {"root status line", [](FakeCamera& c) { c.set("EnStatusLine", VZ_ROOT, 0); },
         "Wrong proprty type 1 for property EnStatusLine, expecting int"},
        {"height unreadable", [](FakeCamera& c) { c.fail("Window.H", -5); },
         "Cannot get the property Window.H, error -5"},
        {"no maximum width", [](FakeCamera& c) { c.remove("Window.W.Max"); },
         "Error getting the camera token Window.W.Max, returned INVALID_TOKEN"},
        {"no peak count", [](FakeCamera& c) { c.set("CameraName", VZ_STRING, 0, "F5"); },
         "Error getting the camera token PeakDetector.NrOfPeaks, returned INVALID_TOKEN"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        FakeCamera c = Camera("F3", 1, 0, 640, 480);
        k.change(c);
        const ReadResult r = NewWithPort(c);
        // The result is -1 whatever the camera itself reported. Its own code, such as -7 or -5,
        // survives only in the message text.
        EXPECT_EQ(r.rc, -1);
        EXPECT_STREQ(r.message.c_str(), k.message);
    }
}

// Counterpart of the wrong type failures above: these five types are all accepted where an integer
// is expected.
TEST(PortConfigTest, OtherIntegerTypesAreReadAsIntegers) {
    FakeCamera c = Camera("F3", 1, 0, 640, 480);
    for (int32_t type : {VZ_INT, VZ_BOOL, VZ_MODE, VZ_REGISTER, VZ_UINT}) {
        // Uses 320 instead of the baseline 640, so a read that missed the new value would show.
        c.set("Window.W", type, 320);
        EXPECT_EQ(orv3d::vzxpeakfinder::ReadIntProperty(c, c.port(), "Window.W"), 320);
    }
}

TEST(PortConfigTest, AnotherPortHasNoCamera) {
    FakeCamera c = Camera("F3", 1, 0, 640, 480);
    CameraScope scope(c);
    orv3d_vzx_peak_finder* finder = nullptr;
    orv3d_error err{};
    // The camera is found by its port, so the next port number has no properties at all. The read
    // stops at the camera name, the first property it asks for.
    EXPECT_EQ(orv3d_vzx_peak_finder_new_with_port(c.port() + 1, &finder, &err), -1);
    EXPECT_STREQ(err.message, "Error getting the camera token CameraName, returned INVALID_TOKEN");
}

TEST(PortConfigTest, SetUpReplacesTheWholeConfigurationOrNothing) {
    // Differs from the configuration expected at the end in all eight fields, so a field that the
    // update left behind would be noticed.
    const VzxPeakFinderConfig old{5, 1, 2, 0, 320, 240, 4, 2048};
    peakfinder_test::FinderHolder f(old);
    FakeCamera c = Camera("F3", 2, 1, 640, 480);
    CameraScope scope(c);
    orv3d_error err{};
    VzxPeakFinderConfig got{};

    // The name is read before the mode, so the new model is already known when mode 3 is refused.
    // The finder must still keep its old model 5, which means nothing may be stored until the
    // whole read has succeeded.
    c.set("PeakDetector.Mode", VZ_MODE, 3);
    EXPECT_EQ(orv3d_vzx_peak_finder_set_up_from_port(f.get(), c.port(), &err), -1);
    EXPECT_STREQ(err.message, "Unknown camera mode: 3");
    orv3d_vzx_peak_finder_get_config(f.get(), &got, &err);
    EXPECT_EQ(std::memcmp(&got, &old, sizeof old), 0) << "a failed read changes nothing";

    // The same finder is used again, which shows that a failed update leaves it usable.
    c.set("PeakDetector.Mode", VZ_MODE, 2);
    ASSERT_EQ(orv3d_vzx_peak_finder_set_up_from_port(f.get(), c.port(), &err), 0) << err.message;
    EXPECT_EQ(err.code, 0);
    orv3d_vzx_peak_finder_get_config(f.get(), &got, &err);
    // In mode 2 an F3 keeps its width of 640 and gets height 0. The format is 0 because this
    // camera has no such property.
    const VzxPeakFinderConfig want{1, 2, 1, 1, 640, 0, 0, 1024};
    EXPECT_EQ(std::memcmp(&got, &want, sizeof want), 0);
    int32_t length = 0;
    EXPECT_EQ(orv3d_vzx_peak_finder_get_profile_length(f.get(), &length, &err), 0);
    EXPECT_EQ(length, 640) << "mode 2 still answers the width on F3";

    // The handle is tested as well as the camera: with a port that reads well, a null finder gives
    // -6, not the -1 of a failed read.
    EXPECT_EQ(orv3d_vzx_peak_finder_set_up_from_port(nullptr, c.port(), &err), -6);
    EXPECT_STREQ(err.message, "Not a Peak Finder");
}

} // namespace
