// The driver's fixed rules: model names, rows per frame, pipeline buffers, feature names and the
// configuration keys and files.
#include <fstream>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>
#include <random>

#include "acquire/error.h"
#include "camera_choosers.h"
#include "camera_model.h"
#include "driver_config.h"
#include "feature_names.h"
#include "platform/gige/file_probes.h"
#include "platform/temp_dir.h"

namespace {

using namespace orv3d::core::driver;

// Model and family are found separately in the same name. A name without a known code gives model
// 6, and one without a known maker gives family 3. Two codes can share a model, as F4 and H6 both
// give 2.
TEST(GigeTables, ModelAndFamilyFromTheModelName) {
    struct Case {
        const char* name;
        int32_t model, family;
    };
    const Case cases[] = {
        {"Ossel 3D F2", 0, 0}, {"Tesk F3-1024", 1, 1}, {"Varnok F4", 2, 2},    {"Tesk F5", 3, 1},
        {"Tesk LF F6", 4, 1},  {"Tesk F7", 5, 1},      {"Tesk H6 line", 2, 1}, {"Generic F4", 2, 3},
        {"Tesk X9", 6, 1},     {"F7 with F2", 0, 3}, // the first code in the table's order decides
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CameraModelFromName(c.name), c.model) << c.name;
        EXPECT_EQ(CameraFamilyFromName(c.name), c.family) << c.name;
    }
}

// Models 1 to 3 go by the number of peaks, models 4 and 5 by the format. -1 means there is no row
// count, either for an unknown format such as 6 or for a model without one, such as 0, 6 or -1.
TEST(GigeTables, RowsPerFrame) {
    struct Case {
        int32_t model, format, peaks, rows;
    };
    // Model 2 with three peaks gives 10 rows, not 15: a third peak adds none to the ten of two
    // peaks.
    const Case cases[] = {{1, 0, 1, 4},  {2, 0, 1, 5},  {3, 0, 2, 10}, {2, 3, 3, 10}, {4, 0, 1, 5},
                          {4, 1, 1, 5},  {5, 2, 1, 2},  {4, 3, 1, 4},  {5, 4, 1, 4},  {4, 5, 1, 3},
                          {4, 6, 1, -1}, {0, 0, 1, -1}, {6, 0, 1, -1}, {-1, 0, 1, -1}};
    for (const auto& c : cases)
        EXPECT_EQ(RowsPerFrame(c.model, c.format, c.peaks), c.rows)
            << c.model << " " << c.format << " " << c.peaks;
}

// The buffer size is the payload rounded up: 1023990 becomes 1024000, while 1023968, already a
// multiple of 32, is kept. Larger buffers mean fewer of them: 256 below 1024000, 128 from there
// and 64 at 2048000.
TEST(GigeTables, PipelineBuffersFollowThePayload) {
    struct Case {
        int64_t payload;
        uint32_t size, count;
    };
    const Case cases[] = {{1023990, 1024000, 128}, {1023968, 1023968, 256}, {2047999, 2048000, 64},
                          {2047968, 2047968, 128}, {832, 832, 256},         {0, 0, 256}};
    for (const auto& c : cases) {
        EXPECT_EQ(PipelineBufferSize(c.payload), c.size) << c.payload;
        // The count is taken from the rounded size and not from the payload. 1023990 lies below
        // the limit of 1024000, yet gets 128 buffers because its rounded size reaches it.
        EXPECT_EQ(PipelineBufferCount(PipelineBufferSize(c.payload)), c.count) << c.payload;
    }
}

TEST(GigeTables, FeatureNamesAndLimits) {
    struct Case {
        int32_t model;
        const char* name;
        const char* feature;
    };
    // The model matters for the window names: Window.Y is OffsetY on model 1, Peak0_3DY on model 3
    // and stays as it is on model 0. Names without an entry of their own get an underscore for the
    // dot, as PeakDetector.NrOfPeaks does. That also happens to Window.W.Max, which is not found
    // as Window.W, so a limit suffix has to be stripped before the name is translated.
    const Case cases[] = {
        {5, "Window.X", "OffsetX"},
        {1, "Window.Y", "OffsetY"},
        {3, "Window.Y", "Peak0_3DY"},
        {0, "Window.Y", "Window.Y"},
        {2, "Window.W", "Width"},
        {2, "Window.H", "Height"},
        {2, "CameraName", "DeviceModelName"},
        {2, "DataResolution", "PixelFormat"},
        {2, "Voltages.BlackLevelOffset", "BlackLevel"},
        {2, "Trigger.Delay", "TriggerDelay"},
        {2, "Trigger.Source", "TriggerSource"},
        {2, "StoreDefaults", "CameraHeadStoreDefaults"},
        {2, "PeakDetector.NrOfPeaks", "PeakDetector_NrOfPeaks"},
        {2, "Window.W.Max", "Window_W.Max"},
        {2, "ExposureTime", "ExposureTime"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TranslateFeatureName(c.model, c.name), c.feature) << c.model << " " << c.name;

    // The suffix is cut from the string in place, and the return value tells which limit was asked
    // for.
    std::string name = "Window.W.Max";
    EXPECT_EQ(StripMinMax(name), Limit::Max);
    EXPECT_EQ(name, "Window.W");
    // .Min is found first and everything from it on is cut, so the .Max behind it is lost as well
    // and the result is Min.
    name = "Width.Min.Max";
    EXPECT_EQ(StripMinMax(name), Limit::Min);
    EXPECT_EQ(name, "Width");
    name = "Width";
    EXPECT_EQ(StripMinMax(name), Limit::Value);
}

// "GEV Device Selection" offers what the driver opens: the maker's GigE Vision cameras, not its
// USB3 Vision ones that the device finder lists beside them, nor another vendor's.
TEST(GigeTables, TheDeviceFinderOffersTheMakersGigeVisionCamerasOnly) {
    struct Case {
        PvDeviceType type;
        const char* vendor;
        bool offered;
    };
    // Type and vendor must both fit. The third row shows that the vendor is compared in full: the
    // same name without its last part is not accepted.
    const Case cases[] = {{PvDeviceTypeGEV, "Velzora AG", true},
                          {PvDeviceTypeU3V, "Velzora AG", false},
                          {PvDeviceTypeGEV, "Velzora", false},
                          {PvDeviceTypeU3V, "Aravis", false}};
    for (const Case& c : cases) {
        vazi::detail::DeviceInfoData data;
        data.type = c.type;
        data.vendor = c.vendor;
        data.model = "Tesk 3D F4";
        // The object is built as the class that belongs to its type, since the function under test
        // gets only a reference to the base class.
        std::unique_ptr<PvDeviceInfo> info;
        if (c.type == PvDeviceTypeGEV)
            info = std::make_unique<PvDeviceInfoGEV>(data);
        else
            info = std::make_unique<PvDeviceInfoU3V>(data);
        EXPECT_EQ(offered_by_device_finder(*info), c.offered) << c.type << " " << c.vendor;
    }
}

TEST(GigeConfig, KeysWithTheirDefaultsAndFailures) {
    // A negative timeout is taken as it is, and keys the driver does not know are passed over.
    // Keys left out keep their defaults, here 1000 for resetonidle and 5000 for heartbeattimeout.
    ConnectOptions o = ReadConnectOptions("ip=1.2.3.4|mac=AA|ip=5.6.7.8|requesttimeout=-5|"
                                          "tstimeout=200|linkrecover=0|browserwnd=x|other=1");
    EXPECT_EQ(o.ip, "5.6.7.8"); // a key given twice takes its last value
    EXPECT_EQ(o.mac, "AA");
    EXPECT_EQ(o.requesttimeout, -5);
    EXPECT_EQ(o.resetonidle, 1000);
    EXPECT_EQ(o.heartbeattimeout, 5000);
    EXPECT_EQ(o.tstimeout, 200u);
    EXPECT_EQ(o.linkrecover, 0);

    struct Bad {
        const char* config;
        int code;
        const char* text;
    };
    // Three keys share one rule: text, an empty value or a number too large for the integer type
    // gives -18 and the key's name. tstimeout is converted in another way and gives -50 with the
    // value itself.
    const Bad bad[] = {
        {"requesttimeout=abc", -18, "requesttimeout: value out of range"},
        {"resetonidle=", -18, "resetonidle: value out of range"},
        {"heartbeattimeout=99999999999", -18, "heartbeattimeout: value out of range"},
        {"tstimeout=x", -50, "Cannot convert to int: x"},
    };
    for (const auto& b : bad) {
        try {
            ReadConnectOptions(b.config);
            // Reached only if nothing was thrown; without it a bad value that was accepted would
            // pass unnoticed.
            ADD_FAILURE() << b.config;
        } catch (const orv3d::Error& e) {
            EXPECT_EQ(e.code(), b.code) << b.config;
            EXPECT_STREQ(e.what(), b.text);
        }
    }
    // The part after the last dot counts, so the dot in the folder name does not mislead it. A
    // name without a dot comes back whole.
    EXPECT_EQ(FileExtension("a/b.c/camera.pvcfg"), "pvcfg");
    EXPECT_EQ(FileExtension("noextension"), "noextension");
}

std::string Write(const platform::testing::TempDir& dir, const char* name,
                  const std::string& text) {
    const std::string path = dir / name;
    // Binary mode keeps line ends such as \r\n and the random bytes exactly as given. The
    // temporary stream closes at the end of the statement, so the file is complete when the path
    // is returned.
    std::ofstream(path, std::ios::binary) << text;
    return path;
}

TEST(GigeConfig, ConfigurationFileGivesItsMacOnlyWithSeventeenCharacters) {
    platform::testing::TempDir dir;
    EXPECT_EQ(MacFromConfigurationFile(
                  Write(dir, "a.pvcfg", "<device>\n\t<mac>00:0a:bc:de:f1:23</mac>\n")),
              "00:0a:bc:de:f1:23");
    // At the line's first character the tag does not count; a short address is none.
    EXPECT_EQ(MacFromConfigurationFile(Write(dir, "b.pvcfg", "<mac>00:0a:bc:de:f1:23\n")),
              std::nullopt);
    // Only five characters follow the tag, not the seventeen of a full address, so the file counts
    // as having none.
    EXPECT_EQ(MacFromConfigurationFile(Write(dir, "c.pvcfg", "\t<mac>00:0a\r\n")), std::nullopt);
    // A short address does not end the search: the next line is tried, and the blank and the
    // carriage return after its address are not taken into it.
    EXPECT_EQ(MacFromConfigurationFile(
                  Write(dir, "d.pvcfg", "\t<mac>00:0a\n  <mac>11:22:33:44:55:66 \r\n")),
              "11:22:33:44:55:66");
    EXPECT_EQ(MacFromConfigurationFile(dir / "missing.pvcfg"), std::nullopt);
}

TEST(GigeConfig, ParameterListsTakeAddressesCommentsAndAtMostAHundredPairs) {
    platform::testing::TempDir dir;
    // Words are paired as they come, not line by line. Offset:X holds a colon and is dropped, so
    // the 8 after it becomes a name with the value 16. A # hides the rest of its line. The two
    // address words go to their own fields and not into the pairs.
    ParameterList l = ReadParameterList(Write(dir, "a.txt",
                                              "# comment Width 99\nWidth 512\nOffset:X 8 16\n"
                                              "IP_ADDRESS 10.0.0.2\n"
                                              "ExposureTime 1500 #tail Height 7\n"
                                              "MAC_ADDRESS 00:0A:BC:DE:F1:23\n"));
    EXPECT_TRUE(l.apply);
    EXPECT_EQ(l.ip, "10.0.0.2");
    EXPECT_EQ(l.mac, "00:0A:BC:DE:F1:23");
    using Pair = std::pair<std::string, std::string>;
    EXPECT_EQ(l.pairs,
              (std::vector<Pair>{{"Width", "512"}, {"8", "16"}, {"ExposureTime", "1500"}}));

    ParameterList none = ReadParameterList(Write(dir, "b.txt", "Width 512\nHeight 10\n"));
    // Without an address the pairs are still read, but the apply flag tells the caller not to use
    // them.
    EXPECT_FALSE(none.apply);
    EXPECT_EQ(none.pairs.size(), 2u);

    std::string many;
    // Writes 150 pairs, F0 0 to F149 149; those beyond the limit are dropped without an error.
    for (int i = 0; i < 150; ++i)
        many += "F" + std::to_string(i) + " " + std::to_string(i) + "\n";
    EXPECT_EQ(ReadParameterList(Write(dir, "c.txt", many)).pairs.size(), kMaxParameterPairs);

    // Width 512 is read before the long word stops everything, so the valid pair Height 9 behind
    // it is lost too.
    ParameterList cut = ReadParameterList(
        Write(dir, "d.txt", "Width 512 " + std::string(64, 'x') + " 1 Height 9\n"));
    EXPECT_EQ(cut.pairs.size(), 1u); // a word of 64 characters ends the reading
}

// The files of "configfile=" where users put them: a FIFO, a folder or a file the user may not
// read gives no address and no list at once, named with its reason on the standard error
// stream; random bytes hold neither, which is said as well; the file stays as it was.
TEST(GigeConfig, FilesThatCannotBeReadAreReportedAtOnceAndLeftAlone) {
    namespace probe = platform::gige::testing;
    platform::testing::TempDir dir;
    ::chmod(dir.path.c_str(), 0711); // the user without rights reaches the folder
    std::string random_bytes(4096, '\0');
    // The fixed seed makes the bytes the same on every run, so a failure can be repeated.
    std::mt19937 random(5);
    for (char& c : random_bytes)
        c = static_cast<char>(random());
    // 1: something was found.
    const struct {
        const char* file;
        // A plain function pointer is enough because the lambdas below capture nothing. It lets
        // both readers go through the same steps, with 1 for anything found and 0 for nothing.
        int (*read)(const std::string& path);
    } readers[] = {
        {"camera.pvcfg",
         [](const std::string& p) { return MacFromConfigurationFile(p).has_value() ? 1 : 0; }},
        {"camera.txt",
         [](const std::string& p) {
             const ParameterList l = ReadParameterList(p);
             // Pairs without an address count as found too, so a stray pair read from random bytes
             // would fail the test.
             return l.apply || !l.pairs.empty() ? 1 : 0;
         }},
    };
    // Each reader meets the same path as a FIFO, a folder, random bytes and a file without read
    // rights. The FIFO and the folder are removed again in their own blocks, since neither could
    // be created, nor the next file written, while something else held the path.
    for (const auto& r : readers) {
        const std::string path = dir / r.file;
        const auto read = [&] { return r.read(path); };
        {
            SCOPED_TRACE(std::string(r.file) + " as a FIFO");
            ASSERT_EQ(::mkfifo(path.c_str(), 0644), 0);
            // Capturing ends with GetCapturedStderr, and GoogleTest allows one capture at a time,
            // so the two calls must stay paired in each block.
            testing::internal::CaptureStderr();
            // Opening a FIFO for reading normally blocks until a writer comes, and none ever does
            // here. The probe turns such a wait into an empty result, so the test fails and does
            // not hang.
            const auto o = probe::returns_at_once(read, path);
            const std::string said = testing::internal::GetCapturedStderr();
            ASSERT_TRUE(o.has_value()) << "the reader waited on the FIFO";
            EXPECT_EQ(o->result, 0);
            EXPECT_NE(said.find("Error opening file \"" + path + "\": not a regular file"),
                      std::string::npos)
                << said;
            struct stat st {};
            // The path must still be a FIFO afterwards: the reader neither removed nor replaced
            // it.
            EXPECT_TRUE(::stat(path.c_str(), &st) == 0 && S_ISFIFO(st.st_mode));
            ::unlink(path.c_str());
        }
        {
            SCOPED_TRACE(std::string(r.file) + " as a folder");
            ASSERT_TRUE(std::filesystem::create_directory(path));
            testing::internal::CaptureStderr();
            EXPECT_EQ(read(), 0);
            const std::string said = testing::internal::GetCapturedStderr();
            // The reason is the system's own text for a directory, behind the same opening words
            // as for the FIFO.
            EXPECT_NE(said.find("Error opening file \"" + path + "\": Is a directory"),
                      std::string::npos)
                << said;
            EXPECT_TRUE(std::filesystem::is_directory(path));
            std::filesystem::remove(path);
        }
        {
            SCOPED_TRACE(std::string(r.file) + " of random bytes");
            Write(dir, r.file, random_bytes);
            testing::internal::CaptureStderr();
            EXPECT_EQ(read(), 0);
            const std::string said = testing::internal::GetCapturedStderr();
            // The file opens without trouble here, so the message speaks of reading and not of
            // opening. It must stand at the very start of the output.
            EXPECT_EQ(said.rfind("Error reading file \"" + path + "\": ", 0), 0u) << said;
            std::ifstream in(path, std::ios::binary);
            // Compared byte for byte, which proves the reader only read.
            EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), random_bytes);
        }
        // Only root can take on another user's rights, so without root this block is left out and
        // the test still passes.
        if (::geteuid() == 0) {
            SCOPED_TRACE(std::string(r.file) + " its user may not read");
            // One text serves both readers: the tagged line gives the first its MAC address, and
            // the address line gives the second its list.
            Write(dir, r.file, "\t<mac>00:0a:bc:de:f1:23\nIP_ADDRESS 10.0.0.2\n");
            ::chmod(path.c_str(), 0600);
            EXPECT_EQ(probe::as_unprivileged_user(read), std::optional<int>(0));
            // Read with full rights, the same file gives 1, so the 0 above came from the missing
            // rights and not from the contents.
            EXPECT_EQ(read(), 1) << "the file itself is sound";
        }
        std::filesystem::remove(path);
    }
}

} // namespace
