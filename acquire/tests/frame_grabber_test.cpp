// The frame grabber over the fixture driver: files and entry points that do not load, the calls
// passed through, the shutdown order, and the driver kept loaded while a frame holds its buffer.
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <string>
#include <vector>

#include "acquire/frame_grabber.h"
#include "platform/dynload.h"
#include "test_support.h"

using acquire_test::StaleRecord;
using orv3d::core::Frame;
using orv3d::core::FrameGrabber;

namespace {

// Events seen during the running test, in call order. It has to be a global because the driver's
// observer is a plain function pointer that carries no context argument.
std::vector<std::string> g_events;

// Runs inside calls the driver makes. It copies the text, since the driver passes the characters
// of a temporary string that is gone once the call returns.
void Observe(const char* event) {
    g_events.emplace_back(event);
}

// Writes the address in decimal because the driver parses it with base 10. The parse stops at the
// first non-digit, so the rest must not start with a digit; "|framefail=1" is fine.
std::string WithObserver(const std::string& rest = "") {
    return "observer=" + std::to_string(reinterpret_cast<uintptr_t>(&Observe)) + rest;
}

// Whether a driver file is still mapped into the process.
bool IsLoaded(const char* name) {
    // A name that resolves to no path counts as not loaded.
    const auto path = platform::dynload::resolve_module_path(name);
    if (!path)
        return false;
    // With RTLD_NOLOAD, dlopen returns a handle only when the library is already mapped, so the
    // probe cannot load it. A successful probe adds a reference, which must be closed again or the
    // probe itself would keep the driver mapped.
    void* handle = ::dlopen(path->c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (handle == nullptr)
        return false;
    ::dlclose(handle);
    return true;
}

class GrabberTest : public testing::Test {
protected:
    // The event list outlives each test, so without this a test would also see the events of the
    // one before it in the same process.
    void SetUp() override { g_events.clear(); }

    // Returns a grabber whose one reference belongs to the caller. The checks inside do not stop
    // the test, so a failed creation hands back null.
    FrameGrabber* Create(const std::string& config) {
        FrameGrabber* g = nullptr;
        orv3d_error e = StaleRecord();
        EXPECT_EQ(orv3d_frame_grabber_new_from_file("fgd_fixture_full.fgd", config.c_str(), &g, &e),
                  0)
            << e.message;
        EXPECT_EQ(e.code, 0);
        return g;
    }
};

} // namespace

// The second build lacks both functions, yet its error names grab, so grab is looked up before
// wait. A failed creation must also close the library it had opened.
TEST_F(GrabberTest, MissingEntryPointsFailAndUnload) {
    struct Case {
        const char* file;
        const char* text;
    };
    const Case cases[] = {
        {"fgd_fixture_nowait.fgd", "Cannot find the function pointer for \"wait\""},
        {"fgd_fixture_nograbwait.fgd", "Cannot find the function pointer for \"grab\""},
    };
    for (const Case& c : cases) {
        // A marker that is never dereferenced. Finding it unchanged afterwards shows that a failed
        // creation does not write the output pointer.
        FrameGrabber* g = reinterpret_cast<FrameGrabber*>(0x1);
        orv3d_error e = StaleRecord();
        EXPECT_EQ(orv3d_frame_grabber_new_from_file(c.file, "", &g, &e), -1);
        EXPECT_STREQ(e.message, c.text);
        EXPECT_EQ(g, reinterpret_cast<FrameGrabber*>(0x1));
        EXPECT_FALSE(IsLoaded(c.file));
    }
}

TEST_F(GrabberTest, FilesThatDoNotLoad) {
    FrameGrabber* g = nullptr;
    orv3d_error e = StaleRecord();
    EXPECT_EQ(orv3d_frame_grabber_new_from_file("", "", &g, &e), -5);
    EXPECT_STREQ(e.message, "Empty file name constructing orv3d::FrameGrabber");

    // The message shows the path with a backslash although it was passed with a forward slash.
    EXPECT_EQ(orv3d_frame_grabber_new_from_file("drivers/nothere.fgd", "", &g, &e), -5);
    const std::string text = e.message;
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    // The reason after the prefix comes from the system, so the next check asks only that there is
    // one.
    EXPECT_EQ(text.rfind("Cannot open the FGD DLL \"drivers\\nothere.fgd\": ", 0), 0u) << text;
    EXPECT_GT(text.size(),
              std::string("Cannot open the FGD DLL \"drivers\\nothere.fgd\": ").size());
    EXPECT_EQ(g, nullptr);
}

TEST_F(GrabberTest, DriverInitFailure) {
    FrameGrabber* g = nullptr;
    orv3d_error e = StaleRecord();
    // The driver's own code and text must reach the caller unchanged.
    EXPECT_EQ(orv3d_frame_grabber_new_from_file("fgd_fixture_full.fgd", "refuse=1", &g, &e), -5);
    EXPECT_STREQ(e.message, "fixture refused \"refuse=1\"");
    EXPECT_EQ(g, nullptr);
    EXPECT_FALSE(IsLoaded("fgd_fixture_full.fgd"));

    // A driver that fails without a record still fails the creation.
    EXPECT_EQ(orv3d_frame_grabber_new_from_file("fgd_fixture_full.fgd", "silent=1", &g, &e), -1);
    // The driver returned 3 and left the record alone, while the record still held the refusal
    // from the call above. The creation must replace both with its own -1 and text.
    EXPECT_STREQ(e.message, "Unknown error");
    EXPECT_EQ(g, nullptr);
}

TEST_F(GrabberTest, PassThroughAndShutdownOrder) {
    FrameGrabber* g = Create(WithObserver());
    ASSERT_NE(g, nullptr);
    EXPECT_TRUE(orv3d::IsFrameGrabber(g));
    orv3d_error e = StaleRecord();
    EXPECT_EQ(orv3d_frame_grabber_grab(g, &e), 0);
    EXPECT_EQ(orv3d_frame_grabber_wait(g, 250, &e), 0);
    // The driver answers a timeout of 0 with code -16 and an empty text, which gives a failure to
    // pass through beside the success with 250.
    EXPECT_EQ(orv3d_frame_grabber_wait(g, 0, &e), -16);
    EXPECT_EQ(e.code, -16);
    EXPECT_EQ(orv3d_frame_grabber_get_lost_frames_counter(g, &e), 5);
    // Resizing has no entry point of its own in the driver: it arrives as a reconfig text, and the
    // -1 is passed on as it is.
    EXPECT_EQ(orv3d_frame_grabber_set_size(g, 640, -1, &e), 0);
    EXPECT_EQ(orv3d_frame_grabber_reconfig(g, "a=b", &e), 0);
    EXPECT_EQ(orv3d_frame_grabber_freeze(g, &e), 0);
    EXPECT_NE(orv3d_frame_grabber_get_driver_data(g, &e), nullptr);
    // Share returns the new count. The first release below therefore only drops it to 1, and the
    // second one shuts the driver down.
    EXPECT_EQ(orv3d_frame_grabber_share(g, &e), 2);
    EXPECT_EQ(orv3d_frame_grabber_refcount(g, &e), 2);
    EXPECT_EQ(orv3d_frame_grabber_release(g), 1);
    EXPECT_EQ(orv3d_frame_grabber_release(g), 0);
    // The first freeze is the explicit call and the second comes from the last release. The
    // lost-frames and driver-data calls are absent because the driver does not report them.
    const std::vector<std::string> expected = {
        "init",         "grab",   "wait 250", "wait 0", "reconfig width=640|height=-1",
        "reconfig a=b", "freeze", "freeze",   "release"};
    EXPECT_EQ(g_events, expected);
    EXPECT_FALSE(IsLoaded("fgd_fixture_full.fgd"));
}

TEST_F(GrabberTest, ReleasedWithoutGrabbingStillFreezesThenReleases) {
    FrameGrabber* g = Create(WithObserver());
    ASSERT_EQ(orv3d_frame_grabber_release(g), 0);
    EXPECT_EQ(g_events, (std::vector<std::string>{"init", "freeze", "release"}));
}

TEST_F(GrabberTest, FrameKeepsTheDriverLoadedUntilItsBufferIsBack) {
    FrameGrabber* g = Create(WithObserver());
    Frame* frame = nullptr;
    orv3d_error e = StaleRecord();
    EXPECT_EQ(orv3d_frame_grabber_get_frame(g, &frame, &e), 0);
    ASSERT_NE(frame, nullptr);
    // One reference is the test's own; the driver gave the frame the other with
    // orv3d_frame_set_fg_reference.
    EXPECT_EQ(orv3d_frame_grabber_refcount(g, nullptr), 2);
    Frame* zoom = nullptr;
    ASSERT_EQ(orv3d_frame_new_from_frame_with_zoom(frame, 2, &zoom, nullptr), 0);
    EXPECT_EQ(orv3d_frame_grabber_refcount(g, nullptr), 3); // views hold their own reference

    // Gives up the test's own reference; g may still be used by the two frames, but this test does
    // not touch it again.
    EXPECT_EQ(orv3d_frame_grabber_release(g), 2);
    EXPECT_TRUE(IsLoaded("fgd_fixture_full.fgd"));
    // The frame object is gone at count 0, but the zoomed view still uses its buffer, so the
    // buffer is not returned yet.
    EXPECT_EQ(orv3d_frame_release(frame, nullptr), 0);
    EXPECT_TRUE(IsLoaded("fgd_fixture_full.fgd"));
    // The driver's frame is 4 wide, and zoom 2 makes it 8.
    EXPECT_EQ(orv3d_frame_get_width(zoom, nullptr), 8);
    // The last frame returns its buffer while the grabber still holds its reference, then lets
    // the grabber go, which freezes and releases the driver and unloads it.
    EXPECT_EQ(orv3d_frame_release(zoom, nullptr), 0);
    // The function that returns the buffer is code inside the driver library and asks the grabber
    // for its count. Unloading the driver or destroying the grabber before that call would leave
    // it running on memory that is gone.
    const std::vector<std::string> expected = {"init", "buffer returned, grabber references 1",
                                               "freeze", "release"};
    EXPECT_EQ(g_events, expected);
    EXPECT_FALSE(IsLoaded("fgd_fixture_full.fgd"));
}

TEST_F(GrabberTest, GetFrameResults) {
    FrameGrabber* g = Create(WithObserver("|framefail=1"));
    Frame* frame = reinterpret_cast<Frame*>(0x1);
    orv3d_error e = StaleRecord();
    // The driver's get_frame returns a pointer, so its failure code can travel only in the error
    // record.
    EXPECT_EQ(orv3d_frame_grabber_get_frame(g, &frame, &e), -18);
    EXPECT_EQ(frame, nullptr);
    frame = reinterpret_cast<Frame*>(0x1);
    // With no record to carry the code, a caller has to test the frame for null. The output is set
    // to null here, whereas a failed creation leaves its output alone.
    EXPECT_EQ(orv3d_frame_grabber_get_frame(g, &frame, nullptr), 0); // no record: 0 regardless
    EXPECT_EQ(frame, nullptr);
    orv3d_frame_grabber_release(g);
}

TEST_F(GrabberTest, OptionalEntryPoints) {
    FrameGrabber* g = Create(WithObserver());
    orv3d_error e = StaleRecord();
    using Extra = int32_t (*)(void*, orv3d_error*);
    auto extra =
        reinterpret_cast<Extra>(orv3d_frame_grabber_get_function_pointer(g, "fixture_extra", &e));
    ASSERT_NE(extra, nullptr);
    EXPECT_EQ(e.code, 0);
    // The function is called directly with the driver's own handle, as the grabber would pass it.
    EXPECT_EQ(extra(orv3d_frame_grabber_get_driver_data(g, nullptr), nullptr), 42);

    // Names must match in case, and a function that exists elsewhere in the process, such as
    // dlopen, must not be returned as the driver's.
    for (const char* name : {"get_genicam_i", "Fixture_extra", "dlopen"}) {
        EXPECT_EQ(orv3d_frame_grabber_get_function_pointer(g, name, &e), nullptr);
        EXPECT_EQ(e.code, -1);
        EXPECT_EQ(e.message, "Cannot find the function pointer for \"" + std::string(name) + "\"");
    }
    orv3d_frame_grabber_release(g);
}

TEST_F(GrabberTest, NonGrabberHandles) {
    Frame* frame = nullptr;
    ASSERT_EQ(orv3d_frame_new(2, 2, 1, &frame, nullptr), 0);
    // A live object of another type, so the type test has to tell it apart by content and not just
    // by a null pointer.
    auto* bogus = reinterpret_cast<FrameGrabber*>(frame);
    orv3d_error e = StaleRecord();
    Frame* out = nullptr;
    EXPECT_EQ(orv3d_frame_grabber_share(bogus, &e), -7);
    EXPECT_EQ(orv3d_frame_grabber_refcount(bogus, &e), -7);
    EXPECT_EQ(orv3d_frame_grabber_grab(bogus, &e), -7);
    EXPECT_EQ(orv3d_frame_grabber_freeze(bogus, &e), -7);
    EXPECT_EQ(orv3d_frame_grabber_wait(bogus, 1, &e), -7);
    EXPECT_EQ(orv3d_frame_grabber_get_frame(bogus, &out, &e), -7);
    EXPECT_EQ(orv3d_frame_grabber_get_lost_frames_counter(bogus, &e), -7);
    EXPECT_EQ(orv3d_frame_grabber_reconfig(bogus, "", &e), -7);
    EXPECT_EQ(orv3d_frame_grabber_set_size(bogus, 1, 1, &e), -7);
    // Functions that return a pointer signal the refusal with null and leave the explanation in
    // the record.
    EXPECT_EQ(orv3d_frame_grabber_get_driver_data(bogus, &e), nullptr);
    EXPECT_EQ(orv3d_frame_grabber_get_function_pointer(bogus, "init", &e), nullptr);
    EXPECT_STREQ(e.message, "Not a FrameGrabber object");
    EXPECT_EQ(orv3d_frame_grabber_release(bogus), -7);
    EXPECT_EQ(orv3d_frame_grabber_release(nullptr), -7);
    // Neither the refused share nor the refused release may have changed the frame's own count.
    EXPECT_EQ(orv3d_frame_refcount(frame, nullptr), 1);
    orv3d_frame_release(frame, nullptr);
}
