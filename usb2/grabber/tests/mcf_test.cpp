// .mcf files: the exact text written, names, and how the reader finds and applies keys.
#include "fixture.h"
#include "platform/small_file_system.h"
#include "platform/temp_dir.h"

#include <sys/stat.h>

#include <sstream>

namespace usb2grabber::testing {
namespace {

// Compares saved configurations with their expected text byte by byte and checks how loading finds
// keys, converts numbers and refuses files. Tests put a file into the fixture's directory, load it
// through the library and read the parameters back. Where a load is refused, the unchanged
// parameters and the empty register log together show that nothing was applied. Files are read in
// binary, so line ends are compared as written, and a file that cannot be opened reads as empty
// text.
std::string text_of(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The part both cameras write alike; only size and format differ in their defaults. Saved files
// are compared as a whole, so the order of the keys matters here as much as their values.
std::string port_keys(int width, int height, int format) {
    return "\n    [Port A]\nTimeout=10;\nWidth=" + std::to_string(width) +
           ";\nHeight=" + std::to_string(height) +
           ";\nXoffset=0;\nYoffset=0;\nFormat=" + std::to_string(format) +
           ";\nExposure=20000;\nExsyncOn=1;\nExsyncInvert=1;\nFramespersec=20;\n"
           "Triggermode=0;\nTriggerinsrc=0;\nStrobpulsedelay=0;\nTriggerdelay=0;\n"
           "CameraLinkTyp=8;\nRotateCamData=0;\nMSBorLSB=0;\nDVAL=1;\nHdSync=0.25;\n";
}

const std::string kColourFile =
    "[Kamerasektion]\nHersteller='Velzora';\nTyp='Norrel-B3Q-g12-Y';\nVersion='1.1';\n"
    "LoadAppletId=4148;\nAktivePort=0;\n" +
    port_keys(640, 480, 2) +
    "BayerInit=2;\nScalingFactorRed=100;\nScalingFactorBlue=100;\n"
    "CCsel0=0;\nCCsel1=5;\nCCsel2=5;\nCCsel3=5;\n";

const std::string kBwFile = "[Kamerasektion]\nHersteller='Velzora';\nTyp='Kestov-N7-g3-Y';\n"
                            "Version='1.1';\nLoadAppletId=4116;\nAktivePort=0;\n" +
                            port_keys(1024, 1024, 3) +
                            "CCsel0=0;\nCCsel1=5;\nCCsel2=5;\nCCsel3=5;\n";

const std::string kColourHeader =
    "[Kamerasektion]\nHersteller='Velzora';\nTyp='Norrel-B3Q-g12-Y';\n\n    [Port A]\n";

class Mcf : public GrabberTest {
protected:
    std::string path(const std::string& name) { return (dir_.path / name).string(); }
    // The temporary stream is closed at the end of the statement, so the text is on disk before
    // the library opens the file. The name is used as it is, without an added extension.
    void write(const std::string& name, const std::string& text) {
        std::ofstream(dir_.path / name, std::ios::binary) << text;
    }
};

TEST_F(Mcf, DefaultFileOfTheColourLibrary) {
    create();
    EXPECT_EQ(lib_.saveConfig(fg_, path("cam").c_str()), 0);
    EXPECT_EQ(text_of(dir_.path / "cam.mcf"), kColourFile);
    // An .mcf ending is recognised in any case and written in lower case, while another ending is
    // kept and .mcf is added behind it.
    EXPECT_EQ(lib_.saveConfig(fg_, path("CAM.Mcf").c_str()), 0);
    EXPECT_TRUE(std::filesystem::exists(dir_.path / "CAM.mcf"));
    EXPECT_EQ(lib_.saveConfig(fg_, path("a.txt").c_str()), 0);
    EXPECT_TRUE(std::filesystem::exists(dir_.path / "a.txt.mcf"));
    EXPECT_EQ(lib_.saveConfig(fg_, ""), -2076);
    // A file that cannot be created gives 1, unlike the -2076 for an empty name.
    EXPECT_EQ(lib_.saveConfig(fg_, path("no/such/folder/x").c_str()), 1);
    EXPECT_EQ(lib_.loadConfig(fg_, ""), -2076);
    EXPECT_EQ(lib_.loadConfig(fg_, path("missing").c_str()), -2076);
}

TEST_F(Mcf, SavedValuesComeBack) {
    create();
    set(100, int32_t{320});
    set(90, 12.5);
    set(8700, 3.0);
    set(10050, 0.5);
    const int32_t cc[4] = {1, 2, 3, 4};
    lib_.setParameter(fg_, 14000, cc, 0);
    ASSERT_EQ(lib_.saveConfig(fg_, path("a.mcf").c_str()), 0);
    // A fresh grabber starts from the defaults, so the values read below can only come from the
    // file.
    lib_.FreeGrabber(fg_);
    create();
    // The file on disk is a.mcf, so loading has to normalise the ending just as saving does.
    ASSERT_EQ(lib_.loadConfig(fg_, path("a.MCF").c_str()), 0);
    EXPECT_EQ(get<int32_t>(100), 320);
    EXPECT_EQ(get<double>(90), 12.5);
    EXPECT_EQ(get<double>(8700), 3.0) << "the writer's key Strobpulsedelay is read too";
    EXPECT_EQ(get<double>(10050), 0.5);
    int32_t back[4] = {};
    lib_.getParameter(fg_, 14000, back, 0);
    EXPECT_EQ(std::vector<int32_t>(back, back + 4), std::vector<int32_t>(cc, cc + 4));
}

TEST_F(Mcf, ReaderRules) {
    create();
    struct Case {
        const char* name;
        std::string body; // behind the header
        int32_t result;
        int32_t width, exposure;
        // Rows that leave these out expect the defaults, 0 and 1.
        int32_t triggerMode = 0, lineTriggerMode = 1;
    };
    // A key counts only as a whole word, so xWidth leaves the width at 640, and a missing
    // semicolon ends the value at the line end. In the last row, a search for Triggermode that
    // stopped inside LineTriggermode would read 2 instead of 1.
    const Case cases[] = {
        {"only width", "Width=800;\n", 0, 800, 20000},
        {"leading spaces", "  Width=800;\n", 0, 800, 20000},
        {"key inside a word", "xWidth=800;\n", 0, 640, 20000},
        {"no semicolon", "Width=700\n", 0, 700, 20000},
        {"text that does not convert: the file is refused", "Width=800;\nExposure=abc;\n", -2070,
         640, 20000},
        {"line trigger", "LineTriggermode=2;\n", 0, 640, 20000, 0, 2},
        {"longer key first", "LineTriggermode=2;\nTriggermode=1;\n", 0, 640, 20000, 1, 2},
    };
    for (const Case& c : cases) {
        // A load changes only the keys it finds, so values from the previous case would remain
        // without a new grabber.
        lib_.FreeGrabber(fg_);
        create();
        write("r.mcf", kColourHeader + c.body);
        control().clear_register_log();
        EXPECT_EQ(lib_.loadConfig(fg_, path("r.mcf").c_str()), c.result) << c.name;
        EXPECT_EQ(get<int32_t>(100), c.width) << c.name;
        EXPECT_EQ(get<int32_t>(10020), c.exposure) << c.name;
        EXPECT_EQ(get<int32_t>(8100), c.triggerMode) << c.name;
        EXPECT_EQ(get<int32_t>(8102), c.lineTriggerMode) << c.name;
    }
    write("d.mcf", kColourHeader + "ImageTriggerdelay=7;\n");
    ASSERT_EQ(lib_.loadConfig(fg_, path("d.mcf").c_str()), 0);
    EXPECT_EQ(get<double>(8119), 0.0) << "Triggerdelay is not found in ImageTriggerdelay";
    EXPECT_EQ(get<int32_t>(8118), 7);
}

TEST_F(Mcf, FrameRateSetsTheLimitsFromTheExposureInEffect) {
    create();
    set(10020, int32_t{40000});
    // The file names no exposure, so the limit follows from the 40000 set before: 1000000 / 40000
    // is 25. The default exposure of 20000 would give 50.
    write("f.mcf", kColourHeader + "Framespersec=25;\n");
    ASSERT_EQ(lib_.loadConfig(fg_, path("f.mcf").c_str()), 0);
    EXPECT_EQ(get<double>(90), 25.0);
    EXPECT_EQ(get<double>(92), 0.5);
    EXPECT_EQ(get<double>(91), 25.0);
    write("z.mcf", kColourHeader + "HdSync=0;\n");
    // A number out of range does not refuse the file: the load succeeds and the parameter keeps
    // its value. Only text that is not a number does that.
    ASSERT_EQ(lib_.loadConfig(fg_, path("z.mcf").c_str()), 0);
    EXPECT_EQ(get<double>(10050), 0.25) << "a period of 0 is refused by the parameter";
}

TEST_F(Mcf, ValuesThatAreNotNumbersRefuseTheWholeFile) {
    create();
    for (const char* bad : {"Framespersec=abc;", "Width=800x;", "HdSync=1,5;", "Framespersec=;",
                            "Exposure=12.5;", "Width=99999999999;"}) {
        // The valid height comes first, so a reader that applied keys while parsing would already
        // have changed it to 100 when it met the bad line.
        write("b.mcf", kColourHeader + "Height=100;\n" + bad + "\n");
        control().clear_register_log();
        EXPECT_EQ(lib_.loadConfig(fg_, path("b.mcf").c_str()), -2070) << bad;
        EXPECT_EQ(get<int32_t>(200), 480) << bad << ": nothing is applied";
        EXPECT_TRUE(control().register_log().empty()) << bad;
        const std::string why = lib_.getLastErrorDescription();
        EXPECT_NE(why.find("b.mcf:7:"), std::string::npos) << why;
    }
    write("s.mcf", kColourHeader + "Width= 800 ;\n");
    EXPECT_EQ(lib_.loadConfig(fg_, path("s.mcf").c_str()), 0) << "blanks around a number are fine";
    EXPECT_EQ(get<int32_t>(100), 800);
}

TEST_F(Mcf, OnlyRegularFilesAreRead) {
    create();
    std::filesystem::create_directory(path("folder.mcf"));
    // Opening a pipe for reading normally waits for a writer, and there is none here. A loader
    // that simply opened the file would hang the test.
    ASSERT_EQ(::mkfifo(path("pipe.mcf").c_str(), 0600), 0);
    for (const auto& [name, reason] : {std::pair{"folder.mcf", "not a regular file"},
                                       {"pipe.mcf", "not a regular file"},
                                       {"missing.mcf", "No such file or directory"}}) {
        EXPECT_EQ(lib_.loadConfig(fg_, path(name).c_str()), -2076) << name;
        const std::string why = lib_.getLastErrorDescription();
        EXPECT_NE(why.find(path(name) + ": " + reason), std::string::npos) << why;
    }
    EXPECT_EQ(lib_.loadConfig(fg_, path("pipe.mcf").c_str()), -2076) << "and never blocks";
    EXPECT_EQ(get<int32_t>(100), 640);
}

TEST_F(Mcf, AFullDiskFailsTheSaveAndKeepsTheOldFile) {
    // Declared before the file system on top of it, so that it is destroyed after it.
    const platform::testing::TempDir full("usb2-mcf-full");
    const platform::testing::SmallFileSystem small(full.path, "16k");
    if (!small.mounted())
        GTEST_SKIP() << small.why_not();
    create();
    const std::string file = full / "cam.mcf";
    ASSERT_EQ(lib_.saveConfig(fg_, file.c_str()), 0);
    const std::string old = text_of(file);
    set(100, int32_t{320});
    // The first save happens while there is still room, and the width changes in between. Had the
    // text stayed the same, an overwritten file would look like a preserved one.
    platform::testing::fill_file_system(full.path);
    // A write that fails part way gives -1, while a file that cannot be created gives 1.
    EXPECT_EQ(lib_.saveConfig(fg_, file.c_str()), -1);
    const std::string why = lib_.getLastErrorDescription();
    EXPECT_NE(why.find(file), std::string::npos) << why;
    EXPECT_NE(why.find("No space left on device"), std::string::npos) << why;
    EXPECT_EQ(text_of(file), old) << "the previous configuration survives";
    std::error_code ec;
    // A partly written file must not stay behind under another name either.
    for (const auto& e : std::filesystem::directory_iterator(full.path))
        EXPECT_TRUE(e.path().filename() == "cam.mcf" || e.path().filename() == ".filler")
            << "left behind: " << e.path();
    EXPECT_EQ(lib_.saveConfig(fg_, (full.path / "no" / "such" / "x").c_str()), 1)
        << "a file that cannot be created";
}

TEST_F(Mcf, FilesOfAnotherCameraChangeNothing) {
    create();
    // Maker and type must both match, quotes included. The cut keeps nine characters from the type
    // key on, which leaves Typ='Norr. The last text passes its length because the zero byte inside
    // would otherwise end it early.
    const std::string other[] = {
        "[Kamerasektion]\nHersteller='Velzora';\nTyp=Norrel-B3Q-g12-Y;\n\n    [Port A]\nWidth=8;\n",
        "[Kamerasektion]\nHersteller='Other';\nTyp='Norrel-B3Q-g12-Y';\n\n    [Port A]\nWidth=8;\n",
        kBwFile,
        "",                                                  // empty
        kColourFile.substr(0, kColourFile.find("Typ=") + 9), // cut inside the type
        std::string("\x7f\x45\x4c\x46\x02\x01\x00\xff\xfe;=\n\x01Width=1;", 20), // random bytes
    };
    for (const std::string& text : other) {
        write("o.mcf", text);
        control().clear_register_log();
        EXPECT_EQ(lib_.loadConfig(fg_, path("o.mcf").c_str()), -5000) << text;
        EXPECT_EQ(get<int32_t>(100), 640);
        EXPECT_TRUE(control().register_log().empty());
    }
}

class BwLibraryMcf : public GrabberTest {
protected:
    BwLibraryMcf() : GrabberTest(BW_LIBRARY) {}
};

TEST_F(BwLibraryMcf, DefaultFileHasNoColourKeysAndReadsThemWhenPresent) {
    create();
    const std::string file = (dir_.path / "bw.mcf").string();
    ASSERT_EQ(lib_.saveConfig(fg_, file.c_str()), 0);
    EXPECT_EQ(text_of(file), kBwFile);
    // The writer of this library leaves the colour keys out, but the reader still accepts one,
    // even behind the last key of the file.
    std::ofstream(file, std::ios::app) << "ScalingFactorRed=150;\n";
    ASSERT_EQ(lib_.loadConfig(fg_, file.c_str()), 0);
    EXPECT_EQ(get<int32_t>(13000), 150);
    EXPECT_EQ(get<int32_t>(100), 1024);
    EXPECT_EQ(get<int32_t>(700), 3);
}

TEST_F(BwLibraryMcf, FrameSizeDoublesForSixteenBitPixels) {
    create();
    set(100, int32_t{16});
    set(200, int32_t{16});
    // 16 × 16 pixels at one byte each are exactly 256. Format 1 takes two bytes per pixel, so the
    // same size is refused below.
    EXPECT_NE(lib_.AllocMemEx(fg_, 256, 1), nullptr);
    set(700, int32_t{1});
    EXPECT_EQ(lib_.AllocMemEx(fg_, 256, 1), nullptr);
    EXPECT_NE(lib_.AllocMemEx(fg_, 510, 1), nullptr);
}

} // namespace
} // namespace usb2grabber::testing
