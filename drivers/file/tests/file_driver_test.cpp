// file.fgd driven through the library's frame grabber, as clients use it.
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <fstream>

#include "acquire/frame_grabber.h"
#include "file_test_support.h"
#include "platform/dynload.h"

using orv3d::core::Frame;
using orv3d::core::FrameGrabber;

namespace {

// Drives the file driver through the library's C functions, on small images that the fixture
// writes into a temporary folder. Each test opens file.fgd with a configuration string, takes
// frames and knows them by the letter in pixel (0, 0). Grabbers and frames hold references, and
// the last test depends on earlier ones having released theirs: it checks that the driver leaves
// the process.
bool DriverLoaded() {
    const auto path = platform::dynload::resolve_module_path("file.fgd");
    // RTLD_NOLOAD gives a handle only when the module is already in the process. The handle is a
    // reference of its own, so without the dlclose this check would keep the driver loaded.
    void* handle = path ? ::dlopen(path->c_str(), RTLD_NOW | RTLD_NOLOAD) : nullptr;
    if (handle != nullptr)
        ::dlclose(handle);
    return handle != nullptr;
}

class FileDriver : public testing::Test {
protected:
    // Uses EXPECT because gtest's ASSERT macros need a function that returns void; after a failed
    // open the test goes on with whatever g holds.
    FrameGrabber* Open(const std::string& config) {
        FrameGrabber* g = nullptr;
        orv3d_error e{};
        EXPECT_EQ(orv3d_frame_grabber_new_from_file("file.fgd", config.c_str(), &g, &e), 0)
            << e.message;
        return g;
    }
    std::string Image(const std::string& name) { return "image=" + images.dir / name; }

    file_test::Images images;
};

} // namespace

TEST_F(FileDriver, DeliversTheFilesInOrder) {
    FrameGrabber* g = Open(Image("a.png") + "|" + Image("b.png") + "|" + Image("c.png"));
    ASSERT_NE(g, nullptr);
    orv3d_error e{};
    EXPECT_EQ(orv3d_frame_grabber_wait(g, 100, &e), -8);
    EXPECT_STREQ(e.message, "wait called while frame grabber not grabbing");
    EXPECT_EQ(orv3d_frame_grabber_grab(g, &e), 0);
    // Five frames from three files show that the first file follows the last one again.
    for (int expected : {'a', 'b', 'c', 'a', 'b'}) {
        EXPECT_EQ(orv3d_frame_grabber_wait(g, 0, &e), 0);
        Frame* f = nullptr;
        ASSERT_EQ(orv3d_frame_grabber_get_frame(g, &f, &e), 0) << e.message;
        EXPECT_EQ(file_test::Marker(f), expected);
        EXPECT_EQ(orv3d_frame_get_width(f, nullptr), 6);
        EXPECT_EQ(orv3d_frame_get_height(f, nullptr), 4);
        EXPECT_EQ(orv3d_frame_release(f, nullptr), 0);
    }
    EXPECT_EQ(orv3d_frame_grabber_get_lost_frames_counter(g, &e), 0);
    EXPECT_EQ(orv3d_frame_grabber_freeze(g, &e), 0);
    EXPECT_EQ(orv3d_frame_grabber_wait(g, 100, &e), -8);
    EXPECT_EQ(orv3d_frame_grabber_release(g), 0);
}

// big.png has 5 rows where a.png has 4, so with a.png first all three frames are 'a'. rgb.bmp has
// planes marked 'r', 's' and 't', and the grabbed frame carries the first alone.
TEST_F(FileDriver, DropsImagesOfAnotherSizeAndReplaysPlaneZero) {
    FrameGrabber* g = Open(Image("a.png") + "|" + Image("big.png"));
    for (int i = 0; i < 3; ++i) {
        Frame* f = nullptr;
        orv3d_frame_grabber_get_frame(g, &f, nullptr);
        EXPECT_EQ(file_test::Marker(f), 'a');
        orv3d_frame_release(f, nullptr);
    }
    orv3d_frame_grabber_release(g);

    g = Open(Image("rgb.bmp"));
    Frame* f = nullptr;
    orv3d_frame_grabber_get_frame(g, &f, nullptr);
    EXPECT_EQ(orv3d_frame_get_dimension(f, nullptr), 1);
    EXPECT_EQ(file_test::Marker(f), 'r');
    orv3d_frame_release(f, nullptr);
    orv3d_frame_grabber_release(g);

    g = Open(Image("one.png"));
    orv3d_frame_grabber_get_frame(g, &f, nullptr);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(orv3d_frame_get_width(f, nullptr), 1);
    EXPECT_EQ(file_test::Marker(f), 'o');
    orv3d_frame_release(f, nullptr);
    orv3d_frame_grabber_release(g);
}

TEST_F(FileDriver, ListFiles) {
    const std::string list = images.dir / "list.txt";
    // The stream is a temporary, closed at the end of this statement and so before Open reads the
    // list. The last line, a.png, has no line feed and is not listed, which is why both frames are
    // 'b'.
    std::ofstream(list) << images.dir / "b.png"
                        << "\n"
                        << images.dir / "a.png";
    FrameGrabber* g = Open("listfile=" + list);
    for (int i = 0; i < 2; ++i) {
        Frame* f = nullptr;
        orv3d_frame_grabber_get_frame(g, &f, nullptr);
        EXPECT_EQ(file_test::Marker(f), 'b');
        orv3d_frame_release(f, nullptr);
    }
    orv3d_frame_grabber_release(g);

    // The second line feed ends an empty line; it counts as a file name, and the open fails
    // although b.png exists.
    std::ofstream(list) << images.dir / "b.png"
                        << "\n\n";
    g = nullptr;
    orv3d_error e{};
    EXPECT_EQ(orv3d_frame_grabber_new_from_file("file.fgd", ("listfile=" + list).c_str(), &g, &e),
              -5);
    EXPECT_STREQ(e.message, "Cannot open the file \"\"");
    EXPECT_EQ(g, nullptr);
}

TEST_F(FileDriver, NoFilesAndTheHeadlessChooser) {
    FrameGrabber* g = nullptr;
    orv3d_error e{};
    EXPECT_EQ(orv3d_frame_grabber_new_from_file("file.fgd", "", &g, &e), -5);
    EXPECT_STREQ(e.message, "No files specified");
    EXPECT_EQ(orv3d_frame_grabber_new_from_file("file.fgd", Image("missing.png").c_str(), &g, &e),
              -5);
    EXPECT_EQ(std::string(e.message),
              "Could not load the file \"" + images.dir / "missing.png" + "\"");

    // A size change names no file: the chooser is asked, nobody answers, the frames stay.
    g = Open(Image("c.png"));
    EXPECT_EQ(orv3d_frame_grabber_set_size(g, 640, 480, &e), -5);
    EXPECT_STREQ(e.message, "No files specified");
    Frame* f = nullptr;
    EXPECT_EQ(orv3d_frame_grabber_get_frame(g, &f, &e), 0);
    EXPECT_EQ(file_test::Marker(f), 'c');
    orv3d_frame_release(f, nullptr);

    EXPECT_EQ(orv3d_frame_grabber_reconfig(g, Image("a.png").c_str(), &e), 0);
    orv3d_frame_grabber_get_frame(g, &f, &e);
    EXPECT_EQ(file_test::Marker(f), 'a');
    orv3d_frame_release(f, nullptr);
    orv3d_frame_grabber_release(g);
}

TEST_F(FileDriver, FrameOutlivesTheGrabberAndTheDriverFile) {
    FrameGrabber* g = Open(Image("a.png") + "|" + Image("b.png"));
    Frame* f = nullptr;
    orv3d_frame_grabber_get_frame(g, &f, nullptr);
    Frame* kept = nullptr;
    orv3d_frame_grabber_get_frame(g, &kept, nullptr);
    orv3d_frame_release(f, nullptr);
    // One reference is the caller's, the other belongs to the frame in kept. The release below
    // returns the 1 that is left, and that one must keep the driver loaded.
    EXPECT_EQ(orv3d_frame_grabber_refcount(g, nullptr), 2);
    EXPECT_EQ(orv3d_frame_grabber_release(g), 1);
    EXPECT_TRUE(DriverLoaded());
    EXPECT_EQ(file_test::Marker(kept), 'b'); // the stored frame lives on with it
    // Giving back the last frame drops the last hold on the grabber, and the driver goes with it.
    // A grabber leaked earlier in this process would fail the next check.
    EXPECT_EQ(orv3d_frame_release(kept, nullptr), 0);
    EXPECT_FALSE(DriverLoaded());
}
