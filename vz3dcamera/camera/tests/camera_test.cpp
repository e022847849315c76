// Cameras of the 3D camera interface: from image files, on simulated ports, and the export frame.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "acquire/frame_grabber.h"
#include "platform/clock.h"
#include "test_support.h"
#include "vz3dcam/camera.h"
#include "vz3dcam/port.h"

namespace frames3d = simulators::frames3d;
using vz3dtest::SimulatedPorts;

namespace {

// Three frames of one setting written as image files, and the peaks they carry.
struct FileFrames {
    // Writes the frames of seeds 1 to 3 and keeps their points in the same order, so that the n-th
    // frame grabbed can be compared with points[n % 3].
    explicit FileFrames(const frames3d::Setting& s) : setting(s) {
        for (uint32_t seed = 1; seed <= 3; ++seed) {
            points.push_back(frames3d::MakePoints(s, seed));
            const std::string path = dir / ("frame" + std::to_string(seed) + ".png");
            // EXPECT and not ASSERT, because the ASSERT macros return from the function and so
            // cannot be used in a constructor.
            EXPECT_TRUE(vz3dtest::SaveFrame(frames3d::MakeFrame(s, points.back()), path));
            // The '|' stands between entries only, so the first file gets none in front.
            config += (config.empty() ? "" : "|") + vz3dcam::image_file_config(path);
        }
    }
    frames3d::Setting setting;
    vz3dtest::TempDir dir;
    std::vector<std::vector<frames3d::Point>> points;
    std::string config;
};

// Gives a zeroed record with `failed` at 0, so a 1 found later was set by a call under test.
vz3dcam_error Failed() {
    vz3dcam_error e{};
    e.failed = 0;
    return e;
}

} // namespace

TEST(FileCamera, GrabsTheEmbeddedProfilesWidthsAndQualities) {
    // The same checks run for both layouts; only the line scan further down is limited to kF4.
    for (int32_t model : {orv3d::vzxpeakfinder::layout::kF3, orv3d::vzxpeakfinder::layout::kF4}) {
        frames3d::Setting s;
        s.model = model;
        s.mode = 1;
        s.points = 48;
        s.image_lines = 6;
        // Declared before the camera and therefore destroyed after it, so the directory object
        // outlives the camera that reads from it.
        FileFrames files(s);
        vz3dcam::Camera camera(s.points, s.image_lines, files.config.c_str(), model);
        // A camera from files reports interface 2 and port -1; the camera behind a grabber, tested
        // below, reports 0 and its port number.
        EXPECT_EQ(camera.get_iface(), 2);
        EXPECT_EQ(camera.get_type(), model);
        EXPECT_EQ(camera.port(), -1);
        ASSERT_EQ(camera.get_profile_length(), s.points);
        camera.grab();
        std::vector<float> values(static_cast<size_t>(s.points));
        orv3d::Profile profile(values.data(), s.points);
        std::vector<float> widths(values.size()), qualities(values.size());
        // Four waits on three files: at n = 3 the expected points are those of index 0 again,
        // which shows that the list starts over.
        for (int n = 0; n < 4; ++n) {
            camera.wait(100);
            // The order matters: the call with false takes the frame just waited for, and the
            // calls with true then read that same current frame without moving on.
            camera.get_profile(profile, false, 0);
            camera.get_width(widths.data(), s.points, true, 0);
            camera.get_quality(qualities.data(), s.points, true, 0);
            const auto& expected = files.points[static_cast<size_t>(n % 3)];
            for (size_t i = 0; i < values.size(); ++i) {
                // The comparison is exact, without a tolerance: the expected value has to match
                // the finder's float to the last bit.
                ASSERT_EQ(values[i], frames3d::ExpectedPosition(s, expected[i].peak[0])) << i;
                ASSERT_EQ(widths[i], frames3d::ExpectedWidth(s, expected[i].peak[0])) << i;
                ASSERT_EQ(qualities[i], frames3d::ExpectedQuality(s, expected[i].peak[0])) << i;
            }
            // The image part of the same frame, cut once.
            const orv3d::Frame image = camera.get_frame(true);
            EXPECT_EQ(image.get_width(), s.points);
            EXPECT_EQ(image.get_height(), s.image_lines);
            // Asking again for the current image gives the same handle, so the part is not cut out
            // a second time.
            EXPECT_EQ(camera.get_frame(true).handle(), image.handle());
        }
        if (model == orv3d::vzxpeakfinder::layout::kF4) {
            std::vector<uint16_t> line(values.size());
            // The current frame is still the one of the last round, n = 3, hence points[0];
            // position 3 is checked as a sample.
            camera.get_linescan(line.data(), s.points, true, 0);
            EXPECT_EQ(line[3], frames3d::ExpectedLineScan(s, files.points[0][3].peak[0]));
        }
        // A count of -1 comes back for files, as it does for the fixture driver in the port test.
        EXPECT_EQ(camera.lost_count(), -1);
        // Freezing drops the current frame, so the reads with true that worked a moment ago now
        // fail.
        camera.freeze();
        // A try block instead of EXPECT_THROW, because the code and the text are compared as well.
        try {
            camera.get_raw_frame(true);
            FAIL();
        } catch (const orv3d::Error& e) {
            EXPECT_EQ(e.code(), -1101);
            EXPECT_STREQ(e.what(), "Trying to get current frame when none was grabbed");
        }
        EXPECT_THROW(camera.get_profile(profile, true, 0), orv3d::Error);
    }
}

// Drives the C functions, which return -1 and fill the record where the C++ class throws.
TEST(FileCamera, FailuresReachTheRecord) {
    frames3d::Setting s;
    FileFrames files(s);
    vz3dcam_camera* camera = nullptr;
    vz3dcam_error e = Failed();
    ASSERT_EQ(
        vz3dcam_camera_new_file(s.points, s.image_lines, files.config.c_str(), 1, &camera, &e), 0);
    float values[4];
    // The 1 asks for the current frame, and nothing has been grabbed yet, so the call has no frame
    // to read.
    ASSERT_EQ(vz3dcam_camera_get_profile(camera, values, 4, 1, 0, &e), -1);
    EXPECT_EQ(e.failed, 1);
    // This failure is the interface's own: its code stands in `error.code`, and `vzlib_code` stays
    // 0.
    EXPECT_EQ(e.vzlib_code, 0);
    EXPECT_EQ(e.error.code, -1101);
    EXPECT_STREQ(e.error.message, "Trying to get current profile when no frame was grabbed");
    // Success keeps the old code and text, with failed 0.
    EXPECT_EQ(vz3dcam_camera_grab(camera, &e), 0);
    EXPECT_EQ(e.failed, 0);
    EXPECT_EQ(e.error.code, -1101);
    int value = 0;
    // A file camera has no properties to reach by name, so a name that is valid on other cameras
    // fails as well.
    EXPECT_EQ(vz3dcam_camera_get_property_i(camera, "Window.W", &value, &e), -1);
    EXPECT_STREQ(e.error.message, "Unknown Camera Interface");
    EXPECT_EQ(vz3dcam_camera_show_window(camera, 3, &e), -1);
    EXPECT_STREQ(e.error.message, "Invalid Camera Interface");
    // With files the synchronisation still succeeds, unlike the property and window calls before
    // it.
    EXPECT_EQ(vz3dcam_camera_sync_config(camera, &e), 0);
    // Share, refcount and release return the count after the call: 1 rises to 2, then falls to 1
    // and 0. After the release that returns 0 the handle must not be used again.
    EXPECT_EQ(vz3dcam_camera_share(camera, &e), 2);
    EXPECT_EQ(vz3dcam_camera_refcount(camera, &e), 2);
    EXPECT_EQ(vz3dcam_camera_release(camera, &e), 1);
    EXPECT_EQ(vz3dcam_camera_release(camera, &e), 0);

    // A missing file.
    vz3dcam_camera* none = nullptr;
    // A failed construction leaves the output pointer null, so there is nothing to release. The
    // code is only required to be negative, not to have one exact value.
    EXPECT_EQ(vz3dcam_camera_new_file(8, 8, "image=/nonexistent/x.png", 1, &none, &e), -1);
    EXPECT_EQ(none, nullptr);
    EXPECT_LT(e.error.code, 0);
    // '|' separates the entries of a configuration, so a path holding one would be split in two;
    // the helper refuses it before any camera is made.
    EXPECT_THROW(vz3dcam::image_file_config("a|width=5.png"), std::invalid_argument);
}

TEST(ExportFrame, NotACameraForEveryCameraFunction) {
    // A handle of another class of the 3D libraries: a frame.
    orv3d::Frame other(2, 2, 1, ORV3D_DATATYPE_UINT8);
    vz3dcam_error e = Failed();
    // Null and a live frame must be told apart from a camera alike. `other` keeps its handle alive
    // for the whole loop.
    void* handles[] = {nullptr, other.handle()};
    for (void* h : handles) {
        auto* c = static_cast<vz3dcam_camera*>(h);
        int out = 0;
        float f = 0;
        orv3d::core::Frame* frame = nullptr;
        // The initialisers run from left to right and share one record, so afterwards `e` shows
        // only the last call. The results are kept in an array so that each call is still checked.
        const int results[] = {
            vz3dcam_camera_check_validity(h, &e),
            vz3dcam_camera_share(c, &e),
            vz3dcam_camera_release(c, &e),
            vz3dcam_camera_refcount(c, &e),
            vz3dcam_camera_get_iface(c, &out, &e),
            vz3dcam_camera_grab(c, &e),
            vz3dcam_camera_wait(c, 10, &e),
            vz3dcam_camera_get_frame(c, 0, &frame, &e),
            vz3dcam_camera_get_profile(c, &f, 1, 0, 0, &e),
            vz3dcam_camera_get_property_i(c, "Window.W", &out, &e),
            vz3dcam_camera_get_profile_length(c, &e),
            vz3dcam_camera_lost_count(c, &e),
        };
        for (int r : results)
            EXPECT_EQ(r, -1);
        EXPECT_EQ(e.failed, 1);
        // -1100 is kept for handles that are not cameras; other failures of the interface, such as
        // reading without a frame, give -1101.
        EXPECT_EQ(e.error.code, -1100);
        EXPECT_STREQ(e.error.message, "Not a Camera");
        // A null record changes nothing about the result.
        EXPECT_EQ(vz3dcam_camera_grab(c, nullptr), -1);
    }
    EXPECT_EQ(vz3dcam_get_dll_version(nullptr), 101);
    // The record still has `failed` at 1 from the loop above, so the 0 checked next shows that a
    // successful call resets it.
    EXPECT_EQ(vz3dcam_get_dll_version(&e), 101);
    EXPECT_EQ(e.failed, 0);
}

TEST(GigeCamera, WithoutAnAddressOrAFinderWindowNoCameraOpens) {
    vz3dcam_camera* camera = nullptr;
    vz3dcam_error e = Failed();
    // `camera` starts as null and must stay so. The empty configuration names no camera, and the
    // only other way to one would be the selection window.
    EXPECT_EQ(vz3dcam_camera_new_gige("", &camera, &e), -1);
    EXPECT_EQ(camera, nullptr);
    EXPECT_EQ(e.failed, 1);
    EXPECT_EQ(e.error.code, -18);
    // No finder window can show in the test run: the text says that no camera was named.
    EXPECT_STREQ(e.error.message,
                 "\nNo GigE camera was named (mac= or ip=), and without a display that answers "
                 "(or with VZ_NO_DIALOGS set) no \"GEV Device Selection\" window can show to "
                 "choose one");
}

// Follows one port's open count through 1, 2, 1 and 0, then closes once too often and tries
// indexes outside the table.
TEST(PortTable, OpenCountsAcrossUsers) {
    platform::clock::VirtualClockScope clock;
    SimulatedPorts();
    EXPECT_EQ(vz3dcam::get_num_ports(), vz3dtest::kPortCount);
    const int port = vz3dtest::kPlainPort;
    vz3dcam::open_port(port);
    vz3dcam::open_port(port);
    // The count goes from 2 to 1, which must not close the device.
    vz3dcam::close_port(port);
    // Still open: the camera answers.
    EXPECT_NE(vzProperty_ParseName(port, "Window.W"), 0u);
    vz3dcam::close_port(port);
    // Token 0 for a name that was found a moment ago shows that the last close reached the device.
    EXPECT_EQ(vzProperty_ParseName(port, "Window.W"), 0u);
    vz3dcam_error e = Failed();
    // The count is already 0. ClosePort refuses before it decrements, so the count cannot become
    // negative.
    EXPECT_EQ(vz3dcam_close_port(port, &e), -1);
    EXPECT_STREQ(e.error.message, "Port 0 was not open");
    // The two values just outside the valid range of 0 to kPortCount - 1. The text gives the
    // highest valid index, not the number of ports.
    for (int bad : {-1, static_cast<int>(vz3dtest::kPortCount)}) {
        EXPECT_EQ(vz3dcam_open_port(bad, &e), -1);
        EXPECT_EQ(e.error.code, -1101);
        EXPECT_EQ(std::string(e.error.message), "Error on openPort, port " + std::to_string(bad) +
                                                    " unknown, maximum " +
                                                    std::to_string(vz3dtest::kPortCount - 1));
        EXPECT_EQ(vz3dcam_close_port(bad, &e), -1);
        EXPECT_EQ(std::string(e.error.message), "Error on closePort, port " + std::to_string(bad) +
                                                    " unknown, maximum " +
                                                    std::to_string(vz3dtest::kPortCount - 1));
    }
}

TEST(PortCamera, NoFamilyOrNoDriverLeavesThePortAsItWas) {
    platform::clock::VirtualClockScope clock;
    SimulatedPorts();
    vz3dcam_camera* camera = nullptr;
    vz3dcam_error e = Failed();
    EXPECT_EQ(vz3dcam_camera_new_port(vz3dtest::kPlainPort, nullptr, &camera, &e), -1);
    EXPECT_STREQ(e.error.message, "Unknown frame grabber type in Camera: Simulated");
    // Closing serves as a probe: it can fail with "was not open" only when the count is 0, so the
    // failed construction left no open behind.
    EXPECT_EQ(vz3dcam_close_port(vz3dtest::kPlainPort, &e), -1);
    EXPECT_STREQ(e.error.message, "Port 0 was not open");
    // Here the search for the frame grabber fails already, and `camera` stays null as after the
    // first failure.
    EXPECT_EQ(vz3dcam_camera_new_cameralink(5, 3, 0, nullptr, &camera, &e), -1);
    EXPECT_STREQ(e.error.message, "Frame Grabber 3 not found");
    EXPECT_EQ(camera, nullptr);
}

namespace {

// The test driver's keys for frames of the simulated cameras' setting.
std::string FixtureFrames(const frames3d::Setting& s, const std::string& waits = "") {
    // The `waits` key is left out when empty; "TL" adds "|waits=TL", which makes the first wait
    // time out and the second lose its frame.
    return "model=" + std::to_string(s.model) + "|mode=" + std::to_string(s.mode) +
           "|points=" + std::to_string(s.points) + "|lines=" + std::to_string(s.image_lines) +
           (waits.empty() ? "" : "|waits=" + waits);
}

} // namespace

TEST(PortCamera, OpensConfiguresAndGrabsBehindAGrabber) {
    platform::clock::VirtualClockScope clock;
    SimulatedPorts();
    const frames3d::Setting s = vz3dtest::F4Setting();
    vz3dcam::Camera camera(vz3dtest::kNi0, FixtureFrames(s, "TL").c_str());
    EXPECT_EQ(camera.get_iface(), 0);
    EXPECT_EQ(camera.get_type(), 2);
    EXPECT_EQ(camera.port(), vz3dtest::kNi0);
    ASSERT_EQ(camera.get_profile_length(), s.points);
    camera.grab();
    // The T of "TL". Timeout is caught apart from TransientError, so a caller can tell a late
    // frame from a lost one.
    EXPECT_THROW(camera.wait(50), vz3dcam::Timeout);
    try {
        // The L of "TL". The driver's own text has to come through unchanged along with the code
        // -51.
        camera.wait(50);
        FAIL();
    } catch (const orv3d::TransientError& e) {
        EXPECT_EQ(e.code(), -51);
        EXPECT_STREQ(e.what(), "Frame lost on the fixture board");
    }
    // One frame has just been lost, yet the count is -1: with this driver it cannot be used to
    // detect losses.
    EXPECT_EQ(camera.lost_count(), -1);

    std::vector<float> values(static_cast<size_t>(s.points)), widths(values.size()),
        qualities(values.size());
    std::vector<uint16_t> line(values.size());
    orv3d::Profile profile(values.data(), s.points);
    // The two failed waits used up no frame, so the first one delivered is that of seed 1.
    for (uint32_t seed = 1; seed <= 2; ++seed) {
        camera.wait(50);
        // As with files, false takes the new frame and the calls with true stay on it, so all four
        // arrays describe one frame.
        camera.get_profile(profile, false, 0);
        camera.get_width(widths.data(), s.points, true, 0);
        camera.get_quality(qualities.data(), s.points, true, 0);
        camera.get_linescan(line.data(), s.points, true, 0);
        const auto points = frames3d::MakePoints(s, seed);
        for (size_t i = 0; i < values.size(); ++i) {
            const frames3d::Peak& p = points[i].peak[0];
            ASSERT_EQ(values[i], frames3d::ExpectedPosition(s, p)) << i;
            ASSERT_EQ(widths[i], frames3d::ExpectedWidth(s, p)) << i;
            ASSERT_EQ(qualities[i], frames3d::ExpectedQuality(s, p)) << i;
            ASSERT_EQ(line[i], frames3d::ExpectedLineScan(s, p)) << i;
        }
        const orv3d::Frame image = camera.get_frame(true);
        EXPECT_EQ(image.get_height(), s.image_lines);
        // The raw frame is five lines taller than its image part; get_frame cuts these off.
        EXPECT_EQ(camera.get_raw_frame(true).get_height(), s.image_lines + 5);
    }
    camera.freeze();
}

TEST(PortCamera, PropertiesByNameAndTypeAndTheResynchronisation) {
    platform::clock::VirtualClockScope clock;
    vz3dtest::Ports& ports = SimulatedPorts();
    const frames3d::Setting s = vz3dtest::F4Setting();
    vz3dcam_camera* camera = nullptr;
    vz3dcam_error e = Failed();
    ASSERT_EQ(vz3dcam_camera_new_port(vz3dtest::kNi0, FixtureFrames(s).c_str(), &camera, &e), 0)
        << e.error.message;
    // The simulated cameras exist once the ports have been enumerated.
    simulators::cam3d::Camera3D& sim = *ports.camera[vz3dtest::kNi0];
    int value = 0;
    EXPECT_EQ(vz3dcam_camera_get_property_i(camera, "Window.W", &value, &e), 0);
    EXPECT_EQ(value, s.points);
    EXPECT_EQ(vz3dcam_camera_set_property_i(camera, "ExposureTime", 2500, &e), 0);
    // Reads the simulated camera's register directly, so the write is confirmed without relying on
    // the property calls being tested.
    EXPECT_EQ(sim.read_int(simulators::cam3d::reg::kExposure), 2500);
    EXPECT_EQ(vz3dcam_camera_set_property_f(camera, "Gain", 6.5f, &e), 0);
    float gain = 0;
    EXPECT_EQ(vz3dcam_camera_get_property_f(camera, "Gain", &gain, &e), 0);
    // 6.5 is exact in binary, so the float survives the round trip and can be compared for
    // equality.
    EXPECT_EQ(gain, 6.5f);
    char text[64] = {};
    EXPECT_EQ(vz3dcam_camera_get_property_s(camera, "CameraName", text, sizeof text, &e), 0);
    EXPECT_STREQ(text, "3D laser camera F4");

    // Integer calls take numeric properties only, float calls Float only.
    const std::pair<std::function<int()>, const char*> refused[] = {
        {[&] { return vz3dcam_camera_set_property_i(camera, "LutData", 1, &e); },
         "Error on SetCameraPropertyI on port 7, wrong type 8 for the property LutData"},
        {[&] { return vz3dcam_camera_get_property_i(camera, "Gain", &value, &e); },
         "Error on GetCameraPropertyI on port 7, wrong type 3 for the property Gain"},
        {[&] { return vz3dcam_camera_get_property_f(camera, "Window.H", &gain, &e); },
         "Error on GetCameraPropertyF on port 7, wrong type 2 for the property Window.H"},
        {[&] { return vz3dcam_camera_set_property_f(camera, "Window.H", 1.0f, &e); },
         "Error on SetCameraPropertyF on port 7, wrong type 2 for the property Window.H"},
        {[&] { return vz3dcam_camera_get_property_i(camera, "Nope", &value, &e); },
         "Error on GetCameraPropertyI on port 7, invalid token Nope"},
    };
    for (const auto& [call, message] : refused) {
        EXPECT_EQ(call(), -1);
        EXPECT_EQ(e.error.code, -1101);
        EXPECT_STREQ(e.error.message, message);
    }
    // The refused write to LutData left its bytes at zero: the type check comes before any
    // transfer.
    EXPECT_EQ(sim.peek(simulators::cam3d::reg::kLutData, 4), (std::vector<uint8_t>(4, 0)));

    // A window write re-synchronises: the grabber is given the new geometry (which the test
    // driver refuses, since its frames keep theirs).
    EXPECT_EQ(vz3dcam_camera_set_property_i(camera, "Window.H", 20, &e), -1);
    EXPECT_EQ(e.error.code, -50);
    EXPECT_STREQ(e.error.message, "Geometry 64x20 is not that of the frames, 64x13");
    // With 13 lines the geometry matches the frames again, so the synchronisation that follows the
    // write passes, and so does the separate one after it.
    EXPECT_EQ(vz3dcam_camera_set_property_i(camera, "Window.H", 13, &e), 0);
    EXPECT_EQ(vz3dcam_camera_sync_config(camera, &e), 0);
    EXPECT_EQ(vz3dcam_camera_release(camera, &e), 0);
}

// The names a caller gives are those of the camera's model on a port as over GigE: an F2 camera,
// whose tree has only the dotted names, answers "PeakDetector_Mode" as "PeakDetector.Mode"; an
// F4 camera is asked for its own names ("Window.W" is "Width" there). A refusal names the
// property as the camera was asked for it.
TEST(PortCamera, NamesAreThoseOfTheCamerasModel) {
    platform::clock::VirtualClockScope clock;
    vz3dtest::Ports& ports = SimulatedPorts();
    vz3dcam_error e = Failed();
    vz3dcam_camera* f2 = nullptr;
    ASSERT_EQ(vz3dcam_camera_new_port(vz3dtest::kNiF2, FixtureFrames(vz3dtest::F2Setting()).c_str(),
                                      &f2, &e),
              0)
        << e.error.message;
    vz3dcam_camera* f4 = nullptr;
    ASSERT_EQ(vz3dcam_camera_new_port(vz3dtest::kNi0, FixtureFrames(vz3dtest::F4Setting()).c_str(),
                                      &f4, &e),
              0)
        << e.error.message;
    // The camera itself does not know this spelling, so the successful read below can only come
    // from the translation.
    EXPECT_EQ(vzProperty_ParseName(vz3dtest::kNiF2, "PeakDetector_Mode"), 0u);

    // Starts at -1, so that the 0 expected below must have been written by the call.
    int mode = -1;
    EXPECT_EQ(vz3dcam_camera_get_property_i(f2, "PeakDetector_Mode", &mode, &e), 0)
        << e.error.message;
    EXPECT_EQ(mode, 0);
    // Written through the translation into the camera's mode register; the camera follows (the
    // write re-synchronises grabber and peak finder, which would fail the write).
    EXPECT_EQ(vz3dcam_camera_set_property_i(f2, "PeakDetector_Mode", 2, &e), 0) << e.error.message;
    // The register confirms that the write under the translated name reached the camera; the next
    // write puts mode 0 back.
    EXPECT_EQ(ports.camera[vz3dtest::kNiF2]->read_int(simulators::cam3d::reg::kMode), 2);
    EXPECT_EQ(vz3dcam_camera_set_property_i(f2, "PeakDetector_Mode", 0, &e), 0) << e.error.message;

    float number = 0;
    // None of these properties is a float, so a float read of each is refused, and the refusal
    // quotes the translated name. That shows the renaming without needing a value: on the F4
    // camera "Window.X" must appear as "OffsetX", while "Window.H", which has no entry, stays as
    // given.
    const struct {
        vz3dcam_camera* camera;
        int port;
        const char* name;
        const char* asked; // the name in the refusal
        int type;
    } names[] = {
        {f2, vz3dtest::kNiF2, "PeakDetector_Mode", "PeakDetector.Mode", 5},
        {f2, vz3dtest::kNiF2, "Window.W", "Window.W", 2},
        {f4, vz3dtest::kNi0, "Window.W", "Width", 2},
        {f4, vz3dtest::kNi0, "Window.X", "OffsetX", 2},
        {f4, vz3dtest::kNi0, "Window.Y", "Peak0_3DY", 2},
        {f4, vz3dtest::kNi0, "PeakDetector.Mode", "PeakDetector_Mode", 5},
        {f4, vz3dtest::kNi0, "PeakDetector.NrOfPeaks", "PeakDetector_NrOfPeaks", 2},
        {f4, vz3dtest::kNi0, "Window.H", "Window.H", 2},
    };
    for (const auto& n : names) {
        // Adds the caller's name to a failure report, since the assertions are the same for every
        // row.
        SCOPED_TRACE(n.name);
        EXPECT_EQ(vz3dcam_camera_get_property_f(n.camera, n.name, &number, &e), -1);
        EXPECT_EQ(std::string(e.error.message),
                  "Error on GetCameraPropertyF on port " + std::to_string(n.port) +
                      ", wrong type " + std::to_string(n.type) + " for the property " + n.asked);
    }
    EXPECT_EQ(vz3dcam_camera_release(f2, &e), 0);
    EXPECT_EQ(vz3dcam_camera_release(f4, &e), 0);
}

// The port's count must follow both cameras: 1, then 2, and back to 0 as they are released.
TEST(PortCamera, TwoCamerasShareTheOpenPort) {
    platform::clock::VirtualClockScope clock;
    SimulatedPorts();
    const std::string config = FixtureFrames(vz3dtest::F4Setting());
    vz3dcam_camera* first = nullptr;
    vz3dcam_camera* second = nullptr;
    vz3dcam_error e = Failed();
    ASSERT_EQ(vz3dcam_camera_new_port(vz3dtest::kNi0, config.c_str(), &first, &e), 0);
    // Names the same port by other means, a grabber type and indexes instead of the port number;
    // the port read back below confirms it.
    ASSERT_EQ(vz3dcam_camera_new_cameralink(6, 0, 0, config.c_str(), &second, &e), 0)
        << e.error.message;
    int port = -1;
    EXPECT_EQ(vz3dcam_camera_get_vzlib_port(second, &port, &e), 0);
    EXPECT_EQ(port, vz3dtest::kNi0);
    EXPECT_EQ(vz3dcam_camera_release(first, &e), 0);
    // The first release only lowers the count from 2 to 1, so the second camera can still use the
    // port.
    EXPECT_NE(vzProperty_ParseName(vz3dtest::kNi0, "Window.W"), 0u);
    EXPECT_EQ(vz3dcam_camera_release(second, &e), 0);
    // The last user is gone, so the name is no longer found.
    EXPECT_EQ(vzProperty_ParseName(vz3dtest::kNi0, "Window.W"), 0u);
    EXPECT_EQ(vz3dcam_close_port(vz3dtest::kNi0, &e), -1);
    EXPECT_STREQ(e.error.message, "Port 7 was not open");

    // A camera whose grabber refuses its configuration leaves the port closed again.
    frames3d::Setting other = vz3dtest::F4Setting();
    // Ten points do not fit the width the camera reports, so the driver refuses the geometry with
    // -50, after the port has been opened.
    other.points = 10;
    vz3dcam_camera* none = nullptr;
    EXPECT_EQ(vz3dcam_camera_new_port(vz3dtest::kNi0, FixtureFrames(other).c_str(), &none, &e), -1);
    EXPECT_EQ(e.error.code, -50);
    EXPECT_EQ(none, nullptr);
    // The same probe as above: a refused close proves that the failed construction gave its open
    // back.
    EXPECT_EQ(vz3dcam_close_port(vz3dtest::kNi0, &e), -1);
    EXPECT_STREQ(e.error.message, "Port 7 was not open");
}
