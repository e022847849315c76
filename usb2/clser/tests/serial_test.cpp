// The serial functions on a simulated board and camera.
#include "fixture.h"

#include <sys/stat.h>

using namespace clser::testing;
using usb2board::RegisterWrite;

namespace {

// Runs the exported serial functions against a simulated board and checks their results, the
// register writes, the log text and the time spent on a virtual clock. Most tests take a port from
// open_ready, which marks the UART as loaded, and leave closing it to the fixture's TearDown;
// tests of failing opens use the board as it comes. Tables of cases cover the limits, with state
// cleared between rows where one row could affect the next. This fixture asks for a system with no
// boards.
class NoBoard : public SerialTest {
protected:
    NoBoard() : SerialTest(0) {}
};

// Each entry is register, width in bytes and value, in the order clSerialInit writes them:
// divisor, line registers, reset pulse, enable.
const std::vector<RegisterWrite> kUartSetup{{8, 2, 5000}, {12, 1, 0}, {13, 1, 0}, {14, 1, 0},
                                            {11, 1, 1},   {11, 1, 0}, {10, 1, 1}};

size_t requests_of(const usb2board::SimulatedBoard& b, uint8_t request) {
    size_t n = 0;
    for (const auto& r : b.control_log())
        n += r.request == request;
    return n;
}

} // namespace

TEST_F(SerialTest, InitRefusesOtherPortsAndSetsTheUartUpOnALoadedFpga) {
    // A non-null start value shows that a refused call sets the handle to null itself. TearDown
    // would otherwise try to close this made-up pointer.
    port_ = reinterpret_cast<void*>(1);
    EXPECT_EQ(clSerialInit(1, &port_), -1);
    EXPECT_EQ(port_, nullptr);

    control().set_uart_loaded(true);
    ASSERT_EQ(clSerialInit(0, &port_), 0);
    ASSERT_NE(port_, nullptr);
    // After the driver's own write of register 28 when the discovery closed its handle.
    const auto log = control().register_log();
    ASSERT_GE(log.size(), kUartSetup.size());
    // Only the last seven writes are compared, since the log already holds entries from before the
    // setup.
    EXPECT_EQ(std::vector<RegisterWrite>(log.end() - kUartSetup.size(), log.end()), kUartSetup);
    EXPECT_EQ(control().fpga_configurations(), 0u);
    EXPECT_EQ(requests_of(system_->board(0), 0x50), 0u) << "no FPGA load";
    EXPECT_FALSE(std::filesystem::exists(dir_.path / "system")) << "no settings were needed";
    EXPECT_EQ(log_text(), "clSerialInit Port = 0\r\nsuccess\r\n");
}

// The board starts without the UART here, so the open has to go through hap_path and the bit file.
// The bytes that reach the FPGA must equal the configuration wrapped in that file, not the file as
// a whole.
TEST_F(SerialTest, InitLoadsTheUartConfigurationFromTheMachineStoreWithoutTail) {
    const auto data = usb2board::synthetic_configuration(5000);
    install_bit_file(usb2board::synthetic_bit_file(data));
    ASSERT_EQ(clSerialInit(0, &port_), 0);
    EXPECT_EQ(control().fpga_data(), data);
    EXPECT_TRUE(control().uart_loaded());
    EXPECT_EQ(control().uart_divisor(), 5000);
    EXPECT_TRUE(control().uart_enabled());
}

TEST_F(SerialTest, InitFailuresAreLoggedAndLeaveNoPort) {
    struct Case {
        const char* name;
        bool bit_file;
        bool has_uart;
        int16_t begin_status;
        std::string line;
    };
    // The rows follow the steps of clSerialInit: no folder, a load that returns an error, and a
    // load that succeeds without bringing the UART.
    const Case cases[] = {
        {"no hap_path", false, true, 0, "getRegistryPath returned -1\r\n"},
        {"load refused", true, true, 5, "Usb2ConfigureFpga returned 5\r\n"},
        {"no UART after the load", true, false, 0, "FPGA holds no UART\r\n"},
    };
    for (const Case& c : cases) {
        // The settings of the previous row would let the open find a bit file, and the log is
        // opened for appending, so both are removed to compare the whole text.
        std::filesystem::remove_all(dir_.path / "system");
        std::filesystem::remove(log_path());
        if (c.bit_file)
            install_bit_file(usb2board::synthetic_bit_file(usb2board::synthetic_configuration(64)));
        control().set_configuration_has_uart(c.has_uart);
        if (c.begin_status)
            control().inject_fpga_status(c.begin_status, 0);
        // A local handle, so TearDown has nothing to close after these failures.
        void* port = reinterpret_cast<void*>(1);
        EXPECT_EQ(clSerialInit(0, &port), -1) << c.name;
        EXPECT_EQ(port, nullptr) << c.name;
        EXPECT_EQ(log_text(), "clSerialInit Port = 0\r\n" + c.line) << c.name;
        EXPECT_FALSE(control().uart_enabled()) << c.name;
    }
}

// Index 0 is accepted, so the -1 comes from opening the board, as the second log line shows.
TEST_F(NoBoard, InitWithoutABoardFails) {
    EXPECT_EQ(clSerialInit(0, &port_), -1);
    EXPECT_EQ(port_, nullptr);
    EXPECT_EQ(log_text(), "clSerialInit Port = 0\r\nUsb2OpenBoard returned -1\r\n");
}

TEST_F(SerialTest, BytesGoThroughTheUartToAnEchoCameraAndBack) {
    open_ready();
    control().attach_camera(std::make_shared<usb2board::EchoCamera>(), 3);
    std::string out;
    for (int i = 0; i < 32; ++i)
        out.push_back(static_cast<char>('A' + i));
    uint32_t count = 32;
    EXPECT_EQ(clSerialWrite(port_, out.data(), &count, 100), 0);
    EXPECT_EQ(count, 32u);
    char in[40] = {};
    // More room than the 32 bytes sent: the read has to end by finding the receiver empty and
    // report 32, not 40.
    count = 40;
    EXPECT_EQ(clSerialRead(port_, in, &count, 100), 0);
    EXPECT_EQ(std::string(in, count), out);
    EXPECT_GE(clock_.now(), 3u) << "the first byte was waited for";
}

TEST_F(SerialTest, ScriptedCameraAnswersACommand) {
    open_ready();
    auto camera = std::make_shared<usb2board::ScriptedCamera>();
    camera->expect("ID?\r", "VZ-7\r");
    control().attach_camera(camera, 10);
    char command[] = "ID?\r";
    // The four characters of the command, without the terminating zero.
    uint32_t count = 4;
    clSerialWrite(port_, command, &count, 0);
    char reply[16] = {};
    count = 16;
    EXPECT_EQ(clSerialRead(port_, reply, &count, 500), 0);
    // Five bytes come back for a buffer of 16, so count is the reply's length; the buffer is not
    // relied on to be terminated.
    EXPECT_EQ(std::string(reply, count), "VZ-7\r");
}

// No camera is attached, so the receiver stays empty and each read runs into its limit. The wait
// ends when more than the timeout has passed: 20 gives 21 ms, and the upper bound leaves one more.
TEST_F(SerialTest, ReadTimeOuts) {
    open_ready();
    struct Case {
        uint32_t timeout;
        uint64_t min_elapsed, max_elapsed;
    };
    // Below 20 ms only the ten polls of the first byte; from 20 ms the wait first.
    const Case cases[] = {{10, 0, 0}, {19, 0, 0}, {20, 21, 22}, {250, 251, 252}};
    for (const Case& c : cases) {
        // The counter runs on across rows, so the ten polls are measured as a difference.
        const uint32_t reads = control().status_reads();
        const uint64_t start = clock_.now();
        char buffer[8];
        uint32_t count = 8;
        EXPECT_EQ(clSerialRead(port_, buffer, &count, c.timeout), 0);
        EXPECT_EQ(count, 0u) << c.timeout;
        const uint64_t elapsed = clock_.now() - start;
        EXPECT_GE(elapsed, c.min_elapsed) << c.timeout;
        EXPECT_LE(elapsed, c.max_elapsed) << c.timeout;
        if (c.timeout < 20) {
            EXPECT_EQ(control().status_reads() - reads, 10u) << c.timeout;
        }
    }
}

TEST_F(SerialTest, BaudRatesByCode) {
    open_ready();
    struct Case {
        uint32_t code;
        int32_t result;
        uint16_t divisor; // 0: nothing written
    };
    // Covers the named codes, a plain divisor (1000) and both ends of the 16-bit range: 65535 is
    // still written, 0 and 65536 are refused.
    const Case cases[] = {{1, 0, 5000},    {2, 0, 2500},    {4, 0, 1250},      {8, 0, 833},
                          {16, 0, 417},    {32, -10008, 0}, {64, -10008, 0},   {128, -10008, 0},
                          {1000, 0, 1000}, {0, -10008, 0},  {65535, 0, 65535}, {65536, -10008, 0}};
    for (const Case& c : cases) {
        // With the log emptied, the comparison sees this call's writes alone. Accepted codes must
        // write the divisor and then the reset pulse; refused ones must write nothing.
        control().clear_register_log();
        EXPECT_EQ(clSetBaudRate(port_, c.code), c.result) << c.code;
        const std::vector<RegisterWrite> expected =
            c.divisor ? std::vector<RegisterWrite>{{8, 2, c.divisor}, {11, 1, 1}, {11, 1, 0}}
                      : std::vector<RegisterWrite>{};
        EXPECT_EQ(control().register_log(), expected) << c.code;
    }
    uint32_t mask = 0;
    EXPECT_EQ(clGetSupportedBaudRates(port_, &mask), 0);
    EXPECT_EQ(mask, 0x1Fu);
    EXPECT_EQ(clSetParity(port_, 1), 0);
    // Start values other than the expected ones show that both entries are written.
    uint32_t status[2] = {9, 9};
    EXPECT_EQ(GetPortStatus(port_, status), 0);
    EXPECT_EQ(status[0], 1u);
    EXPECT_EQ(status[1], 0u);
}

TEST_F(SerialTest, LogLinesByteForByte) {
    open_ready();
    control().attach_camera(std::make_shared<usb2board::EchoCamera>(), 0);
    // A write of no bytes still logs its length line but no data line, and sends nothing.
    uint32_t count = 0;
    char nothing[1] = {};
    EXPECT_EQ(clSerialWrite(port_, nothing, &count, 0), 0);
    EXPECT_TRUE(control().uart_sent().empty());
    // 0x7F is not printable, yet the read's log line must carry it raw between the brackets. The
    // count of 2 leaves out the terminating zero.
    char data[] = "A\x7F";
    count = 2;
    clSerialWrite(port_, data, &count, 0);
    char in[4];
    count = 4;
    clSerialRead(port_, in, &count, 5);
    EXPECT_EQ(log_text(), "clSerialInit Port = 0\r\nsuccess\r\n"
                          "clSerialWrite Len = 0\r\n"
                          "clSerialWrite Len = 2\r\n"
                          "clSerialWrite Data = 41\r\n"
                          "clSerialWrite Data = 7F\r\n"
                          "clSerialRead Len = 4, Timeout = 5\r\n"
                          "clSerialRead Data = 41 (A)\r\n"
                          "clSerialRead Data = 7F (\x7F)\r\n");
    clSerialClose(port_);
    port_ = nullptr;
    // A second port appends to the same log.
    ASSERT_EQ(clSerialInit(0, &port_), 0);
    // The second port's lines must follow the last line of the first; opening must not truncate
    // the file.
    EXPECT_TRUE(log_text().ends_with("(\x7F)\r\nclSerialInit Port = 0\r\nsuccess\r\n"));
    struct stat st {};
    ASSERT_EQ(::stat(log_path().c_str(), &st), 0);
    // The log holds the serial traffic, so only its owner may read or write it.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

// Both rows put something at the log's path that must not be opened as the log: a link to another
// file, and a folder. The port must open and pass bytes all the same.
TEST_F(SerialTest, LogThatCannotBeOpenedLeavesTheLibraryWorking) {
    struct Case {
        const char* name;
        void (*prepare)(const std::filesystem::path& log, const std::filesystem::path& other);
    };
    const Case cases[] = {
        {"symbolic link",
         [](const std::filesystem::path& log, const std::filesystem::path& other) {
             std::ofstream(other) << "keep";
             std::filesystem::create_symlink(other, log);
         }},
        {"folder", [](const std::filesystem::path& log,
                      const std::filesystem::path&) { std::filesystem::create_directories(log); }},
    };
    for (const Case& c : cases) {
        // The previous row's obstacle is removed first, and the parent folder is made again
        // because a link cannot be created without it.
        std::filesystem::remove_all(dir_.path / "state");
        std::filesystem::create_directories(dir_.path / "state" / "vz");
        c.prepare(log_path(), dir_.path / "other.txt");
        control().set_uart_loaded(true);
        void* port = nullptr;
        ASSERT_EQ(clSerialInit(0, &port), 0) << c.name;
        control().attach_camera(std::make_shared<usb2board::EchoCamera>(), 0);
        char b[] = "z";
        // count serves both calls: the write leaves it at 1, which is then the room offered to the
        // read.
        uint32_t count = 1;
        clSerialWrite(port, b, &count, 0);
        EXPECT_EQ(clSerialRead(port, b, &count, 0), 0);
        EXPECT_EQ(count, 1u) << c.name;
        clSerialClose(port);
    }
    std::ifstream other(dir_.path / "other.txt");
    std::string text;
    other >> text;
    EXPECT_EQ(text, "keep") << "the link's target was not written";
}

// The setting has to be in place before the port opens, because the log asks for its path while it
// is constructed. The default file must not appear beside the chosen one.
TEST_F(SerialTest, LogPathComesFromTheUserSetting) {
    std::filesystem::create_directories(dir_.path / "config" / "vz");
    const auto chosen = dir_.path / "mine.log";
    std::ofstream(dir_.path / "config" / "vz" / "clsernorrelb3qy.ini")
        << "[Log]\nPath=" << chosen.string() << "\n";
    open_ready();
    EXPECT_TRUE(std::filesystem::exists(chosen));
    EXPECT_FALSE(std::filesystem::exists(log_path()));
}

TEST_F(SerialTest, StuckTransmitterAndRemovedBoardEndTheWrite) {
    open_ready();
    control().set_transmitter_stuck(true);
    char data[] = "abc";
    uint32_t count = 3;
    const uint64_t start = clock_.now();
    EXPECT_EQ(clSerialWrite(port_, data, &count, 0), 0);
    EXPECT_EQ(count, 3u);
    // The first byte uses up its 1000 ms and ends the write. Had the other two been tried as well,
    // about 3000 ms would have passed.
    EXPECT_GE(clock_.now() - start, 1000u);
    EXPECT_LT(clock_.now() - start, 1100u) << "one byte's limit, then the write ends";
    EXPECT_TRUE(control().uart_sent().empty());

    control().set_transmitter_stuck(false);
    system_->unplug(0);
    const uint64_t removed = clock_.now();
    // The status read now reports the board as gone, so wait_transmitter returns before its first
    // sleep and the clock stands still.
    EXPECT_EQ(clSerialWrite(port_, data, &count, 0), 0);
    EXPECT_EQ(clock_.now(), removed) << "a removed board ends the write at once";
    char in[4];
    count = 4;
    // Reading differs from writing here: failed status reads count as an empty receiver, so the
    // call waits out its timeout and returns 0 with no bytes.
    EXPECT_EQ(clSerialRead(port_, in, &count, 30), 0);
    EXPECT_EQ(count, 0u);
}
