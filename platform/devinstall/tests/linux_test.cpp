// The Linux back end on a sysfs tree of a test folder, message boxes and error texts.
#include "platform/devinstall/linux.h"

#include "platform/debuglog.h"
#include "platform/temp_dir.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <vector>

using namespace platform::devinstall;

namespace {

// Writes one entry of the fake sysfs tree, each value followed by a line end. Every stream is a
// temporary that closes at the end of its statement, so the files are complete before a scan reads
// them.
void usb_device(const std::filesystem::path& root, const std::string& name,
                std::vector<std::pair<std::string, std::string>> files) {
    const auto dir = root / "bus/usb/devices" / name;
    std::filesystem::create_directories(dir);
    for (const auto& [file, text] : files)
        std::ofstream(dir / file) << text << "\n";
}

// Reads a list the way callers do: the first call must fail on a 4-byte buffer but report the
// size, and the second uses exactly that size. It therefore suits only devices whose list is
// longer than 4 bytes.
std::vector<std::string> ids_of(DeviceSystem& s, uint32_t index) {
    uint32_t required = 0;
    char small[4];
    EXPECT_FALSE(s.hardware_ids(index, small, sizeof small, &required));
    EXPECT_EQ(last_error(), kErrorInsufficientBuffer);
    std::vector<char> buffer(required);
    EXPECT_TRUE(s.hardware_ids(index, buffer.data(), required, &required));
    std::vector<std::string> out;
    // Each step skips one id and its terminator; the walk ends at the extra '\0', which reads as
    // an empty string.
    for (const char* p = buffer.data(); *p; p += std::strlen(p) + 1)
        out.emplace_back(p);
    return out;
}

} // namespace

// Four entries leave two devices: "1-1:1.0" has no vendor file and the vendor "zz" is not a
// number. Sorted by path, "1-1" is index 0 and "1-2" index 1, so index 2 is past the end.
TEST(LinuxDeviceSystem, ListsUsbDevicesOfSysfsAsHardwareIds) {
    platform::testing::TempDir root;
    usb_device(root.path, "1-1",
               {{"idVendor", "058b"}, {"idProduct", "0242"}, {"bcdDevice", "0001"}});
    usb_device(root.path, "1-1:1.0", {{"bInterfaceClass", "ff"}});
    usb_device(root.path, "1-2", {{"idVendor", "04B4"}, {"idProduct", "8613"}});
    usb_device(root.path, "usb1", {{"idVendor", "zz"}, {"idProduct", "0002"}});
    LinuxDeviceSystem s(root.path);
    ASSERT_TRUE(s.open_present_devices());
    EXPECT_EQ(ids_of(s, 0), (std::vector<std::string>{"USB\\Vid_058b&Pid_0242&Rev_0001",
                                                      "USB\\Vid_058b&Pid_0242"}));
    // The ids are printed anew from the parsed number, so "04B4" comes out in lower case, and
    // without bcdDevice there is no id with a revision.
    EXPECT_EQ(ids_of(s, 1), (std::vector<std::string>{"USB\\Vid_04b4&Pid_8613"}));
    EXPECT_FALSE(s.device_at(2));
    EXPECT_EQ(last_error(), kErrorNoMoreItems);
    s.close_present_devices();

    LinuxDeviceSystem none(root.path / "missing");
    EXPECT_TRUE(none.open_present_devices());
    EXPECT_FALSE(none.device_at(0));
}

TEST(LinuxDeviceSystem, InstallsNothingAndSaysSoOnce) {
    std::vector<std::string> lines;
    // The sink refers to the local lines, so it has to be removed before the test returns.
    platform::set_debug_sink([&](std::string_view l) { lines.emplace_back(l); });
    platform::testing::TempDir root;
    LinuxDeviceSystem s(root.path);
    // Starts as true so that the check below proves update_driver cleared it.
    bool restart = true;
    EXPECT_TRUE(
        s.update_driver("USB\\Vid_058b&Pid_0242", "x\\halvusb.inf", kInstallFlagForce, &restart));
    EXPECT_FALSE(restart);
    EXPECT_TRUE(s.copy_oem_inf("x\\halvusb.inf", "x", kMediaTypePath, 0));
    platform::set_debug_sink({});
    // Two calls but one line, because both operations share the same flag.
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("no kernel driver to install"), std::string::npos);
    EXPECT_TRUE(std::filesystem::is_empty(root.path)) << "nothing was written";
}

TEST(MessageBoxes, HeadlessAnswersOkAndAPromptTakesOver) {
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(message_box(nullptr, "Setup", "Driver installed", Icon::Information), kAnswerOk);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "Setup: Driver installed\n");
    std::string seen;
    set_message_prompt([&](void*, std::string_view caption, std::string_view text, Icon icon) {
        seen = std::string(caption) + "|" + std::string(text) + (icon == Icon::Error ? "|E" : "|I");
        // Differs from kAnswerOk, which is 1, so the check shows that the prompt's own answer is
        // passed back.
        return 2;
    });
    EXPECT_EQ(message_box(nullptr, "Setup", "Failed", Icon::Error), 2);
    EXPECT_EQ(seen, "Setup|Failed|E");
    // Restores the headless default, since the prompt refers to the local variable seen.
    set_message_prompt({});
}

TEST(ErrorTexts, KnownCodesHaveTextsOthersNone) {
    EXPECT_EQ(error_text(kErrorNoMoreItems), "No more data is available.");
    EXPECT_EQ(error_text(kErrorAccessDenied), "Access is denied.");
    EXPECT_FALSE(error_text(0xE0001234));
    set_last_error(7);
    EXPECT_EQ(last_error(), 7u);
}
