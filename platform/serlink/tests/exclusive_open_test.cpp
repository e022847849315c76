// One program per serial port: while one program holds a terminal, another's open is refused at
// once with the port named, and the holder's line is left as it was (nothing flushed, nothing
// reset); the port is free again as soon as its holder ends, however it ends.
#include "platform/run_program.h"
#include "platform/serlink.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <string>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

using platform::testing::run_program;

// A pseudo-terminal whose master runs in packet mode, so that a flush of the line by any program
// on the slave side shows as a status packet.
struct WatchedPty {
    WatchedPty() {
        master = ::posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK);
        EXPECT_GE(master, 0);
        ::grantpt(master);
        ::unlockpt(master);
        slave = ::ptsname(master);
        int on = 1;
        EXPECT_EQ(::ioctl(master, TIOCPKT, &on), 0);
    }
    ~WatchedPty() { ::close(master); }

    struct Seen {
        std::string data;
        bool flushed = false;
    };
    // What the slave side sent or did so far, without waiting for more.
    Seen take() {
        Seen seen;
        char buffer[256];
        for (ssize_t n; (n = ::read(master, buffer, sizeof buffer)) > 0;) {
            if (buffer[0] == TIOCPKT_DATA)
                seen.data.append(buffer + 1, static_cast<size_t>(n - 1));
            else if (buffer[0] & (TIOCPKT_FLUSHREAD | TIOCPKT_FLUSHWRITE))
                seen.flushed = true;
        }
        return seen;
    }

    int master = -1;
    std::string slave;
};

std::string probe(const std::string& port) {
    return run_program("env SERLINK_PORTS=" + port + " SERLINK_SIMULATED= " VZ_OPEN_PROBE " 2>&1")
        .out;
}

// The probe holding the port until it is killed.
struct Holder {
    explicit Holder(const std::string& port) {
        int out[2], in[2];
        if (::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(in, O_CLOEXEC) != 0)
            return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
        posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
        std::string ports = "SERLINK_PORTS=" + port, simulated = "SERLINK_SIMULATED=";
        char* argv[] = {const_cast<char*>(VZ_OPEN_PROBE), const_cast<char*>("hold"), nullptr};
        char* envp[] = {ports.data(), simulated.data(), nullptr};
        if (::posix_spawn(&pid, VZ_OPEN_PROBE, &actions, nullptr, argv, envp) != 0)
            pid = -1;
        posix_spawn_file_actions_destroy(&actions);
        ::close(out[1]);
        ::close(in[0]);
        input = in[1];
        char line[64];
        pollfd p{out[0], POLLIN, 0};
        if (pid > 0 && ::poll(&p, 1, 10000) == 1)
            if (const ssize_t n = ::read(out[0], line, sizeof line); n > 0)
                first_line.assign(line, static_cast<size_t>(n));
        ::close(out[0]);
    }
    ~Holder() {
        if (input >= 0)
            ::close(input);
        if (pid > 0)
            kill(SIGKILL);
    }
    void kill(int signal) {
        ::kill(pid, signal);
        ::waitpid(pid, nullptr, 0);
        pid = -1;
    }
    pid_t pid = -1;
    int input = -1; // the probe's standard input: it holds the port while this stays open
    std::string first_line;
};

class ExclusiveOpen : public ::testing::Test {
protected:
    void SetUp() override {
        ::setenv("SERLINK_PORTS", pty.slave.c_str(), 1);
        ::setenv("SERLINK_SIMULATED", "", 1);
        int count = 0;
        ASSERT_EQ(PortInit(&count), 0);
        ASSERT_EQ(count, 1);
    }
    void TearDown() override {
        CloseCom(0);
        ::unsetenv("SERLINK_PORTS");
        ::unsetenv("SERLINK_SIMULATED");
    }
    WatchedPty pty;
};

TEST_F(ExclusiveOpen, ASecondProgramIsRefusedAndTheFirstKeepsItsLine) {
    ASSERT_EQ(OpenCom(0), 0);
    pty.take(); // the holder's own flush at its open
    // An answer waits for the holder when the other program tries the port.
    ASSERT_EQ(::write(pty.master, "answer", 6), 6);

    EXPECT_EQ(probe(pty.slave), "serlink: " + pty.slave +
                                    ": port in use (another program has it open)\nOpenCom " +
                                    std::to_string(SERLINK_E_IN_USE) + "\n");

    EXPECT_FALSE(pty.take().flushed) << "the refused program flushed the holder's line";
    char in[8] = {};
    EXPECT_EQ(ReadComWait(0, in, 6, 2000), 6);
    EXPECT_EQ(std::string(in, 6), "answer");
    ASSERT_EQ(WriteCom(0, "next", 4), 4);
    EXPECT_EQ(pty.take().data, "next");

    // Closed, the port is another program's to take.
    EXPECT_EQ(CloseCom(0), 1);
    EXPECT_EQ(probe(pty.slave), "OpenCom 0\n");
}

TEST_F(ExclusiveOpen, APortHeldByAProgramThatIsKilledIsFreeAgain) {
    Holder holder(pty.slave);
    ASSERT_EQ(holder.first_line, "OpenCom 0\n");
    EXPECT_EQ(OpenCom(0), SERLINK_E_IN_USE);
    // The refusal leaves the port closed in this program, and the library tells why it is.
    int baud = 0, opened = 0;
    EXPECT_EQ(SetComBaudRate(0, 115200), SERLINK_E_NOT_OPEN);
    EXPECT_EQ(GetComBaudRate(0, &baud), 0);
    ASSERT_EQ(GetComOpenResult(0, &opened), 0);
    EXPECT_EQ(opened, SERLINK_E_IN_USE);

    holder.kill(SIGKILL);
    EXPECT_EQ(OpenCom(0), 0);
    ASSERT_EQ(GetComOpenResult(0, &opened), 0);
    EXPECT_EQ(opened, 0);
}

} // namespace
