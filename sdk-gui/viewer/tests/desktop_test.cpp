// VZViewer as a user meets it on a desktop: the program started on its own, the fake GigE Vision
// camera on a private network, every step a real click or key press at what the screen shows,
// and every check made on the screen (window titles, frames, pixels) or on the files written.
#include "viewer_desktop.h"

#include "platform/other_user.h"

#include <sys/stat.h>

#include <cerrno>
#include <chrono>
#include <cstring>

namespace {

using namespace viewer_desktop;

// The first hour: connect the fake camera from the viewer's own chooser, turn saving on in Image
// Preferences, stream, open the histogram, Stream Preferences and About, save an image, the
// configuration and the camera's GenICam description, close every window with its close button,
// and quit.
TEST_F(ViewerDesktop, FirstHourWithTheFakeCamera) {
    const WindowGeometry g = x_.geometry(main_);
    EXPECT_TRUE(desktop::onScreen(g, screen_, 800, 600))
        << g.x << "," << g.y << " " << g.width << "x" << g.height;
    ASSERT_TRUE(locateMainWindow());
    EXPECT_FALSE(paneHasText()) << "a message at the start";
    expectWhole(kMain);
    connectCamera(true);

    // Image Preferences: saving on, applied and written.
    openMenu("alt+t", "i");
    const auto prefs = window("Image Preferences");

    ASSERT_TRUE(prefs.has_value()) << "Image Preferences did not open";
    expectShown(*prefs, 380, 400);
    expectWhole("Image Preferences");
    ASSERT_TRUE(x_.activate(*prefs));
    ASSERT_TRUE(x_.key("space")); // the first control: "Enable Image Saving"
    const WindowGeometry pg = x_.geometry(*prefs);
    ASSERT_TRUE(clickLowestButton(*prefs, pg.width / 2 - 44)); // "Apply preferences"
    EXPECT_TRUE(desktop::waitForWindowGone(x_, *viewer_, "Image Preferences"));
    EXPECT_TRUE(desktop::waitFor(*viewer_, [&] {
        return read(ini()).find("Enable_Saving=true") != std::string::npos;
    })) << read(ini());

    // Stream Preferences and About open over the window and close with their close buttons.
    for (const auto& [keys, title] :
         {std::pair{"alt+t", "Stream Preferences"}, std::pair{"alt+h", "About VZViewer"}}) {
        openMenu(keys, std::string(title) == "About VZViewer" ? "b" : "s");
        const auto w = window(title);
        ASSERT_TRUE(w.has_value()) << title << " did not open";
        expectShown(*w, 380, 250);
        expectWhole(title);
        if (std::string(title) == "About VZViewer") {
            // Both notices opened: the box shows them whole too. (The first moves the second
            // button down.)
            for (const std::string button : {"License", "Developers"}) {
                ASSERT_TRUE(until([&] { return layout_.control(title, button + " >>"); }));
                ASSERT_TRUE(clickAt(layout_.control(title, button + " >>")->box));
                ASSERT_TRUE(until([&] { return layout_.control(title, button + " <<"); }))
                    << button << " did not open";
            }
            expectWhole(title);
        }
        x_.close(*w);
        EXPECT_TRUE(desktop::waitForWindowGone(x_, *viewer_, title)) << title;
    }

    // Grab: the camera's pattern in the image view.
    const auto tools = toolButtons();
    ASSERT_GE(tools.size(), 5u) << "tool bar not found";
    clickMain(tools[0]);
    EXPECT_TRUE(desktop::waitFor(*viewer_, [&] {
        return findPattern(x_.capture(main_)).has_value();
    })) << "the camera's image is not shown";
    // The status bar's statistics line comes about once a second.
    ASSERT_TRUE(until([&] {
        for (const desktop::LayoutEntry& e : layout_.entries())
            if (e.window == kMain && e.text.find(" fps | Image Counter ") != std::string::npos)
                return true;
        return false;
    }));
    expectWhole(kMain);

    // The histogram window: title bar on the screen, its plot at full size; closed by its
    // close button.
    clickMain(tools[3]);
    const auto histogram = window("Image Histogram");
    ASSERT_TRUE(histogram.has_value()) << "the histogram did not open";
    expectShown(*histogram, 1000, 800);
    expectWhole("Image Histogram");
    x_.close(*histogram);
    EXPECT_TRUE(desktop::waitForWindowGone(x_, *viewer_, "Image Histogram"));

    // Save Current Image: a PNG of the current frame in the image folder, and the message pane
    // says where.
    clickMain(tools[2]);
    EXPECT_TRUE(desktop::waitFor(*viewer_, [&] { return !imageFiles().empty(); }))
        << "no image saved";
    EXPECT_TRUE(until([&] {
        return paneText().find("Image saved: " + images().string() + "/") != std::string::npos;
    })) << paneText();

    // Stop, then save the configuration through its file dialog.
    clickMain(tools[1]);
    openMenu("alt+f", "Down Return");
    const auto save = window("Save configuration file");
    ASSERT_TRUE(save.has_value()) << "no save dialog";
    expectShown(*save, 300, 200);
    const fs::path configuration = root_.path / "configuration.txt";
    ASSERT_TRUE(x_.activate(*save));
    ASSERT_TRUE(x_.key("ctrl+a"));
    ASSERT_TRUE(x_.type(configuration.string()));
    ASSERT_TRUE(x_.key("Return"));
    EXPECT_TRUE(desktop::waitFor(*viewer_, [&] { return fs::exists(configuration); }))
        << "no configuration written";
    ASSERT_TRUE(desktop::waitForWindowGone(x_, *viewer_, "Save configuration file"));

    // The camera's GenICam description, through a chooser titled by what it saves.
    openMenu("alt+f", "Down Down Return");
    const auto saveXml = window("Save GenICam XML file");
    ASSERT_TRUE(saveXml.has_value()) << "no chooser titled \"Save GenICam XML file\"";
    expectShown(*saveXml, 300, 200);
    const fs::path description = root_.path / "camera.xml";
    ASSERT_TRUE(x_.activate(*saveXml));
    ASSERT_TRUE(x_.key("ctrl+a"));
    ASSERT_TRUE(x_.type(description.string()));
    ASSERT_TRUE(x_.key("Return"));
    EXPECT_TRUE(desktop::waitFor(*viewer_, [&] {
        return read(description).find("<RegisterDescription") != std::string::npos;
    })) << "no description written";

    // Disconnect: the image goes.
    clickMain(button(1));
    EXPECT_TRUE(desktop::waitFor(*viewer_, [&] {
        return !findPattern(x_.capture(main_)).has_value();
    })) << "the image stays after the disconnect";

    // Closing the main window ends the program.
    x_.close(main_);
    EXPECT_EQ(viewer_->waitExit(), 0);
}

// The window made as small as it goes with the mouse while the camera streams: the status bar's
// fields lie side by side inside it, each showing what it shows whole (cut with "..." where the
// room ends). Saving being off, the message pane says why Save Current Image is; Stop clears
// the rates.
TEST_F(ViewerDesktop, StatusBarAtTheSmallestWindowAndStop) {
    ASSERT_TRUE(locateMainWindow());
    const auto tools = toolButtons();
    ASSERT_GE(tools.size(), 5u) << "tool bar not found";
    connectCamera();

    // Out of its maximised state by a double click on its title bar, then made as small as it
    // goes.
    const desktop::LayoutEntry* w = layout_.window(kMain);
    ASSERT_NE(w, nullptr);
    ASSERT_TRUE(x_.double_click(w->frame.x + w->frame.w / 2, w->frame.y + 8));
    ASSERT_TRUE(until([&] {
        const desktop::LayoutEntry* now = layout_.window(kMain);
        return now != nullptr && now->box.w < screen_.width - 20 &&
               now->frame.w < screen_.width - 10;
    })) << "the window stays maximised";
    // Its corner dragged up and left, tried again while the window manager has not taken the
    // drag (a press it gets while it still handles the frame's change is lost); as the last
    // resort the window manager is asked for a size below the smallest, as a tiling tool would.
    const auto shrunk = [&] {
        const desktop::LayoutEntry* now = layout_.window(kMain);
        return now != nullptr && now->box.w < 600;
    };
    for (int attempt = 0; attempt < 3 && !shrunk(); ++attempt) {
        const desktop::LayoutEntry frame = *layout_.window(kMain);
        ASSERT_TRUE(x_.drag(frame.frame.x + frame.frame.w - 2, frame.frame.y + frame.frame.h - 2,
                            frame.frame.x + 40, frame.frame.y + 40));
        until(shrunk, 2000);
    }
    if (!shrunk())
        ASSERT_EQ(std::system(("xdotool windowsize " + std::to_string(main_) + " 100 100").c_str()),
                  0);
    until(shrunk);
    ASSERT_TRUE(shrunk()) << "the window did not shrink";

    // Streaming at that size: the five fields side by side inside the window, none cut.
    const auto statistics = [&]() -> const desktop::LayoutEntry* {
        for (const desktop::LayoutEntry& e : layout_.entries())
            if (e.window == kMain && e.type == "vzviewer::ElidedLabel" &&
                e.text.find(" fps") != std::string::npos)
                return &e;
        return nullptr;
    };
    ASSERT_TRUE(x_.activate(main_));
    const desktop::LayoutEntry* grab = nullptr;
    for (const desktop::LayoutEntry& e : layout_.entries())
        if (e.window == kMain && e.type == "QToolButton" &&
            e.text.find("Grab Camera") != std::string::npos)
            grab = &e;
    ASSERT_NE(grab, nullptr);
    ASSERT_TRUE(clickAt(grab->box));
    ASSERT_TRUE(until([&] { return statistics() != nullptr; })) << "no statistics line";
    EXPECT_NE(paneText().find("Turn on Enable Image Saving in Tools > Image Preferences"),
              std::string::npos)
        << paneText();
    const desktop::LayoutEntry* small = layout_.window(kMain);
    ASSERT_NE(small, nullptr);
    std::vector<desktop::Box> fields;
    for (const desktop::LayoutEntry& e : layout_.entries())
        if (e.kind == 'C' && e.window == kMain && e.type == "vzviewer::ElidedLabel")
            fields.push_back(e.box);
    ASSERT_EQ(fields.size(), 5u);
    for (std::size_t i = 0; i < fields.size(); ++i) {
        EXPECT_TRUE(fields[i].inside(small->box)) << "field " << i << " outside the window";
        for (std::size_t j = i + 1; j < fields.size(); ++j)
            EXPECT_TRUE(fields[i].x + fields[i].w <= fields[j].x ||
                        fields[j].x + fields[j].w <= fields[i].x)
                << "fields " << i << " and " << j << " overlap";
    }
    for (const std::string& cut : layout_.cutControls(kMain))
        if (cut.find("ElidedLabel") != std::string::npos)
            ADD_FAILURE() << cut;

    // Stop: no rate stays.
    const desktop::LayoutEntry* stop = nullptr;
    for (const desktop::LayoutEntry& e : layout_.entries())
        if (e.window == kMain && e.type == "QToolButton" &&
            e.text.find("Stop Grabbing") != std::string::npos)
            stop = &e;
    ASSERT_NE(stop, nullptr);
    ASSERT_TRUE(clickAt(stop->box));
    EXPECT_TRUE(until([&] { return statistics() == nullptr; })) << "a rate stays after Stop";
    x_.close(main_);
    EXPECT_EQ(viewer_->waitExit(), 0);
}

// Ctrl+X, pressed for Cut, does not end the viewer at once: it asks, No keeps it, Yes ends it.
TEST_F(ViewerDesktop, CtrlXAsksBeforeItEndsTheViewer) {
    ASSERT_TRUE(locateMainWindow());
    const auto button = [&](const std::string& text) -> const desktop::LayoutEntry* {
        for (const desktop::LayoutEntry& e : layout_.entries())
            if (e.kind == 'C' && e.window == "VZViewer" && e.type == "QPushButton" &&
                e.text == text)
                return &e;
        return nullptr;
    };
    for (const char* answer : {"&No", "&Yes"}) {
        SCOPED_TRACE(answer);
        ASSERT_TRUE(x_.activate(main_));
        ASSERT_TRUE(x_.key("ctrl+x"));
        ASSERT_TRUE(until([&] { return button(answer) != nullptr; })) << "no question";
        EXPECT_TRUE(viewer_->running());
        expectWhole("VZViewer");
        ASSERT_TRUE(clickAt(button(answer)->box));
        if (std::string(answer) == "&No") {
            EXPECT_TRUE(desktop::waitForWindowGone(x_, *viewer_, "VZViewer"));
            EXPECT_TRUE(viewer_->running());
        }
    }
    EXPECT_EQ(viewer_->waitExit(), 0);
}

// The link cut while the histogram counts: the viewer reports the lost connection and goes on
// (under AddressSanitizer a late use of the render worker's pixels would end it).
TEST_F(ViewerDesktop, HistogramOpenWhileTheLinkIsCut) {
    ASSERT_TRUE(locateMainWindow());
    EXPECT_FALSE(paneHasText()) << "a message at the start";
    connectCamera();
    const auto tools = shownToolButtons();
    ASSERT_GE(tools.size(), 5u) << "tool bar not found";
    ASSERT_TRUE(clickMainUntil(tools[0], [&] {
        return findPattern(x_.capture(main_)).has_value();
    })) << "the camera's image is not shown";
    ASSERT_TRUE(clickMainUntil(tools[3], [&] {
        return x_.find("Image Histogram", viewer_->pid()).has_value();
    })) << "the histogram did not open";
    const std::uint32_t heartbeat_ms = camera_->read_register(0x0938);
    const auto cut = std::chrono::steady_clock::now();
    camera_.reset();
    const auto lost = window("Error");
    ASSERT_TRUE(lost.has_value()) << "the lost connection was not reported";
    // Told within the camera's heartbeat time-out and half a second, and the second the message
    // box takes to show.
    EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - cut).count(),
              heartbeat_ms / 1000.0 + 0.5 + 1.0);
    EXPECT_TRUE(viewer_->running());
    expectWhole("Error");
    x_.close(*lost);
    EXPECT_TRUE(desktop::waitForWindowGone(x_, *viewer_, "Error"));
    EXPECT_FALSE(x_.find("Image Histogram", viewer_->pid()).has_value());
    EXPECT_TRUE(
        desktop::waitFor(*viewer_, [&] { return !findPattern(x_.capture(main_)).has_value(); }));
    x_.close(main_);
    EXPECT_EQ(viewer_->waitExit(), 0);
}

// A settings file cut off in a line, with a value of the wrong kind: the viewer starts all the
// same and says so in its message pane, and quitting it with the window's close button leaves
// the file as it was.
class DamagedSettingsDesktop : public ViewerDesktop {
protected:
    std::string settingsText() const override {
        return "[General]\nFile_Type=3\nFPS=fast\nHeight_Vi";
    }
};

TEST_F(DamagedSettingsDesktop, TheViewerStartsAndTheQuitKeepsTheFile) {
    const WindowGeometry g = x_.geometry(main_);
    EXPECT_TRUE(desktop::onScreen(g, screen_, 800, 600))
        << g.x << "," << g.y << " " << g.width << "x" << g.height;
    ASSERT_TRUE(locateMainWindow());
    EXPECT_TRUE(paneHasText()) << "the damaged file is not reported in the message pane";
    x_.close(main_);
    EXPECT_EQ(viewer_->waitExit(), 0);
    EXPECT_EQ(read(ini()), settingsText());
}

// A FIFO where the settings file belongs: the viewer starts without waiting on it, says why it
// cannot use it, and the quit leaves it.
class FifoSettingsDesktop : public ViewerDesktop {
protected:
    void writeSettings() override { ASSERT_EQ(::mkfifo(ini().c_str(), 0600), 0); }
};

TEST_F(FifoSettingsDesktop, TheViewerStartsAndSaysTheFileIsNoRegularFile) {
    ASSERT_TRUE(locateMainWindow());
    EXPECT_TRUE(until([&] {
        return paneText().find(ini().string() + ": not a regular file") != std::string::npos;
    })) << paneText();
    x_.close(main_);
    EXPECT_EQ(viewer_->waitExit(), 0);
    EXPECT_TRUE(fs::is_fifo(ini()));
}

// The other places the settings file cannot be read from: a file where its folder belongs, a
// folder the user may not search, a folder in its place, a file the user may not read (those two
// met as another user, whom the viewer is started as). The viewer starts, says the place and the
// system's reason once, and the quit leaves the place as it was.
enum class Unreadable { fileForFolder, lockedFolder, folderForFile, lockedFile };

class UnreadableSettingsDesktop : public ViewerDesktop,
                                  public ::testing::WithParamInterface<Unreadable> {
protected:
    static bool otherUser() {
        return GetParam() == Unreadable::lockedFolder || GetParam() == Unreadable::lockedFile;
    }
    void SetUp() override {
        if (otherUser() && !nobody_.problem().empty())
            GTEST_SKIP() << nobody_.problem();
        ViewerDesktop::SetUp();
    }
    fs::path place() const {
        return GetParam() == Unreadable::fileForFolder || GetParam() == Unreadable::lockedFolder
                   ? ini().parent_path()
                   : ini();
    }
    int reason() const {
        return GetParam() == Unreadable::fileForFolder   ? ENOTDIR
               : GetParam() == Unreadable::folderForFile ? EISDIR
                                                         : EACCES;
    }
    void writeSettings() override {
        if (otherUser()) {
            platform::testing::open_to_others(root_.path.parent_path());
            ::chmod(root_.path.c_str(), 0777);
            for (const char* sub : {"home", "config", "images"})
                ::chmod((root_.path / sub).c_str(), 0777);
        }
        switch (GetParam()) {
        case Unreadable::fileForFolder:
            fs::remove(place());
            std::ofstream(place()) << settingsText();
            break;
        case Unreadable::folderForFile:
            fs::create_directory(place());
            break;
        case Unreadable::lockedFolder:
        case Unreadable::lockedFile:
            std::ofstream(ini()) << settingsText();
            ::chmod(place().c_str(), 0700);
            break;
        }
        type_ = fs::symlink_status(place()).type();
    }
    // The viewer as the other user, from a copy that user can read.
    std::vector<std::string> launcher() const override {
        if (!otherUser())
            return {};
        return {"/bin/sh", "-c", "exec " + nobody_.command(""), "sh"};
    }
    const platform::testing::OtherUser nobody_{VZ_VIEWER_PROGRAM, {"plugins", "share"}};
    fs::file_type type_ = fs::file_type::none;
};

std::string unreadableName(const ::testing::TestParamInfo<Unreadable>& info) {
    switch (info.param) {
    case Unreadable::fileForFolder:
        return "FileForFolder";
    case Unreadable::lockedFolder:
        return "LockedFolder";
    case Unreadable::folderForFile:
        return "FolderForFile";
    case Unreadable::lockedFile:
        return "LockedFile";
    }
    return "";
}

INSTANTIATE_TEST_SUITE_P(Places, UnreadableSettingsDesktop,
                         ::testing::Values(Unreadable::fileForFolder, Unreadable::lockedFolder,
                                           Unreadable::folderForFile, Unreadable::lockedFile),
                         unreadableName);

TEST_P(UnreadableSettingsDesktop, TheViewerStartsAndSaysThePlaceOnce) {
    ASSERT_TRUE(locateMainWindow());
    const std::string told = ini().string() + ": " + std::strerror(reason());
    EXPECT_TRUE(until([&] { return paneText().find(told) != std::string::npos; })) << paneText();
    const std::string pane = paneText();
    EXPECT_EQ(pane.find(ini().string()), pane.rfind(ini().string())) << "once: " << pane;
    x_.close(main_);
    EXPECT_EQ(viewer_->waitExit(), 0);
    ::chmod(ini().parent_path().c_str(), 0755);
    EXPECT_EQ(fs::symlink_status(place()).type(), type_);
}

// Where a user keeps the settings file elsewhere: "VZViewer.ini" a symbolic link into a dotfiles
// folder (to a name of 254 bytes), a link to a file not made yet, or a second hard link of it.
// Closing the window saves into the file the user keeps, and the link stays.
enum class Kept { linkToALongName, danglingLink, hardLink };

class KeptSettingsDesktop : public ViewerDesktop, public ::testing::WithParamInterface<Kept> {
protected:
    fs::path kept() const {
        return root_.path / "dotfiles" /
               (GetParam() == Kept::linkToALongName ? std::string(254, 'v') : "VZViewer.ini");
    }
    void writeSettings() override {
        fs::create_directories(kept().parent_path());
        if (GetParam() != Kept::danglingLink)
            std::ofstream(kept()) << settingsText();
        if (GetParam() == Kept::hardLink)
            fs::create_hard_link(kept(), ini());
        else
            fs::create_symlink(fs::path("../..") / "dotfiles" / kept().filename(), ini());
    }
    static std::vector<std::string> names(const fs::path& folder) {
        std::vector<std::string> found;
        for (const auto& e : fs::directory_iterator(folder))
            found.push_back(e.path().filename().string());
        return found;
    }
};

std::string keptName(const ::testing::TestParamInfo<Kept>& info) {
    switch (info.param) {
    case Kept::linkToALongName:
        return "LinkToALongName";
    case Kept::danglingLink:
        return "DanglingLink";
    case Kept::hardLink:
        return "HardLink";
    }
    return "";
}

INSTANTIATE_TEST_SUITE_P(Kept, KeptSettingsDesktop,
                         ::testing::Values(Kept::linkToALongName, Kept::danglingLink,
                                           Kept::hardLink),
                         keptName);

TEST_P(KeptSettingsDesktop, TheCloseSavesIntoTheFileTheUserKeeps) {
    ASSERT_TRUE(locateMainWindow());
    x_.close(main_);
    EXPECT_EQ(viewer_->waitExit(), 0);
    // What only the close writes (the window's heights) is in the kept file.
    const std::string saved = read(kept());
    EXPECT_NE(saved.find("Height_Viewer="), std::string::npos) << saved;
    if (GetParam() != Kept::danglingLink)
        EXPECT_NE(saved.find("Image_Directory=" + images().string()), std::string::npos) << saved;
    if (GetParam() == Kept::hardLink) {
        EXPECT_TRUE(fs::equivalent(ini(), kept()));
        EXPECT_EQ(fs::hard_link_count(kept()), 2u);
    } else {
        EXPECT_TRUE(fs::is_symlink(ini()));
    }
    // Nothing temporary is left beside either name.
    EXPECT_EQ(names(ini().parent_path()), std::vector<std::string>{"VZViewer.ini"});
    EXPECT_EQ(names(kept().parent_path()), std::vector<std::string>{kept().filename().string()});
}

} // namespace
