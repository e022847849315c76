// Why a port could not be opened, as the library tells its callers: a device the user may not
// open, a missing one, a folder or a plain file in a port's place, a port another program holds,
// each with the system's error number and a text a user reads; nothing after an open that worked.
#include "platform/other_user.h"
#include "platform/serlink.h"
#include "platform/temp_dir.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

struct Failure {
    int result = 0; // GetComOpenResult's
    int error = 0;
    std::string text;
};

Failure failure_of(int port) {
    Failure f;
    char text[128] = "untouched";
    int length = sizeof text;
    EXPECT_EQ(GetComOpenResult(port, &f.result), 0);
    EXPECT_EQ(GetComOpenError(port, &f.error, text, &length), 0);
    EXPECT_EQ(length, static_cast<int>(std::strlen(text)));
    f.text = text;
    return f;
}

class SerlinkOpenError : public ::testing::Test {
protected:
    void TearDown() override { unsetenv("SERLINK_PORTS"); }
    // Lists `ports` as the machine's ports.
    void use(const std::string& ports) {
        setenv("SERLINK_PORTS", ports.c_str(), 1);
        int count = 0;
        ASSERT_EQ(PortInit(&count), 0);
    }
    platform::testing::TempDir dir_{"vz-serlink-open"};
};

// A pseudo-terminal.
struct Pty {
    Pty() {
        master = ::posix_openpt(O_RDWR | O_NOCTTY);
        EXPECT_GE(master, 0);
        ::grantpt(master);
        ::unlockpt(master);
        slave = ::ptsname(master);
    }
    ~Pty() { ::close(master); }
    int master = -1;
    std::string slave;
};

} // namespace

TEST_F(SerlinkOpenError, EachFailedOpenSaysWhy) {
    const std::string missing = dir_ / "ttyUSB9", folder = dir_ / "folder", plain = dir_ / "plain";
    std::filesystem::create_directory(folder);
    std::ofstream(plain) << "no terminal";
    Pty pty;
    use(missing + ":" + folder + ":" + plain + ":" + pty.slave);
    const struct {
        int error;
        const char* text;
    } expected[] = {{ENOENT, "No such file or directory"},
                    {EISDIR, "Is a directory"},
                    {ENOTTY, "not a serial port (the device is no terminal)"},
                    {0, ""}};
    for (int port = 0; port < 4; ++port) {
        SCOPED_TRACE(port);
        // Nothing tried yet: nothing to tell.
        EXPECT_EQ(failure_of(port).text, "");
        const int opened = OpenCom(port);
        const Failure f = failure_of(port);
        EXPECT_EQ(opened, expected[port].error == 0 ? 0 : SERLINK_E_OPEN);
        EXPECT_EQ(f.result, opened);
        EXPECT_EQ(f.error, expected[port].error);
        EXPECT_EQ(f.text, expected[port].text);
    }
    // A text cut to the caller's buffer, and the number alone.
    char shortText[8];
    int length = sizeof shortText, error = 0;
    ASSERT_EQ(GetComOpenError(1, nullptr, shortText, &length), 0);
    EXPECT_STREQ(shortText, "Is a di");
    EXPECT_EQ(length, 7);
    ASSERT_EQ(GetComOpenError(1, &error, nullptr, nullptr), 0);
    EXPECT_EQ(error, EISDIR);
    // An open that works after one that failed leaves nothing to tell.
    EXPECT_EQ(CloseCom(3), 1);
    std::filesystem::create_symlink(pty.slave, missing);
    ASSERT_EQ(OpenCom(0), 0);
    EXPECT_EQ(failure_of(0).error, 0);
    EXPECT_EQ(failure_of(0).text, "");
    EXPECT_EQ(CloseCom(0), 1);
    EXPECT_EQ(GetComOpenError(9, &error, nullptr, nullptr), SERLINK_E_NO_PORT);
}

// A serial device only root and its group may open (as /dev/ttyS0 on Debian, group dialout):
// the user's open is refused with EACCES.
TEST_F(SerlinkOpenError, ADeviceTheUserMayNotOpenIsPermissionDenied) {
    if (!platform::testing::can_run_as_other_user())
        GTEST_SKIP() << "a device the user may not open needs another user (the test runs as root "
                        "only where it can take one)";
    Pty pty;
    ASSERT_EQ(::chmod(pty.slave.c_str(), 0660), 0);
    ASSERT_EQ(::chown(pty.slave.c_str(), 0, 0), 0);
    use(pty.slave);
    EXPECT_EQ(platform::testing::run_as_other_user([] {
                  if (OpenCom(0) != SERLINK_E_OPEN)
                      return 1;
                  const Failure f = failure_of(0);
                  return f.error == EACCES && f.text == "Permission denied" ? 0 : 2;
              }),
              0);
}
