// The camera wrapper against simulated cameras of every generation: the plug-in it picks, the
// names it refuses, the forwarding and its failures.
#include "platform/clock.h"
#include "platform/serlink.h"
#include "platform/temp_dir.h"
#include "simulators/conveyer.h"
#include "simulators/mcam.h"
#include "simulators/nibblecam.h"
#include "simulators/textcam.h"
#include "skarvo/skarvo.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

// The lambda holds its own copy of the text because it may run after this function has returned.
// Tests register the same name repeatedly and rely on the latest registration being used.
void register_named_ecam(const std::string& name, const std::string& text) {
    platform::serlink::register_simulator(name, [text] {
        auto camera = std::make_unique<simulators::ecam::ECamera>();
        simulators::conveyer::place_name_text(*camera, text);
        return camera;
    });
}

class SkarvoTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The path is kept as it was before the model folder is added: TearDown puts it back, and
        // one test uses it alone to hide the model plug-ins.
        fixtures = std::getenv("VZ_PLUGIN_PATH") ? std::getenv("VZ_PLUGIN_PATH") : "";
        setenv("VZ_PLUGIN_PATH", (fixtures + ":" + VZ_MODEL_PLUGIN_DIR).c_str(), 1);
        setenv("SERLINK_PORTS", "", 1);
    }
    void TearDown() override {
        // The library's one Wrapper outlives each test, and it refuses to open a port that still
        // has a plug-in. Closing here frees port 0 even when an assertion ended the test early;
        // after a test that closed it already, the -1009 is ignored.
        vzDeviceClose(0);
        setenv("VZ_PLUGIN_PATH", fixtures.c_str(), 1);
    }
    // One simulated camera on port 0.
    void use(const std::string& simulator) {
        // The simulator must be chosen before vzPortInit, which sets up the ports. A failed
        // assertion in this helper leaves only the helper, not the calling test.
        setenv("SERLINK_SIMULATED", simulator.c_str(), 1);
        int count = 0;
        ASSERT_EQ(vzPortInit(&count), 0);
        ASSERT_EQ(count, 1);
    }
    std::string text(const char* path) {
        // The buffer starts zeroed, so a read that fails without writing compares as an empty
        // string.
        char buf[64] = {};
        EXPECT_GE(vzDevice_GetProperty_String(0, vzProperty_ParseName(0, path), buf, sizeof buf), 0)
            << path;
        return buf;
    }
    // The text is copied into a string because the wrapper words each -1010 message in the same
    // buffer, which the next call overwrites.
    std::string error_1010() { return vzGetErrorString(-1010); }

    platform::clock::VirtualClockScope clock;
    std::string fixtures;
};

TEST_F(SkarvoTest, PicksThePluginOfEachGeneration) {
    // This text has no entry in the table of fixed E names, so it serves as the file's stem
    // unchanged.
    register_named_ecam("e", "vzfixture");
    simulators::mcam::register_mcam("m");
    // Type code 6 is one of the three that lead to norrel_n7_g5.
    simulators::nibblecam::register_nibblecam("nibble", 6);
    simulators::textcam::register_textcam("text", 18);
    const struct {
        const char* simulator;
        const char* dll_name;
        const char* camera_name;
    } cases[] = {
        {"e", "vzfixture.dll", "Vzfix-E1"},
        {"m", "vzfixture_m.dll", "Vzfix-M1"},
        {"nibble", "norrel_n7_g5.dll", "Ombrel-B1-g15"},
        {"text", "norrel_b3.dll", "Norrel-B3-g13"},
    };
    for (const auto& c : cases) {
        use(c.simulator);
        ASSERT_EQ(vzDeviceOpen(0), 0) << c.simulator;
        // The property call is forwarded to the loaded plug-in, so the name comes from the plug-in
        // itself and shows which one was really loaded.
        EXPECT_EQ(text("DLLName"), c.dll_name);
        EXPECT_EQ(text("CameraName"), c.camera_name);
        EXPECT_EQ(vzDeviceClose(0), 0);
    }
}

TEST_F(SkarvoTest, PicksTheClassicPluginByTypeCode) {
    simulators::nibblecam::register_model_cameras();
    // Each stem is both the name of the simulated camera and the plug-in expected for it.
    for (const char* stem : {"norrel_n7_g8", "norrel_n7_g2", "norrel_n7_g5", "norrel_c9_g5",
                             "norrel_c9_g8", "norrel_c9_g2"}) {
        use(stem);
        ASSERT_EQ(vzDeviceOpen(0), 0) << stem;
        EXPECT_EQ(text("DLLName"), std::string(stem) + ".dll");
        EXPECT_EQ(vzDeviceClose(0), 0);
    }
}

// The folders a bare plug-in name is looked up in, as a failed load lists them: the program's
// own, then those of VZ_PLUGIN_PATH.
std::string folders_tried(const std::string& plugin_path) {
    // The folder lies beside the program's own: /b/bin/skarvo_test gives /b/plugins.
    std::string all =
        (std::filesystem::read_symlink("/proc/self/exe").parent_path().parent_path() / "plugins")
            .string();
    std::string rest = plugin_path;
    // Each round cuts off one folder and its colon. For "a:b" the first round adds ", a" and
    // leaves "b"; the second finds no colon, adds ", b" and erases the rest, which ends the loop.
    // `colon` is set in the body before the step expression reads it.
    for (size_t colon; !rest.empty();
         rest.erase(0, colon == std::string::npos ? colon : colon + 1)) {
        colon = rest.find(':');
        all += ", " + rest.substr(0, colon);
    }
    return all;
}

TEST_F(SkarvoTest, NamesTheFileOfAMissingPlugin) {
    const std::string prefix = "Skarvo: could not load DLL: ";
    const std::string tried = folders_tried(std::getenv("VZ_PLUGIN_PATH"));
    // The first two texts go through the table of fixed E names; the third is not in it and is
    // looked for as it stands.
    const struct {
        const char* text;
        const char* file;
    } cases[] = {{"solvenna52", "norrel_n7x_g3"},
                 {"castrel36", "norrel_c9x_g3"},
                 {"tesk_k5_g9", "tesk_k5_g9"}};
    for (const auto& c : cases) {
        register_named_ecam("e", c.text);
        use("e");
        EXPECT_EQ(vzDeviceOpen(0), -1010) << c.text;
        // The message names the plug-in as .dll, as the wrapper chose it, and then the .so file
        // the loader looked for.
        EXPECT_EQ(error_1010(), prefix + c.file +
                                    ".dll (The specified module could not be found: " + c.file +
                                    ".so; plug-in folders tried: " + tried + ")");
        EXPECT_EQ(OpenCom(0), 0); // the port was closed again
        CloseCom(0);
    }
    // Without the model plug-ins' folder.
    setenv("VZ_PLUGIN_PATH", fixtures.c_str(), 1);
    // Type code 14 selects norrel_c9_g2, which PicksTheClassicPluginByTypeCode loads when the
    // model folder is on the path. Here only the shortened path makes it missing.
    simulators::nibblecam::register_nibblecam("nibble", 14);
    use("nibble");
    EXPECT_EQ(vzDeviceOpen(0), -1010);
    EXPECT_EQ(error_1010(), prefix +
                                "norrel_c9_g2.dll (The specified module could not be found: "
                                "norrel_c9_g2.so; plug-in folders tried: " +
                                folders_tried(fixtures) + ")");
}

// A plug-in file that is there but does not load: the file, the loader's reason and the folders
// tried up to the one that has it.
TEST_F(SkarvoTest, NamesThePluginFileThatFailsToLoadAndWhy) {
    platform::testing::TempDir damaged;
    {
        std::FILE* f = std::fopen((damaged / "damaged_model.so").c_str(), "w");
        // Eight lines of 20 bytes make 160, more than the 64 bytes of a 64-bit ELF header. With a
        // shorter file the loader would complain of the length instead of the header.
        for (int i = 0; i < 8; ++i) // longer than an ELF header
            std::fputs("not a shared object\n", f);
        // Closing writes out the buffered text; before that the loader could find an empty file.
        std::fclose(f);
    }
    // The damaged file's folder comes last, so the message must list every folder of the path.
    const std::string plugin_path =
        std::string(std::getenv("VZ_PLUGIN_PATH")) + ":" + damaged.path.string();
    setenv("VZ_PLUGIN_PATH", plugin_path.c_str(), 1);
    register_named_ecam("e", "damaged_model");
    use("e");
    EXPECT_EQ(vzDeviceOpen(0), -1010);
    EXPECT_EQ(error_1010(),
              "Skarvo: could not load DLL: damaged_model.dll (" + (damaged / "damaged_model.so") +
                  ": invalid ELF header; plug-in folders tried: " + folders_tried(plugin_path) +
                  ")");
    EXPECT_EQ(OpenCom(0), 0); // the port was closed again
    CloseCom(0);
}

// Without a name to look for, the text says why the camera gave none.
TEST_F(SkarvoTest, SaysWhyThereIsNoFileToLoad) {
    const std::string prefix = "Skarvo: could not load DLL: no file name (";
    // A camera's name text is cut at 32 bytes, so a name added here must be no longer to appear
    // whole in the message.
    const struct {
        const char* name;
        std::string why;
    } cases[] = {
        {"../test-plugins/vzfixture",
         "the camera's name \"../test-plugins/vzfixture\" is not that of a plug-in"},
        {"vzfixture.so", "the camera's name \"vzfixture.so\" is not that of a plug-in"},
        {"/tmp/x", "the camera's name \"/tmp/x\" is not that of a plug-in"},
        {"vz fixture", "the camera's name \"vz fixture\" is not that of a plug-in"},
        {"vz\x01\\\"", "the camera's name \"vz\\x01\\x5C\\x22\" is not that of a plug-in"},
        {"", "the camera gives no name"},
    };
    for (const auto& c : cases) {
        register_named_ecam("e", c.name);
        use("e");
        EXPECT_EQ(vzDeviceOpen(0), -1010) << c.name;
        EXPECT_EQ(error_1010(), prefix + c.why + ")") << c.name;
        // No plug-in stays loaded after a refusal, so the forwarded call gives its substitute,
        // token 0.
        EXPECT_EQ(vzDevice_GetRoot(0), 0u);
    }
    // The name fills the 32-byte field completely and passes the check for plain names; only the
    // missing file makes the open fail.
    register_named_ecam("e", "abcdefghijklmnopqrstuvwxyz012345"); // 32 characters: plain
    use("e");
    EXPECT_EQ(vzDeviceOpen(0), -1010);
    // Searching backwards from position 0 can match only at the start, so this tests a prefix and
    // leaves the list of folders open.
    EXPECT_EQ(error_1010().rfind("Skarvo: could not load DLL: abcdefghijklmnopqrstuvwxyz012345.dll "
                                 "(The specified module could not be found: ",
                                 0),
              0u)
        << error_1010();

    // The name's pointer is not answered: the read's status is told.
    platform::serlink::register_simulator("unnamed", [] {
        auto camera = std::make_unique<simulators::ecam::ECamera>();
        simulators::conveyer::place_name_text(*camera, "vzfixture");
        // The unanswered read is the one of the name's pointer, after the greeting has succeeded.
        // A time-out is not a lost port, so the open ends in -1010 with the reason in the text.
        camera->drop_answers_at(0x1002, 1);
        return camera;
    });
    use("unnamed");
    EXPECT_EQ(vzDeviceOpen(0), -1010);
    EXPECT_EQ(error_1010(), prefix + "the camera's name could not be read: Communication timeout)");
}

TEST_F(SkarvoTest, DetectionFailures) {
    simulators::nibblecam::register_nibblecam("nibble", 99);
    use("nibble");
    // This status comes from the choice of the plug-in and passes through the open unchanged,
    // whereas an unknown answer to the greeting at every rate would end as -1019.
    EXPECT_EQ(vzDeviceOpen(0), -900); // unknown type code

    simulators::textcam::TextCamera* text = nullptr;
    platform::serlink::register_simulator("text115k", [&text] {
        auto camera = std::make_unique<simulators::textcam::TextCamera>();
        // The rate search does find this camera, but the open refuses a text-command camera at any
        // rate other than 9600 and reports a time-out.
        camera->set_baud(115200);
        text = camera.get();
        return camera;
    });
    use("text115k");
    EXPECT_EQ(vzDeviceOpen(0), -1019); // answers 'U' only after the switch to 115200

    simulators::ecam::ECamera* silent = nullptr;
    simulators::ecam::register_ecam("silent", {}, &silent);
    use("silent");
    // The pointer is usable only once the camera exists, hence after use(). The rate 4800 is
    // neither the initial 9600 nor one of the rates searched, so no greeting gets through.
    silent->set_baud(4800);
    EXPECT_EQ(vzDeviceOpen(0), -1019);
    EXPECT_EQ(OpenCom(0), 0); // closed after every failure
    CloseCom(0);
}

TEST_F(SkarvoTest, ForwardsOnlyWhatThePluginHas) {
    register_named_ecam("e", "vzpartial");
    use("e");
    ASSERT_EQ(vzDeviceOpen(0), 0);
    // The substitute for a missing function depends on its result: -1009 for a status or type, 0
    // for a token, null for a text.
    EXPECT_EQ(vzProperty_GetType(0, 0), -1009);
    EXPECT_EQ(vzProperty_ParseName(0, "Header"), 0u);
    EXPECT_EQ(vzDevice_GetRoot(0), 0u);
    EXPECT_EQ(vzDeviceGetDllVersion(0, nullptr, nullptr), nullptr);
    VZValue v{};
    EXPECT_EQ(vzDevice_GetProperty(0, 0, &v), -1009);
    EXPECT_EQ(vzSetBaudRate(0, 115200), -1009);
    EXPECT_EQ(vzDeviceClose(0), 0);
    EXPECT_EQ(vzDeviceClose(0), -1009); // nothing loaded any more

    register_named_ecam("e", "vzfailing");
    use("e");
    // The status of the plug-in's own open is handed on as it is, after the wrapper has unloaded
    // the plug-in.
    EXPECT_EQ(vzDeviceOpen(0), -1016);
    EXPECT_EQ(vzProperty_GetType(0, 0), -1009); // unloaded again
}

TEST_F(SkarvoTest, VersionOfTheWrapperItselfNeedsNoPlugin) {
    int major = 0, minor = 0;
    // Port 99 is answered before any forwarding, so the test sets up no camera.
    const char* build = vzDeviceGetDllVersion(99, &major, &minor);
    ASSERT_NE(build, nullptr);
    EXPECT_EQ(major, 2);
    EXPECT_EQ(minor, 50);
    EXPECT_STREQ(build, "0");
}

TEST_F(SkarvoTest, RegisterAccessOfItsOwnLinks) {
    register_named_ecam("e", "vzfixture");
    use("e");
    ASSERT_EQ(vzDeviceOpen(0), 0);
    uint8_t clock_bytes[4] = {};
    EXPECT_EQ(vzRead(0, 0x1002, clock_bytes, 4), 0);
    // The bytes arrive lowest first: 40000000 is 0x02625A00, read as 00, 5A, 62, 02.
    EXPECT_EQ(clock_bytes[0] | (clock_bytes[1] << 8) | (clock_bytes[2] << 16) |
                  (clock_bytes[3] << 24),
              40000000);
    // Port 0 must be given up before the next camera takes its place, or the second open would be
    // refused.
    EXPECT_EQ(vzDeviceClose(0), 0);

    simulators::mcam::register_mcam("m");
    use("m");
    ASSERT_EQ(vzDeviceOpen(0), 0);
    uint8_t serial[4] = {};
    // This address needs the 32-bit link; vzRead would keep only its low 16 bits, 0x0014.
    EXPECT_EQ(vzRead2(0, 0x10000014, serial, 4), 0);
    // Only the low two bytes are compared: 7001 is 0x1B59, read as 59, 1B. TearDown closes this
    // camera.
    EXPECT_EQ(serial[0] | (serial[1] << 8), 7001);
}

} // namespace
