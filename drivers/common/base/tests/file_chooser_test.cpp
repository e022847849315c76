// The file chooser: cancelled without a display, scripted answers within the buffer limit, and
// one file or nothing for the single-file request.
#include <gtest/gtest.h>

#include <dlfcn.h>

#include "drivers/file_chooser.h"

using orv3d::driver::ChooseFile;
using orv3d::driver::ChooseOneFile;
using orv3d::driver::OpenFileRequest;
using orv3d::driver::OpenFileResult;
using orv3d::driver::SelectedPaths;
using orv3d::driver::SetFileChooserProvider;

TEST(FileChooser, HeadlessByDefault) {
    OpenFileRequest request;
    request.title = "Select the Configuration File";
    EXPECT_FALSE(ChooseFile(request).confirmed);
}

TEST(FileChooser, ScriptedAnswersAndTheBufferLimit) {
    int asked = 0;
    auto previous = SetFileChooserProvider([&](const OpenFileRequest& r) {
        ++asked;
        OpenFileResult result;
        result.confirmed = true;
        result.selection.strings = {r.title == "multi" ? "/data" : "/data/cam.ccf"};
        if (r.title == "multi")
            result.selection.strings.insert(result.selection.strings.end(), {"a.png", "b.png"});
        result.selection.file_offset = 6;
        return result;
    });
    OpenFileRequest one;
    one.title = "one";
    one.buffer_chars = 260;
    const OpenFileResult single = ChooseFile(one);
    ASSERT_TRUE(single.confirmed);
    EXPECT_EQ(SelectedPaths(single.selection), std::vector<std::string>{"/data/cam.ccf"});

    OpenFileRequest multi;
    multi.title = "multi";
    multi.multiple_selection = true;
    const OpenFileResult many = ChooseFile(multi);
    ASSERT_TRUE(many.confirmed);
    EXPECT_EQ(SelectedPaths(many.selection),
              (std::vector<std::string>{"/data/a.png", "/data/b.png"}));

    // Several files without multiple selection, or more than the buffer holds: a cancel.
    multi.multiple_selection = false;
    EXPECT_FALSE(ChooseFile(multi).confirmed);
    one.buffer_chars = 14; // "/data/cam.ccf" and two terminators need 15
    EXPECT_FALSE(ChooseFile(one).confirmed);
    EXPECT_EQ(asked, 4);
    SetFileChooserProvider(previous);
    EXPECT_FALSE(ChooseFile(one).confirmed);
}

TEST(FileChooser, OneFileOrNothing) {
    EXPECT_EQ(ChooseOneFile(OpenFileRequest{}), std::nullopt); // headless
    bool multiple_asked = true;
    auto previous = SetFileChooserProvider([&](const OpenFileRequest& r) {
        multiple_asked = r.multiple_selection;
        OpenFileResult result;
        result.confirmed = r.title != "cancel";
        result.selection.strings = {"/data/board.txt"};
        result.selection.file_offset = 6;
        return result;
    });
    OpenFileRequest request;
    request.multiple_selection = true;
    EXPECT_EQ(ChooseOneFile(request), std::optional<std::string>("/data/board.txt"));
    EXPECT_FALSE(multiple_asked);
    request.title = "cancel";
    EXPECT_EQ(ChooseOneFile(request), std::nullopt);
    SetFileChooserProvider(previous);
}

// A library that installed a chooser and is then unloaded stays in memory: its chooser still
// answers, and replacing it (as the slot's release at exit does) runs its code, not unmapped
// memory.
TEST(FileChooser, ALibraryThatInstalledAChooserStaysLoadedAfterItsUnloading) {
    using Setter = orv3d::driver::FileChooserProvider (*)(orv3d::driver::FileChooserProvider);
    void* library = dlopen(DRIVER_CHOOSER_FIXTURE, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(library, nullptr) << dlerror();
    auto install = reinterpret_cast<void (*)(Setter)>(dlsym(library, "install_chooser"));
    ASSERT_NE(install, nullptr);
    const auto previous = SetFileChooserProvider({});
    install(&SetFileChooserProvider);
    EXPECT_EQ(dlclose(library), 0);
    ASSERT_NE(dlopen(DRIVER_CHOOSER_FIXTURE, RTLD_NOW | RTLD_NOLOAD), nullptr)
        << "unloaded while its chooser was installed";

    OpenFileRequest request;
    request.title = "cam.ccf";
    EXPECT_EQ(ChooseOneFile(request), std::optional<std::string>("/fixture/cam.ccf"));
    SetFileChooserProvider(previous);
    EXPECT_EQ(ChooseOneFile(request), std::nullopt);
}
