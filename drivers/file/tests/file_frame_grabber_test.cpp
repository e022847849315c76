// The file driver: list files (FIFOs and folders list nothing), the chooser asked when no file is
// named, and a failed reconfiguration that keeps a valid position.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "acquire/error.h"
#include "drivers/file_chooser.h"
#include "file_frame_grabber.h"
#include "file_test_support.h"

using orv3d::driver::FileFrameGrabber;
using orv3d::driver::OpenFileRequest;
using orv3d::driver::OpenFileResult;
using orv3d::driver::SetFileChooserProvider;

// Calls FileFrameGrabber directly, without the library's grabber functions: first its parsing of
// list files and configuration strings, then configure() with chooser providers that return
// prepared answers, then a configure() that fails halfway. Results show in frameCount() and in the
// marker letters of the frames from nextFrame(). The chooser provider is shared beyond one
// grabber, so the test that sets it puts the previous one back.
TEST(FileFrameGrabber, ListFileEntries) {
    file_test::Images images;
    const std::string list = images.dir / "list.txt";
    // Binary mode keeps the bytes as written. "a.png\r\n" loses its carriage return, the bare line
    // feed gives an empty name, and "c.png" is left out because no line feed ends it.
    std::ofstream(list, std::ios::binary) << "a.png\r\n\nb.png\nc.png";
    std::vector<std::string> names;
    FileFrameGrabber::readListFile(list, names);
    EXPECT_EQ(names, (std::vector<std::string>{"a.png", "", "b.png"}));
    // Entries are appended to names; a missing file adds none and does not throw, so the count
    // stays at three.
    FileFrameGrabber::readListFile(images.dir / "missing.txt", names);
    EXPECT_EQ(names.size(), 3u);
    // A FIFO or a folder in the list's place lists nothing, at once.
    ASSERT_EQ(::mkfifo((images.dir / "fifo.txt").c_str(), 0600), 0);
    std::filesystem::create_directory(images.dir / "folder.txt");
    // A plain open of a FIFO for reading blocks until a writer comes, and here none does.
    FileFrameGrabber::readListFile(images.dir / "fifo.txt", names);
    FileFrameGrabber::readListFile(images.dir / "folder.txt", names);
    EXPECT_EQ(names.size(), 3u);

    std::ofstream(list, std::ios::binary) << "x.png\n";
    // Names keep the order of the configuration, with the list's entries in the place of its item.
    // "other=3" adds nothing, and "image" without a value adds an empty name.
    const auto all = FileFrameGrabber::collectNames("image=1.png|listfile=" + list +
                                                    "|other=3|image=2.png|image");
    EXPECT_EQ(all, (std::vector<std::string>{"1.png", "x.png", "2.png", ""}));
}

TEST(FileFrameGrabber, ChooserAnswersWhenTheConfigurationNamesNoFile) {
    file_test::Images images;
    OpenFileRequest seen;
    auto previous = SetFileChooserProvider([&](const OpenFileRequest& request) {
        seen = request;
        OpenFileResult result;
        result.confirmed = true;
        // Several files come as the folder followed by bare names, with file_offset one past the
        // folder's length. In the single-file answer below, the same offset is where "b.png"
        // starts in the full path.
        result.selection.strings = {images.dir.path.string(), "a.png", "c.png"};
        result.selection.file_offset = images.dir.path.string().size() + 1;
        return result;
    });
    FileFrameGrabber grabber(nullptr);
    grabber.configure("width=640|height=480");
    EXPECT_EQ(seen.title, "Select Image Files To Grab");
    EXPECT_EQ(seen.buffer_chars, 520000u);
    EXPECT_TRUE(seen.multiple_selection);
    ASSERT_EQ(seen.filters.size(), 9u);
    EXPECT_EQ(seen.filters[0].second,
              "*.bmp;*.gif;*.jpg;*.jif;*.jpeg;*.jpe;*.jp2;*.png;*.tga;*.targa;*.tif;*.tiff");
    EXPECT_EQ(seen.initial_folder, std::filesystem::current_path().string());
    EXPECT_EQ(grabber.frameCount(), 2u);
    for (int expected : {'a', 'c', 'a'}) {
        orv3d::core::Frame* f = grabber.nextFrame();
        EXPECT_EQ(file_test::Marker(f), expected);
        orv3d_frame_release(f, nullptr);
    }

    // One full path.
    SetFileChooserProvider([&](const OpenFileRequest&) {
        OpenFileResult result;
        result.confirmed = true;
        result.selection.strings = {images.dir / "b.png"};
        result.selection.file_offset = images.dir.path.string().size() + 1;
        return result;
    });
    grabber.configure("");
    EXPECT_EQ(grabber.frameCount(), 1u);

    // Cancelled: the previous frames stay.
    SetFileChooserProvider([](const OpenFileRequest&) { return OpenFileResult{}; });
    try {
        grabber.configure("width=1");
        FAIL();
    } catch (const orv3d::Error& e) {
        EXPECT_EQ(e.code(), -5);
        EXPECT_STREQ(e.what(), "No files specified");
    }
    EXPECT_EQ(grabber.frameCount(), 1u);
    // Without this, later tests in the process would get the cancelling chooser.
    SetFileChooserProvider(previous);
}

TEST(FileFrameGrabber, FailedReconfigurationKeepsAValidPosition) {
    file_test::Images images;
    FileFrameGrabber grabber(nullptr);
    grabber.configure("image=" + images.dir / "a.png" + "|image=" + images.dir / "b.png" +
                      "|image=" + images.dir / "c.png");
    // After 'a' and 'b' the position is at index 2. The failed call leaves one frame, so index 2
    // would lie past the end; the next frame has to come from index 0.
    for (int i = 0; i < 2; ++i)
        orv3d_frame_release(grabber.nextFrame(), nullptr);
    // The second name does not load: the first stays, and the next frame is that one.
    EXPECT_THROW(
        grabber.configure("image=" + images.dir / "b.png" + "|image=" + images.dir / "nothing.png"),
        orv3d::Error);
    EXPECT_EQ(grabber.frameCount(), 1u);
    orv3d::core::Frame* f = grabber.nextFrame();
    EXPECT_EQ(file_test::Marker(f), 'b');
    orv3d_frame_release(f, nullptr);
}
