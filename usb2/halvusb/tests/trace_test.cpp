// The trace dump's log file: its path from the per-user settings, created safely.
#include "fixture.h"

#include "platform/settings.h"
#include "platform/temp_dir.h"

#include <filesystem>
#include <fstream>
#include <sys/stat.h>

using namespace halvusb;
using namespace halvusb::testing;

namespace {

// Asks the driver to dump its trace and checks the resulting log file on disk. The settings and
// state directories point into a temporary home, so the default path and the configured one both
// stay inside it.
class TraceDump : public DriverTest {
protected:
    void SetUp() override {
        ::setenv("XDG_CONFIG_HOME", (home_.path / "config").c_str(), 1);
        ::setenv("XDG_STATE_HOME", (home_.path / "state").c_str(), 1);
        // The variables are set before the driver's fixture comes up, so nothing is looked up in
        // the real user's directories.
        DriverTest::SetUp();
    }
    platform::testing::TempDir home_;
};

} // namespace

TEST_F(TraceDump, WritesAnOwnerOnlyFileAtTheDefaultOrTheConfiguredPath) {
    const Handle h = open();
    EXPECT_EQ(call(h, IOCTL_STD_USB_START_TRACE).status, STATUS_SUCCESS);
    EXPECT_EQ(call(h, IOCTL_STD_USB_DUMP_TRACE).status, STATUS_SUCCESS);
    const auto fallback = home_.path / "state" / "vz" / "halvusb.log";
    struct stat st {};
    ASSERT_EQ(::stat(fallback.c_str(), &st), 0);
    // The mask removes the file type bits and leaves the permissions.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(st.st_size, 0);

    const auto configured = home_.path / "elsewhere.log";
    // The setting changes while the handle is open, so the path must be looked up anew for each
    // dump.
    platform::SettingsStore::user("halvusb").set_text("Trace", "LogFile", configured.string());
    EXPECT_EQ(call(h, IOCTL_STD_USB_DUMP_TRACE).status, STATUS_SUCCESS);
    EXPECT_TRUE(std::filesystem::exists(configured));
}

TEST_F(TraceDump, RefusesToWriteThroughALink) {
    const auto target = home_.path / "precious";
    // The temporary stream closes at the end of the statement, so the text is in the file before
    // the dump runs.
    std::ofstream(target) << "keep";
    const auto link = home_.path / "link.log";
    std::filesystem::create_symlink(target, link);
    platform::SettingsStore::user("halvusb").set_text("Trace", "LogFile", link.string());
    const Handle h = open();
    EXPECT_EQ(call(h, IOCTL_STD_USB_DUMP_TRACE).status, STATUS_INVALID_PARAMETER_1);
    std::ifstream in(target);
    std::string text;
    in >> text;
    // The refusal must come before the link's target is truncated or written.
    EXPECT_EQ(text, "keep");
}
