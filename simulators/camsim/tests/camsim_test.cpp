// camsim serving simulated devices on pseudo-terminals, reached by camtest through the real
// termios path: state that outlives a client, two devices at once, clients that vanish, and an
// end on a signal that leaves nothing behind.
#include "platform/other_user.h"
#include "platform/run_program.h"
#include "platform/serlink.h"
#include "platform/small_file_system.h"
#include "platform/temp_dir.h"
#include "simulators/camsim_process.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <future>
#include <poll.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

using platform::testing::run_program;

// camsim itself, with `arguments` (options, then device names).
struct Camsim : simulators::testing::CamsimProcess {
    explicit Camsim(const std::vector<std::string>& arguments)
        : CamsimProcess(VZ_CAMSIM, arguments) {}
};

// camtest on the real serial ports `ports` and no simulated ones.
platform::testing::ProgramRun camtest(const std::string& ports, const std::string& args) {
    return run_program("env SERLINK_PORTS=" + ports + " SERLINK_SIMULATED= " VZ_CAMTEST " " + args +
                       " 2>&1");
}

bool has_line(const std::string& out, const std::string& line) {
    return ("\n" + out).find("\n" + line + "\n") != std::string::npos;
}

TEST(Camsim, PrintsEachDevicesTerminalAndTheClientsPortList) {
    Camsim sim({"tesk_k5_g9", "trundle"});
    const std::string model = sim.path("tesk_k5_g9");
    const std::string conveyer = sim.path("trundle");
    ASSERT_EQ(model.rfind("/dev/pts/", 0), 0u) << model;
    ASSERT_EQ(conveyer.rfind("/dev/pts/", 0), 0u) << conveyer;
    EXPECT_NE(model, conveyer);
    EXPECT_EQ(sim.ports(), model + ":" + conveyer);
    const auto run = camtest(sim.ports(), "1 CameraName");
    EXPECT_EQ(run.exitCode, 0) << run.out;
    EXPECT_TRUE(has_line(run.out, "Port 0: Manufacturer: Serial port, " + model +
                                      ", mBytes 11, "
                                      "nBytes " +
                                      std::to_string(model.size()) + ", ver. 1, type 1"))
        << run.out;
    EXPECT_TRUE(has_line(run.out, "Value: Conveyer Control")) << run.out;
}

// What one client process writes, the next reads: the device keeps its registers between runs,
// as a powered camera does.
TEST(Camsim, AWriteInOneClientIsReadBackByTheNext) {
    Camsim sim({"tesk_k5_g9", "trundle"});
    const struct {
        int port;
        const char* property;
        const char* value;
        const char* read_back;
    } cases[] = {
        {0, "ExposureTime", "5.5", "Value: 5.5000"},
        {0, "Window.W", "480", "Value: 480"},
        {1, "DirectionDelay", "100", "Value: 100.0064"},
    };
    for (const auto& c : cases) {
        const std::string prefix = std::to_string(c.port) + " " + c.property;
        const auto before = camtest(sim.ports(), prefix);
        ASSERT_EQ(before.exitCode, 0) << before.out;
        EXPECT_FALSE(has_line(before.out, c.read_back)) << prefix << " already\n" << before.out;
        const auto write = camtest(sim.ports(), prefix + " " + c.value);
        EXPECT_EQ(write.exitCode, 0) << write.out;
        EXPECT_TRUE(has_line(write.out, c.read_back)) << write.out;
        const auto after = camtest(sim.ports(), prefix);
        EXPECT_EQ(after.exitCode, 0) << after.out;
        EXPECT_TRUE(has_line(after.out, c.read_back)) << prefix << "\n" << after.out;
    }
}

// A factory reset leaves the controller as it was delivered, name and versions included: the
// next client still finds its plug-in by the name, reads its identity and the delivered setting.
TEST(Camsim, AFactoryResetKeepsTheControllersNameForTheNextClient) {
    Camsim sim({"trundle"});
    const std::string port = sim.path("trundle");
    ASSERT_FALSE(port.empty());
    ASSERT_EQ(camtest(port, "0 DirectionDelay 100").exitCode, 0);
    const auto reset = camtest(port, "0 FactoryReset 1");
    ASSERT_EQ(reset.exitCode, 0) << reset.out;
    ASSERT_TRUE(has_line(reset.out, "Warning: All properties were reset - reread needed."))
        << reset.out;
    const struct {
        const char* property;
        const char* line;
    } reads[] = {
        {"CameraName", "Value: Conveyer Control"},
        {"Info.uC", "Value: Rev: 1.0 build: 0"},
        {"DirectionDelay", "Value: 64.0064"},
    };
    for (const auto& r : reads) {
        const auto run = camtest(port, std::string("0 ") + r.property);
        EXPECT_EQ(run.exitCode, 0) << r.property << "\n" << run.out;
        EXPECT_TRUE(has_line(run.out, r.line)) << r.property << "\n" << run.out;
    }
}

// The device hears a client at the rate the client set on its end of the terminal: a greeting
// at the camera's power-up rate is answered, one at another rate is lost on the line.
TEST(Camsim, TheDeviceHearsTheRateTheClientSet) {
    Camsim sim({"tesk_k5_g9"});
    ASSERT_FALSE(sim.ports().empty());
    ::setenv("SERLINK_PORTS", sim.ports().c_str(), 1);
    ::setenv("SERLINK_SIMULATED", "", 1);
    int ports = 0;
    ASSERT_EQ(PortInit(&ports), 0);
    ASSERT_EQ(ports, 1);
    ASSERT_EQ(OpenCom(0), 0);
    const struct {
        int baud;
        bool answered;
    } cases[] = {{115200, false}, {1500000, false}, {9600, true}};
    for (const auto& c : cases) {
        ASSERT_EQ(SetComBaudRate(0, c.baud), 0) << c.baud;
        const unsigned char greeting = 0x01;
        ASSERT_EQ(WriteCom(0, &greeting, 1), 1);
        unsigned char answer[8] = {};
        EXPECT_EQ(ReadComWait(0, answer, sizeof answer, 300) > 0, c.answered) << c.baud;
    }
    CloseCom(0);
}

// Two clients on two terminals at the same time, each with its own device.
TEST(Camsim, ServesTwoDevicesOnTwoTerminalsAtOnce) {
    Camsim sim({"tesk_k5_g9", "trundle"});
    for (int round = 0; round < 3; ++round) {
        auto model = std::async(std::launch::async,
                                [&] { return camtest(sim.path("tesk_k5_g9"), "0 CameraName"); });
        auto conveyer = std::async(std::launch::async,
                                   [&] { return camtest(sim.path("trundle"), "0 CameraName"); });
        const auto m = model.get();
        const auto c = conveyer.get();
        EXPECT_EQ(m.exitCode, 0) << m.out;
        EXPECT_TRUE(has_line(m.out, "Value: Tesk-K5-g9")) << m.out;
        EXPECT_EQ(c.exitCode, 0) << c.out;
        EXPECT_TRUE(has_line(c.out, "Value: Conveyer Control")) << c.out;
    }
}

// A client that goes in the middle of a transfer (half a request written; a camtest killed
// while it greets and switches the rate) leaves the device answering the next one.
TEST(Camsim, AClientThatVanishesMidTransferLeavesTheDeviceAnswering) {
    Camsim sim({"tesk_k5_g9"});
    const std::string path = sim.path("tesk_k5_g9");
    ASSERT_FALSE(path.empty());
    {
        const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY);
        ASSERT_GE(fd, 0);
        // A greeting and the start of a write request in one burst; once the greeting is
        // answered the camera has the whole burst, and the client goes.
        const unsigned char half_a_write[] = {0x01, 0x64, 0x00};
        ASSERT_EQ(::write(fd, half_a_write, sizeof half_a_write), 3);
        pollfd p{fd, POLLIN, 0};
        ASSERT_EQ(::poll(&p, 1, 10000), 1);
        unsigned char answer = 0;
        EXPECT_EQ(::read(fd, &answer, 1), 1);
        ::close(fd);
    }
    auto run = camtest(path, "0 CameraName");
    EXPECT_EQ(run.exitCode, 0) << run.out;
    EXPECT_TRUE(has_line(run.out, "Value: Tesk-K5-g9")) << run.out;

    // Line-buffered, so that each line shows as camtest reaches it (env and stdbuf exec it: the
    // process number printed is camtest's). stdbuf preloads its library ahead of the address
    // sanitizer's runtime, which that runtime refuses unless told the order is intended.
    for (const char* step : {"Opening camera", "------"}) {
        FILE* pipe =
            ::popen(("env SERLINK_PORTS=" + path +
                     " SERLINK_SIMULATED= "
                     "ASAN_OPTIONS=\"${ASAN_OPTIONS:+$ASAN_OPTIONS:}verify_asan_link_order=0\""
                     " stdbuf -oL " VZ_CAMTEST " 0 2>&1 & echo $!; wait")
                        .c_str(),
                    "r");
        ASSERT_NE(pipe, nullptr);
        char line[512];
        ASSERT_NE(std::fgets(line, sizeof line, pipe), nullptr);
        const pid_t client = static_cast<pid_t>(std::stol(line));
        // The client is killed at its step: output that ends before the step fails the test.
        std::string seen;
        bool reached = false;
        while (!reached && std::fgets(line, sizeof line, pipe)) {
            seen += line;
            reached = std::string(line).find(step) == 0;
        }
        ::kill(client, SIGKILL);
        ::pclose(pipe);
        EXPECT_TRUE(reached) << "camtest never came to \"" << step << "\"; its output:\n" << seen;
        run = camtest(path, "0 ExposureTime");
        EXPECT_EQ(run.exitCode, 0) << "after a client killed at " << step << "\n" << run.out;
        EXPECT_TRUE(has_line(run.out, "Value: 10.0000")) << run.out;
    }
}

// SIGTERM and SIGINT end camsim normally, and its terminals go with it.
TEST(Camsim, ASignalEndsItWithNothingLeftBehind) {
    for (const int signal : {SIGTERM, SIGINT}) {
        Camsim sim({"trundle", "tesk_k5_g9"});
        const std::string a = sim.path("trundle");
        const std::string b = sim.path("tesk_k5_g9");
        ASSERT_TRUE(std::filesystem::exists(a)) << a;
        ASSERT_TRUE(std::filesystem::exists(b)) << b;
        const int status = sim.end(signal);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << signal << ": " << status;
        EXPECT_FALSE(std::filesystem::exists(a)) << a;
        EXPECT_FALSE(std::filesystem::exists(b)) << b;
    }
}

// With a flash file, what a camera stored (StoreDefaults) outlives camsim, as a real camera's
// settings outlive switching it off; what it did not store does not.
TEST(Camsim, StoredSettingsOutliveARestartWithTheFlashFile) {
    platform::testing::TempDir dir;
    const std::string flash = dir / "flash.txt";
    const struct {
        bool store;
        const char* after_restart;
    } cases[] = {{true, "Value: 5.5000"}, {false, "Value: 10.0000"}};
    for (const auto& c : cases) {
        std::filesystem::remove(flash);
        {
            Camsim sim({"--flash", flash, "tesk_k5_g9", "trundle"});
            ASSERT_FALSE(sim.ports().empty());
            auto run = camtest(sim.path("tesk_k5_g9"), "0 ExposureTime 5.5");
            ASSERT_EQ(run.exitCode, 0) << run.out;
            if (c.store) {
                run = camtest(sim.path("tesk_k5_g9"), "0 StoreDefaults 1");
                ASSERT_EQ(run.exitCode, 0) << run.out;
            }
            EXPECT_EQ(std::filesystem::exists(flash), c.store);
        }
        Camsim again({"--flash", flash, "tesk_k5_g9", "trundle"});
        const auto run = camtest(again.path("tesk_k5_g9"), "0 ExposureTime");
        EXPECT_EQ(run.exitCode, 0) << run.out;
        EXPECT_TRUE(has_line(run.out, c.after_restart)) << c.store << "\n" << run.out;
    }
    // A file that is not a flash file is refused, and left as it was.
    {
        std::FILE* f = std::fopen(flash.c_str(), "w");
        std::fputs("something else\n", f);
        std::fclose(f);
    }
    const auto run = run_program(std::string(VZ_CAMSIM " --flash ") + flash + " tesk_k5_g9 2>&1");
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_TRUE(has_line(run.out, "camsim: " + flash + ": not a camsim flash file")) << run.out;
}

std::string file_text(const std::string& path) {
    std::string text;
    if (std::FILE* f = std::fopen(path.c_str(), "rb")) {
        char buffer[4096];
        for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, f)) > 0;)
            text.append(buffer, n);
        std::fclose(f);
    }
    return text;
}

// A flash file camsim could not read, or could not save, would lose the cameras' stored settings
// at the first StoreDefaults: it is refused before any device is served.
TEST(Camsim, RefusesAFlashFileItCannotReadOrSave) {
    platform::testing::TempDir dir;
    std::filesystem::create_directory(dir / "folder");
    struct Case {
        std::string flash;
        std::string line;
    };
    std::vector<Case> cases = {
        {dir / "missing/flash.txt", "camsim: " + (dir / "missing/flash.txt") +
                                        ": cannot be saved in " + (dir / "missing") +
                                        ": No such file or directory"},
        {dir / "folder", "camsim: " + (dir / "folder") + ": not a regular file"},
    };
    for (const auto& c : cases) {
        const auto run =
            run_program(std::string(VZ_CAMSIM " --flash ") + c.flash + " tesk_k5_g9 2>&1");
        EXPECT_EQ(run.exitCode, 2) << c.flash;
        EXPECT_TRUE(has_line(run.out, c.line)) << c.flash << "\n" << run.out;
    }

    // As a user who may not read the file (root reads every file, so this needs another user).
    const platform::testing::OtherUser nobody(VZ_CAMSIM);
    if (!nobody.problem().empty())
        GTEST_SKIP() << nobody.problem();
    std::filesystem::permissions(dir.path, std::filesystem::perms::all);
    const std::string flash = dir / "flash.txt";
    {
        std::FILE* f = std::fopen(flash.c_str(), "w");
        std::fputs("camsim flash 1\n", f);
        std::fclose(f);
    }
    std::filesystem::permissions(flash, std::filesystem::perms::none);
    const auto run = run_program(nobody.command("--flash " + flash + " tesk_k5_g9 2>&1"));
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_TRUE(has_line(run.out, "camsim: " + flash + ": cannot be read: Permission denied"))
        << run.out;
    EXPECT_EQ(file_text(flash), "camsim flash 1\n");
}

// A save that fails later (here a full disk: a file system with room for one flash file, not for
// the new one beside it) is reported; the devices go on answering and the old file stays whole.
TEST(Camsim, KeepsServingAndTheOldFlashWhenASaveFails) {
    platform::testing::TempDir dir;
    const platform::testing::SmallFileSystem small(dir.path, "200k");
    if (!small.mounted())
        GTEST_SKIP() << small.why_not();
    const std::string flash = dir / "flash.txt";
    Camsim sim({"--flash", flash, "tesk_k5_g9"});
    ASSERT_FALSE(sim.ports().empty());
    const std::string port = sim.path("tesk_k5_g9");

    ASSERT_EQ(camtest(port, "0 ExposureTime 5.5").exitCode, 0);
    ASSERT_EQ(camtest(port, "0 StoreDefaults 1").exitCode, 0);
    const std::string stored = file_text(flash);
    ASSERT_FALSE(stored.empty());

    ASSERT_EQ(camtest(port, "0 ExposureTime 7").exitCode, 0);
    ASSERT_EQ(camtest(port, "0 StoreDefaults 1").exitCode, 0);
    const auto run = camtest(port, "0 ExposureTime");
    EXPECT_EQ(run.exitCode, 0) << run.out;
    EXPECT_TRUE(has_line(run.out, "Value: 7.0000")) << run.out;
    EXPECT_EQ(file_text(flash), stored);
}

// The list offers what a client can open; the test fixtures, whose plug-ins only the test run
// has, are not among them.
TEST(Camsim, ListsTheDevicesAClientCanOpen) {
    const auto run = run_program(VZ_CAMSIM " --list");
    EXPECT_EQ(run.exitCode, 0);
    for (const char* name : {"trundle", "tesk_k5_g9", "cam3d_euresys", "nibblecam", "textcam"})
        EXPECT_TRUE(has_line(run.out, name)) << name << "\n" << run.out;
    for (const char* name : {"vzfixture", "vzfixture_m"})
        EXPECT_FALSE(has_line(run.out, name)) << name << "\n" << run.out;
}

TEST(Camsim, RefusesAnUnknownDeviceAndExplainsItself) {
    const struct {
        const char* args;
        int exit_code;
        const char* line;
    } cases[] = {
        {"nosuchcamera", 2, "camsim: no simulated device is called \"nosuchcamera\""},
        // The test fixtures' cameras are no device of the program: only test programs have them.
        {"vzfixture", 2, "camsim: no simulated device is called \"vzfixture\""},
        {"", 2, "camsim: name at least one device to serve (camsim --list names them all)"},
        {"--help", 0, "Usage: camsim [--flash FILE] NAME..."},
        {"--flahs x tesk_k5_g9", 2, "camsim: unknown option \"--flahs\""},
        {"tesk_k5_g9 --flash", 2, "camsim: option \"--flash\" needs a value"},
    };
    for (const auto& c : cases) {
        const auto run = run_program(std::string(VZ_CAMSIM " ") + c.args + " 2>&1");
        EXPECT_EQ(run.exitCode, c.exit_code) << c.args;
        EXPECT_TRUE(has_line(run.out, c.line)) << c.args << "\n" << run.out;
    }
}

} // namespace
