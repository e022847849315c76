// gige.fgd on the simulated 3D camera: finding and connecting, grabbing and frame assembly, lost
// frames, configuration files and the exports.
#include <cstring>
#include <dlfcn.h>
#include <fstream>

#include "driver_fixture.h"
#include "platform/gige/testing.h"
#include "platform/temp_dir.h"
#include "vazi/windows.h"

namespace gige_test {

namespace {
// Initialised at program start, before main runs any test, so the private network is entered once
// for the whole process; private_network() only hands on the stored result.
const bool g_private = platform::gige::testing::enter_private_network();
}

// Defined outside the unnamed namespace, so it has external linkage and other test sources can
// call it, while the flag itself stays private to this one.
bool private_network() {
    return g_private;
}

namespace {

namespace layout = orv3d::vzxpeakfinder::layout;

using Connect = DriverTest;

// Four configurations reach the same camera: by MAC address in either letter case, by IP address,
// and by IP address with the key driver=VZ.
TEST_F(Connect, ByUpperCaseMacOrByAddress) {
    Start();
    // The second entry pairs a matching MAC address with an IP address the camera does not have.
    // It still connects, so a MAC match decides and the ip key beside it does no harm.
    for (const char* config : {"mac=00:0A:BC:DE:F1:23", "mac=00:0a:bc:de:f1:23|ip=10.9.9.9",
                               "ip=127.0.0.1", "driver=VZ|ip=127.0.0.1"}) {
        Driver d(config);
        EXPECT_EQ(d.rc(), 0) << config << ": " << d.text();
        EXPECT_TRUE(d.connected()) << config;
    }
}

// Three cases in a row: a MAC address that matches nothing, no address at all, and a finder that
// picks a device. The first two fail with texts that differ only in how they name what was
// missing.
TEST_F(Connect, WithoutAMatchTheFinderChoosesAndWithoutOneNothingIsChosen) {
    Start();
    // No finder window can show here (VZ_NO_DIALOGS): the text names the camera not found.
    Driver none("mac=00:11:22:33:44:55");
    EXPECT_EQ(none.rc(), -18);
    EXPECT_EQ(none.text(), "\nNo GigE camera with the MAC address 00:11:22:33:44:55 was found, "
                           "and without a display that answers (or with VZ_NO_DIALOGS set) no "
                           "\"GEV Device Selection\" window can show to choose one");
    Driver unnamed("");
    EXPECT_EQ(unnamed.text(), "\nNo GigE camera was named (mac= or ip=), and without a display "
                              "that answers (or with VZ_NO_DIALOGS set) no \"GEV Device "
                              "Selection\" window can show to choose one");

    // A finder window offers the maker's devices only, under the driver's title.
    std::string title;
    // Setting a provider returns the one before it, which is put back at the end. The lambda holds
    // a reference to the local title, so it must not stay installed after this test returns.
    auto previous = PvSetDeviceFinderProvider(
        [&](const std::string& t, const std::vector<const PvDeviceInfo*>& devices, PvWindowHandle) {
            title = t;
            // An empty list has no front element, so null is returned, which stands for no choice.
            return devices.empty() ? nullptr : devices.front();
        });
    Driver chosen("");
    EXPECT_EQ(chosen.rc(), 0) << chosen.text();
    EXPECT_EQ(title, "GEV Device Selection");
    PvSetDeviceFinderProvider(previous);
}

TEST_F(Connect, TheFinderOffersNoOtherVendorsCamera) {
    CameraOptions o;
    o.vendor = "Somebody Else";
    Start(o);
    // Starts at 1 so that the later check for 0 proves the finder was called and got an empty
    // list, not that it was never called.
    size_t offered = 1;
    auto previous = PvSetDeviceFinderProvider(
        [&](const std::string&, const std::vector<const PvDeviceInfo*>& devices, PvWindowHandle) {
            offered = devices.size();
            return devices.empty() ? nullptr : devices.front();
        });
    // Windows allowed, as on a desktop: the finder (this test's) is shown and offers nothing.
    setenv("VZ_NO_DIALOGS", "", 1);
    Driver d("");
    // Set back to "1" before the checks below, because the environment belongs to the process and
    // later tests rely on no window being shown.
    setenv("VZ_NO_DIALOGS", "1", 1);
    EXPECT_EQ(offered, 0u);
    EXPECT_EQ(d.rc(), -18);
    // rfind with position 0 can match only at the start of the text, so this checks the prefix and
    // leaves the rest of the message free.
    EXPECT_EQ(d.text().rfind("\nPlease select", 0), 0u);
    PvSetDeviceFinderProvider(previous);
}

TEST_F(Connect, RefusesCamerasOfUnknownModelOrFamily) {
    // The first name has a known model code but no known family, the second a known family but no
    // known model code. Either gap alone is enough for a refusal.
    for (const char* name : {"Generic 3D F4", "Tesk 3D X9"}) {
        CameraOptions o;
        o.model_name = name;
        Start(o);
        Driver d("ip=127.0.0.1");
        EXPECT_EQ(d.rc(), -18) << name;
        EXPECT_EQ(d.text(), "gige fgd: Camera not supported!") << name;
        // A refused camera leaves no grabber behind, so a caller has nothing to use or release.
        EXPECT_EQ(d.grabber(), nullptr);
    }
}

// No simulated camera is started, so these errors must come from reading the keys. The two keys
// fail differently: requesttimeout gives -18 and names the key, tstimeout gives -50 and names the
// value. The position of the ip key makes no difference.
TEST_F(Connect, BadKeysFailBeforeAnyCameraIsSought) {
    Driver request("ip=127.0.0.1|requesttimeout=abc");
    EXPECT_EQ(request.rc(), -18);
    EXPECT_EQ(request.text(), "requesttimeout: value out of range");
    Driver gap("tstimeout=x|ip=127.0.0.1");
    EXPECT_EQ(gap.rc(), -50);
    EXPECT_EQ(gap.text(), "Cannot convert to int: x");
}

TEST_F(Connect, AStreamThatCannotOpenLeavesTheDriverUsableButNotConnected) {
    Camera3D& camera = Start();
    // Must be written before the driver is opened, since opening is when the stream is set up.
    camera.fake().write_register(0x0904, 0); // no stream channel
    Driver d("ip=127.0.0.1");
    // Opening still returns 0 here; the failed stream shows only through connected() and through
    // the calls that need it. Features such as CameraName can still be read.
    ASSERT_EQ(d.rc(), 0) << d.text();
    EXPECT_FALSE(d.connected());
    orv3d_error e{};
    EXPECT_EQ(d.grab(&e), -18);
    EXPECT_STREQ(e.message, "Error creating and opening stream");
    // Without a stream the wait still takes its full 300 before it fails, which the time check
    // below proves. A caller that polls in a loop is thus slowed down and does not spin.
    const uint64_t before = now();
    EXPECT_EQ(d.wait(300, &e), -4096);
    EXPECT_STREQ(e.message, "Error on CreateFrame, Stream is NOT opened");
    EXPECT_GE(now() - before, 300u);
    // The frame call reports the same code as the wait, -4096, and returns null.
    EXPECT_EQ(d.frame(&e), nullptr);
    EXPECT_EQ(e.code, -4096);
    EXPECT_EQ(d.lost(), 0);
    EXPECT_EQ(d.text_of("CameraName"), "Tesk 3D F4");
    // The stream window needs an open stream, so this call fails although the driver itself was
    // opened.
    EXPECT_EQ(d.call("showStreamWindow", &e), -18);
}

using Grab = DriverTest;

// The block a frame came from, by its time stamp.
uint64_t BlockOf(Driver& d, const Camera3D& camera) {
    // Integer division drops any remainder: with a step of S, the stamps from 5 * S up to 6 * S -
    // 1 all give block 5.
    return d.timestamp() / camera.timestamp_step();
}

// For both pixel formats, three frames are compared byte for byte with images rebuilt from the
// camera's settings and the block number, so a stale, mixed or shifted buffer would show.
TEST_F(Grab, FramesAreCopiesOfTheCamerasBuffers) {
    for (int32_t format : {0, 1}) {
        CameraOptions o;
        o.pixel_format = format;
        Camera3D& camera = Start(o);
        Driver d("ip=127.0.0.1");
        ASSERT_EQ(d.rc(), 0) << d.text();
        ASSERT_EQ(d.grab(), 0);
        // Made from block 1 and used only for its size: a frame's byte count must not depend on
        // which block it came from.
        const auto made = simulators::frames3d::MakeFrame(camera.setting(), camera.points(1, 0));
        for (int i = 0; i < 3; ++i) {
            orv3d_error e{};
            ASSERT_EQ(d.wait(2000, &e), 0) << e.message;
            // Read before the frame is taken, so that the count afterwards can be compared with
            // it. The difference of exactly one is the frame's hold on its grabber.
            const int grabber_refs = orv3d_frame_grabber_refcount(d.grabber(), nullptr);
            FramePtr f(d.frame(&e));
            ASSERT_TRUE(f) << e.message;
            // Handed out, the frame holds the grabber.
            EXPECT_EQ(orv3d_frame_grabber_refcount(d.grabber(), nullptr), grabber_refs + 1);
            EXPECT_EQ(orv3d_frame_get_width(f.get(), &e), 64);
            EXPECT_EQ(orv3d_frame_get_height(f.get(), &e), 13);
            // Format 0 gives 8 bits a sample and format 1 gives 16.
            EXPECT_EQ(orv3d_frame_get_data_type(f.get(), 0, &e), format == 0 ? 8 : 16);
            // The block is worked out from the driver's time stamp and not from the loop index, so
            // the comparison also holds if a block was passed over.
            const auto expected = simulators::frames3d::MakeFrame(
                camera.setting(), camera.points(BlockOf(d, camera), 0));
            ASSERT_EQ(expected.data.size(), made.data.size());
            // One memcmp over the whole image passes only if the rows of plane 0 lie one after
            // another without padding.
            EXPECT_EQ(std::memcmp(Pixels(f.get()), expected.data.data(), expected.data.size()), 0);
        }
        EXPECT_EQ(d.freeze(), 0);
        EXPECT_EQ(d.lost(), 0);
    }
}

TEST_F(Grab, AnEndMarkerCutsACombinedBufferShort) {
    CameraOptions o;
    o.mode = 2; // 3D only: five peak rows a frame
    Camera3D& camera = Start(o);
    // Four frames of five rows make one buffer of 4 * 5 = 20 rows, which is the height written to
    // register 0x104. These writes come before the driver opens, so it sees the combined layout
    // from the start.
    camera.write("FrameCombine_Enable", 1);
    camera.write("FrameCombine_NrOfFrames", 4);
    camera.fake().write_register(0x104, 20);
    // Index 2 is the third frame, so only frames 0 and 1 of the first buffer can be handed out.
    camera.mark_end(2, 1); // the first buffer's third frame
    Driver d("ip=127.0.0.1");
    ASSERT_EQ(d.rc(), 0) << d.text();
    ASSERT_EQ(d.grab(), 0);
    orv3d_error e{};
    ASSERT_EQ(d.wait(2000, &e), 0);
    FramePtr first(d.frame(&e));
    // Taken without another wait: one successful wait queues the frames of the whole combined
    // buffer.
    FramePtr second(d.frame(&e));
    ASSERT_TRUE(first && second) << e.message;
    EXPECT_EQ(orv3d_frame_get_height(first.get(), &e), 5);
    // The third frame ended the block: the next wait says so at once, without waiting.
    const uint64_t before = now();
    // -16 with an empty message reports the end of the block and not a failure; the grab goes on
    // and the next wait succeeds.
    EXPECT_EQ(d.wait(2000, &e), -16);
    EXPECT_STREQ(e.message, "");
    EXPECT_EQ(now(), before);
    // The one after it takes the next buffer, whole.
    ASSERT_EQ(d.wait(2000, &e), 0) << e.message;
    // One wait supplies all four frames, which shows that the end marker affected its own buffer
    // only.
    for (int i = 0; i < 4; ++i) {
        FramePtr f(d.frame(&e));
        ASSERT_TRUE(f) << i << " " << e.message;
    }
    EXPECT_EQ(d.lost(), 0);
}

TEST_F(Grab, ABufferThatBeginsWithAnEndMarkerGivesNoFrame) {
    Camera3D& camera = Start();
    // Index 0 marks the very first frame, so the buffer arrives but holds nothing to hand out.
    camera.mark_end(0, 1);
    Driver d("ip=127.0.0.1");
    ASSERT_EQ(d.rc(), 0) << d.text();
    ASSERT_EQ(d.grab(), 0);
    orv3d_error e{};
    // The wait succeeds because a buffer did arrive. Only the frame call finds the queue empty, so
    // callers must check for null even after a wait that returned 0.
    EXPECT_EQ(d.wait(2000, &e), 0);
    EXPECT_EQ(d.frame(&e), nullptr);
    EXPECT_EQ(e.code, -18);
    EXPECT_STREQ(e.message, "No frames were queued and none could be grabbed");
    // The empty buffer does not stop the grab: the next one gives its frame as usual.
    ASSERT_EQ(d.wait(2000, &e), 0);
    FramePtr f(d.frame(&e));
    EXPECT_TRUE(f) << e.message;
}

TEST_F(Grab, LostPacketsAreTransientErrorsAndCountAsLostFrames) {
    CameraOptions o;
    o.points = 512;
    o.image_lines = 64;
    Camera3D& camera = Start(o);
    camera.set_lost_ratio(0.3);
    Driver d("ip=127.0.0.1");
    ASSERT_EQ(d.rc(), 0) << d.text();
    ASSERT_EQ(d.grab(), 0);
    bool transient = false;
    // Which buffer suffers a loss is not fixed, so up to 40 waits are allowed. The loop ends at
    // the first -51 and lets other results pass.
    for (int i = 0; i < 40 && !transient; ++i) {
        orv3d_error e{};
        const int rc = d.wait(2000, &e);
        if (rc == -51) {
            transient = true;
            EXPECT_EQ(std::string(e.message),
                      "Transient error acquiring buffer: INCOMPLETE_BUFFER");
        }
        // The temporary FramePtr releases the frame at the end of the statement, so good frames do
        // not stay held while the loop looks for a damaged one.
        if (rc == 0)
            FramePtr(d.frame());
    }
    EXPECT_TRUE(transient);
    EXPECT_GT(d.lost(), 0);
}

TEST_F(Grab, LostBlocksAreStreamErrorsWhileTheirFramesStayQueued) {
    Camera3D& camera = Start();
    Driver d("ip=127.0.0.1");
    ASSERT_EQ(d.rc(), 0) << d.text();
    ASSERT_EQ(d.grab(), 0);
    orv3d_error e{};
    // One good frame comes first, so that the stream has a block number to measure the gap from.
    ASSERT_EQ(d.wait(2000, &e), 0);
    FramePtr(d.frame());
    camera.skip_blocks(3);
    int rc = 0;
    // Buffers from before the gap may still arrive with rc 0, so the loop waits on until the error
    // shows.
    for (int i = 0; i < 20 && rc == 0; ++i) {
        rc = d.wait(2000, &e);
        if (rc == 0)
            FramePtr(d.frame());
    }
    EXPECT_EQ(rc, -6915);
    EXPECT_STREQ(e.message, "Error on GigEFrameGrabber, Stream errors: DATA_LOST");
    FramePtr kept(d.frame(&e)); // the buffer after the gap gave its frame
    EXPECT_TRUE(kept) << e.message;
    // The driver counted them, and the stream's missing block IDs count too.
    EXPECT_EQ(d.lost(), 6);
}

TEST_F(Grab, LostFramesAddTheCamerasCounters) {
    Camera3D& camera = Start();
    Driver d("ip=127.0.0.1");
    ASSERT_EQ(d.rc(), 0) << d.text();
    camera.write("Counter_MissedTrigger", 3);
    camera.write("Counter_MissedBurstTrigger", 4);
    camera.write("Counter_MissedFrameCombine", 5);
    // 3 + 4 + 5 = 12: the three camera counters are summed, and the count can be read before any
    // grab.
    EXPECT_EQ(d.lost(), 12);
    ASSERT_EQ(d.grab(), 0); // resets them
    EXPECT_EQ(camera.read("Counter_MissedTrigger"), 0u);
    EXPECT_EQ(d.lost(), 0);
}

TEST_F(Grab, ATimeStampGapEndsTheWaitButKeepsTheFrames) {
    Camera3D& camera = Start();
    // tstimeout=1500 sets the largest step between time stamps that counts as continuous; the gap
    // added below goes beyond it.
    Driver d("ip=127.0.0.1|tstimeout=1500");
    ASSERT_EQ(d.rc(), 0) << d.text();
    ASSERT_EQ(d.grab(), 0);
    orv3d_error e{};
    // Three regular frames first, which shows that the normal spacing does not trip the limit.
    for (int i = 0; i < 3; ++i) {
        ASSERT_EQ(d.wait(2000, &e), 0) << e.message;
        FramePtr(d.frame());
    }
    camera.add_timestamp_gap(10000);
    int rc = 0;
    for (int i = 0; i < 20 && rc == 0; ++i) {
        rc = d.wait(2000, &e);
        if (rc == 0)
            FramePtr(d.frame());
    }
    // As with an end marker, -16 only ends this wait. The frame behind the gap stays queued and
    // can be taken, and the following wait works again.
    EXPECT_EQ(rc, -16);
    FramePtr kept(d.frame(&e));
    EXPECT_TRUE(kept) << e.message;
    EXPECT_EQ(d.wait(2000, &e), 0);
}

using Files = DriverTest;

TEST_F(Files, ASavedConfigurationIsRestoredByItsMac) {
    Camera3D& camera = Start();
    platform::testing::TempDir dir;
    const std::string path = dir / "camera.pvcfg";
    {
        // The inner block destroys this driver before the file is read back and the camera
        // changed, so the second driver opens the camera afresh.
        Driver d("ip=127.0.0.1");
        ASSERT_EQ(d.rc(), 0) << d.text();
        ASSERT_EQ(d.set_s("BlackLevel", "77"), 0);
        ASSERT_EQ(d.set_s("Window.W", "128"), 0);
        orv3d_error e{};
        auto save = d.bind<int (*)(void*, const char*, orv3d_error*)>("saveConfigFile");
        ASSERT_EQ(save(d.data(), path.c_str(), &e), 0) << e.message;
        // A path in a folder that does not exist is reported as -18 through the error record.
        EXPECT_EQ(save(d.data(), (dir / "missing/camera.pvcfg").c_str(), &e), -18);
    }
    std::ifstream in(path);
    std::string text((std::istreambuf_iterator<char>(in)), {});
    // The tab before the tag matters: the reader of these files passes over a tag that stands at
    // the first character of a line.
    EXPECT_NE(text.find("\n\t<mac>00:0a:bc:de:f1:23</mac>\n"), std::string::npos);
    // Both saved values are overwritten, 77 by 5 and 128 by 64, so that finding 77 and 128 again
    // can only come from the file.
    camera.write("BlackLevel", 5);
    camera.fake().write_register(0x100, 64);
    // No address key: the file names the camera.
    Driver again("configfile=" + path);
    ASSERT_EQ(again.rc(), 0) << again.text();
    EXPECT_EQ(camera.read("BlackLevel"), 77u);
    EXPECT_EQ(camera.fake().read_register(0x100), 128u);
}

TEST_F(Files, AParameterListAppliesOnlyWithAnAddress) {
    Camera3D& camera = Start();
    platform::testing::TempDir dir;
    const std::string without = dir / "without.txt";
    // The temporary stream is closed at the end of the statement, so the text is on disk before
    // the driver reads it.
    std::ofstream(without) << "BlackLevel 41\nTriggerMode On\n";
    {
        // The address must be in the list itself. The ip key opens the camera, but the list is
        // passed over and BlackLevel stays 0.
        Driver a("ip=127.0.0.1|configfile=" + without);
        ASSERT_EQ(a.rc(), 0) << a.text();
        EXPECT_EQ(camera.read("BlackLevel"), 0u);
    }

    const std::string with = dir / "with.txt";
    // The list names its own camera, so no ip key is needed. An enumeration is given by entry
    // name, On becoming 1, and the unknown feature at the end does not make the opening fail.
    std::ofstream(with) << "# the camera\nIP_ADDRESS 127.0.0.1\nBlackLevel 41\n"
                           "TriggerMode On\nFrameCombine_Enable 1\nNoSuchFeature 3\n";
    Driver b("configfile=" + with);
    ASSERT_EQ(b.rc(), 0) << b.text();
    EXPECT_EQ(camera.read("BlackLevel"), 41u);
    EXPECT_EQ(camera.read("TriggerMode"), 1u);
    EXPECT_EQ(camera.read("FrameCombine_Enable"), 1u);
}

using Exports = DriverTest;

TEST_F(Exports, TheDriverExportsItsTwentyTwoNames) {
    // RTLD_NOW resolves the symbols at load time, so a missing function fails here and not at a
    // later call. RTLD_LOCAL keeps names as common as wait and release out of the process's global
    // scope.
    void* module = dlopen(VZ_GIGE_DRIVER_FILE, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(module, nullptr) << dlerror();
    for (const char* name : {"init",
                             "grab",
                             "freeze",
                             "wait",
                             "get_frame",
                             "get_lost_frames_counter",
                             "reconfig",
                             "release",
                             "get_genicam_s",
                             "get_genicam_i",
                             "get_genicam_f",
                             "set_genicam_s",
                             "set_genicam_i",
                             "set_genicam_f",
                             "get_hw_timestamp",
                             "is_camera_connected",
                             "get_reconnections_count",
                             "showDeviceWindow",
                             "showCommunicationWindow",
                             "showStreamWindow",
                             "saveConfigFile",
                             "uploadMetricConfig"})
        EXPECT_NE(dlsym(module, name), nullptr) << name;
    using Release = int32_t (*)(void*, orv3d_error*);
    // Filled with a code and text beforehand, so that the 0 read afterwards proves release cleared
    // the record. Releasing a null pointer counts as success.
    orv3d_error e{-5, "x"};
    EXPECT_EQ(reinterpret_cast<Release>(dlsym(module, "release"))(nullptr, &e), 0);
    EXPECT_EQ(e.code, 0);
    dlclose(module);
}

TEST_F(Exports, RecordsOfTheSmallerExports) {
    Start();
    Driver d("ip=127.0.0.1");
    ASSERT_EQ(d.rc(), 0) << d.text();
    orv3d_error e{};
    auto timestamp = d.bind<int (*)(void*, uint64_t*, orv3d_error*)>("get_hw_timestamp");
    // A null result pointer is refused with an error and not written through.
    EXPECT_EQ(timestamp(d.data(), nullptr, &e), -18);
    EXPECT_STREQ(e.message, "Unknown error in the framer grabber");
    // An unknown key is accepted: this call returns 0 and does not report it.
    EXPECT_EQ(orv3d_frame_grabber_reconfig(d.grabber(), "anything=1", &e), 0);
    // Starts at -1, so the 0 below shows that the call wrote its result.
    int count = -1;
    d.bind<int (*)(void*, int*, orv3d_error*)>("get_reconnections_count")(d.data(), &count, &e);
    EXPECT_EQ(count, 0);
    // The feature windows open modeless (on a GUI thread of their own in this host) and close
    // with the driver; showing one again replaces it.
    for (const char* window :
         {"showDeviceWindow", "showCommunicationWindow", "showStreamWindow", "showDeviceWindow"}) {
        EXPECT_EQ(d.call(window, &e), 0) << window << ": " << e.message;
    }
    // Headless (no provider), none shows and the call says so.
    const PvGenBrowserProvider provider = PvSetGenBrowserProvider({});
    EXPECT_EQ(d.call("showStreamWindow", &e), -18);
    EXPECT_STREQ(e.message, "gige fgd: feature windows are not available");
    // Put back because the provider is shared by the process and other tests open these windows.
    PvSetGenBrowserProvider(provider);
}

} // namespace
} // namespace gige_test
