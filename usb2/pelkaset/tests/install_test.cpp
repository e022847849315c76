// The installer on a scripted device system.
#include "pelkaset/pelkaset.h"

#include "platform/debuglog.h"
#include "platform/devinstall/fake.h"
#include "platform/devinstall/linux.h"
#include "platform/temp_dir.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <fstream>

using namespace platform::devinstall;

namespace {

// Runs the installer's exported functions against a fake device system and checks their results,
// the calls the fake recorded and the text on standard output. A DeviceSystemScope puts the fake
// in place for as long as it lives, so it must exist before a function under test is called. The
// last two tests leave the fake aside: one looks up the names in the built library, the other lets
// the Linux device system read a small sysfs tree in a temporary directory.
constexpr const char* kFolder = "C:\\driver";
constexpr const char* kInf = "C:\\driver\\halvusb.inf";
// Printed through ReportFailure when a search has looked at every device without a match, so
// counting these lines counts the absent ids.
constexpr const char* kNoMore = "EnumDeviceInfo FAILURE: No more data is available.\n";

class Installer : public ::testing::Test {
protected:
    // The result and what went to standard output.
    std::pair<int32_t, std::string> install() {
        ::testing::internal::CaptureStdout();
        const int32_t r = DllInstallDriver(nullptr, kFolder);
        return {r, ::testing::internal::GetCapturedStdout()};
    }

    // Declared before the scope that refers to it, so it is built first and destroyed last.
    FakeDeviceSystem fake_;
    DeviceSystemScope scope_{fake_};
};

} // namespace

TEST_F(Installer, NeitherIdPresentPreInstallsThePackageTwice) {
    fake_.add_device(std::vector<std::string>{"PCI\\VEN_8086&DEV_293A", "PCI\\CC_0C0320"});
    fake_.add_device(std::nullopt); // no hardware-id property: skipped
    const auto [result, out] = install();
    EXPECT_EQ(result, 0);
    ASSERT_EQ(fake_.pre_installs.size(), 2u);
    for (const auto& p : fake_.pre_installs) {
        EXPECT_EQ(p.inf_path, kInf);
        EXPECT_EQ(p.media_location, kFolder);
        EXPECT_EQ(p.media_type, kMediaTypePath);
        EXPECT_EQ(p.flags, 0u);
    }
    EXPECT_TRUE(fake_.updates.empty());
    // One line for each of the two ids searched for.
    EXPECT_EQ(out, std::string(kNoMore) + kNoMore);
    EXPECT_FALSE(fake_.open) << "the device set is released";
}

// A match is updated under the device's whole id, and the id that is still absent leads to one
// pre-install. Ids are compared byte by byte, so the upper-case device matches neither and both
// ids are pre-installed.
TEST_F(Installer, PresentDevicesAreUpdatedWithTheirFullIdsAndCaseMatters) {
    struct Case {
        const char* name;
        std::vector<std::string> ids;
        bool restart;
        int32_t result;
        std::vector<std::string> updated;
        size_t pre_installs;
    };
    const Case cases[] = {
        {"revision suffix",
         {"USB\\Vid_058b&Pid_0242&Rev_0001", "USB\\Vid_058b&Pid_0242"},
         false,
         0,
         {"USB\\Vid_058b&Pid_0242&Rev_0001"},
         1},
        {"other letter case", {"USB\\VID_058B&PID_0242&REV_0001"}, false, 0, {}, 2},
        {"restart asked",
         {"USB\\Vid_04b4&Pid_8613&Rev_0000"},
         true,
         1,
         {"USB\\Vid_04b4&Pid_8613&Rev_0000"},
         1},
    };
    for (const Case& c : cases) {
        // A new fake for each case, so that the calls recorded in one are not counted in the next.
        FakeDeviceSystem fake;
        DeviceSystemScope scope(fake);
        // A device that matches neither id stands at index 0, so the search has to go on past it.
        fake.add_device(std::vector<std::string>{"ROOT\\LEGACY_BEEP"});
        fake.add_device(c.ids);
        fake.ask_restart(c.restart);
        ::testing::internal::CaptureStdout();
        EXPECT_EQ(DllInstallDriver(nullptr, kFolder), c.result) << c.name;
        ::testing::internal::GetCapturedStdout();
        std::vector<std::string> updated;
        for (const auto& u : fake.updates) {
            updated.push_back(u.hardware_id);
            EXPECT_EQ(u.inf_path, kInf) << c.name;
            EXPECT_EQ(u.flags, kInstallFlagForce) << c.name;
        }
        EXPECT_EQ(updated, c.updated) << c.name;
        EXPECT_EQ(fake.pre_installs.size(), c.pre_installs) << c.name;
    }
}

TEST_F(Installer, EachFailureIsReportedOnStandardOutput) {
    struct Case {
        const char* operation;
        uint32_t error;
        bool device;
        std::string line;
    };
    // 0xE0001234 has no system text here, so the report falls back to the hexadecimal number. The
    // copy case shows a single no-more-data line: the run ends at the first failed copy, before
    // the second id is searched for.
    const Case cases[] = {
        {"open", kErrorAccessDenied, false,
         "GetClassDevs(All Present Devices) FAILURE: Access is denied.\n"},
        {"property", 0xE0001234, true, "GetDeviceRegistryProperty FAILURE: (0xe0001234)\n"},
        {"update", kErrorFileNotFound, true,
         "UpdateDriverForPlugAndPlayDevices FAILURE: The system cannot find the file specified.\n"},
        {"copy", kErrorAccessDenied, false,
         std::string(kNoMore) + "SetupCopyOEMInf FAILURE: Access is denied.\n"},
    };
    for (const Case& c : cases) {
        FakeDeviceSystem fake;
        DeviceSystemScope scope(fake);
        // Reading a property and updating a driver are reached only with a device in the set. This
        // device has the id searched for first, so no no-more-data line precedes the expected one.
        if (c.device)
            fake.add_device(std::vector<std::string>{"USB\\Vid_04b4&Pid_8613"});
        fake.fail(c.operation, c.error);
        ::testing::internal::CaptureStdout();
        EXPECT_EQ(DllInstallDriver(nullptr, kFolder), -2) << c.operation;
        EXPECT_EQ(::testing::internal::GetCapturedStdout(), c.line) << c.operation;
        EXPECT_EQ(last_error(), c.error) << c.operation << ": the last error is kept";
    }
}

TEST_F(Installer, EnvironmentBroadcastSkipsWindowsThatDoNotAnswer) {
    fake_.add_window(true);
    fake_.add_window(false);
    fake_.add_window(true);
    EXPECT_EQ(DllActivateEnvVars(), 0);
    // Two entries for three windows: the silent one in the middle neither stops the broadcast nor
    // changes the result.
    EXPECT_EQ(fake_.broadcasts, (std::vector<std::string>{"Environment 5000", "Environment 5000"}));
}

TEST_F(Installer, MessageBoxesGoThroughThePromptWithTheirIcons) {
    std::vector<std::string> seen;
    set_message_prompt(
        [&](void* window, std::string_view caption, std::string_view text, Icon icon) {
            seen.push_back(std::string(caption) + "/" + std::string(text) +
                           (icon == Icon::Error ? "/error" : "/info") + (window ? "/owned" : ""));
            // An answer that both functions must hand back unchanged.
            return 7;
        });
    int owner = 0;
    EXPECT_EQ(DllErrorMessageBox(&owner, "Setup", "No board"), 7);
    EXPECT_EQ(DllInfoMessageBox(nullptr, "Setup", "Done"), 7);
    // The prompt holds a reference to the local list, so it is taken out before the list goes.
    set_message_prompt({});
    EXPECT_EQ(seen, (std::vector<std::string>{"Setup/No board/error/owned", "Setup/Done/info"}));
}

TEST(InstallerLibrary, ExportsItsNamesAndOneSetupRoutineUnderTwo) {
    // RTLD_NOW resolves the library's undefined symbols at once, so a missing one fails here and
    // not at a later call.
    void* lib = ::dlopen(PELKASET_LIBRARY, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(lib, nullptr) << ::dlerror();
    for (const char* name : {"DllInstallDriver", "DllErrorMessageBox", "DllInfoMessageBox",
                             "DllActivateEnvVars", "DllInitializeSetup", "DllDeInitializeSetup"})
        EXPECT_NE(::dlsym(lib, name), nullptr) << name;
    EXPECT_EQ(::dlsym(lib, "DllInitializeSetup"), ::dlsym(lib, "DllDeInitializeSetup"));
    ::dlclose(lib);
    EXPECT_EQ(DllInitializeSetup(), 0);
    EXPECT_EQ(DllDeInitializeSetup(), 0);
}

TEST(InstallerOnLinux, FindsTheBoardInSysfsInstallsNothingAndSucceeds) {
    platform::testing::TempDir root;
    const auto dir = root.path / "bus/usb/devices/1-4";
    std::filesystem::create_directories(dir);
    // The temporary stream is closed at the end of its statement, so the text is in the file
    // before the device system reads it.
    std::ofstream(dir / "idVendor") << "058b\n";
    std::ofstream(dir / "idProduct") << "0242\n";
    std::ofstream(dir / "bcdDevice") << "0001\n";
    LinuxDeviceSystem system(root.path);
    DeviceSystemScope scope(system);
    std::vector<std::string> lines;
    platform::set_debug_sink([&](std::string_view l) { lines.emplace_back(l); });
    ::testing::internal::CaptureStdout();
    EXPECT_EQ(DllInstallDriver(nullptr, "/opt/vz/driver"), 0);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), kNoMore) << "only the first id is absent";
    platform::set_debug_sink({});
    EXPECT_EQ(lines.size(), 1u) << "said once for the pre-install and the update together";
}
