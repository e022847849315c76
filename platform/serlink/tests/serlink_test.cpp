// The serial link on simulated ports and pseudo-terminals: listing, refusals, rates, transfers, a
// line that hangs up, and the texts of the library's codes.
#include "platform/clock.h"
#include "platform/serlink.h"
#include "platform/serlink_simulator.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <deque>
#include <fcntl.h>
#include <functional>
#include <poll.h>
#include <string>
#include <termios.h>
#include <unistd.h>
#include <vector>

namespace {

using platform::serlink::SimulatedDevice;

// A device that sends back what it receives, at the rate it last received at.
class Loopback : public SimulatedDevice {
public:
    void receive(const uint8_t* bytes, size_t count, int baud) override {
        pending.insert(pending.end(), bytes, bytes + count);
        last_baud = baud;
    }
    size_t transmit(uint8_t* out, size_t max) override {
        size_t n = 0;
        while (n < max && !pending.empty()) {
            out[n++] = pending.front();
            pending.pop_front();
        }
        return n;
    }
    int supported_baud_mask() const override { return mask; }
    std::deque<uint8_t> pending;
    int last_baud = 0;
    int mask = SERLINK_BAUD_9600 | SERLINK_BAUD_115200;
};

// The master side of a pseudo-terminal; the slave's path is what serlink opens.
struct Pty {
    Pty() {
        master = posix_openpt(O_RDWR | O_NOCTTY);
        EXPECT_GE(master, 0);
        grantpt(master);
        unlockpt(master);
        slave = ptsname(master);
    }
    ~Pty() { hang_up(); }
    // Closes the master side: the terminal hangs up, as when its server ends.
    void hang_up() {
        if (master >= 0)
            close(master);
        master = -1;
    }
    std::vector<uint8_t> read_some(size_t want) {
        std::vector<uint8_t> out;
        while (out.size() < want) {
            pollfd p{master, POLLIN, 0};
            if (poll(&p, 1, 2000) <= 0)
                break;
            uint8_t buf[64];
            const ssize_t n = ::read(master, buf, sizeof buf);
            if (n <= 0)
                break;
            out.insert(out.end(), buf, buf + n);
        }
        return out;
    }
    int master = -1;
    std::string slave;
};

class SerlinkTest : public ::testing::Test {
protected:
    void SetUp() override {
        platform::serlink::register_simulator("loop", [this] {
            auto d = std::make_unique<Loopback>();
            loop = d.get();
            return d;
        });
        setenv("SERLINK_PORTS", pty.slave.c_str(), 1);
        setenv("SERLINK_SIMULATED", "loop,nosuchcamera", 1);
        ASSERT_EQ(PortInit(&count), 0);
    }
    void TearDown() override {
        CloseCom(0);
        CloseCom(1);
        unsetenv("SERLINK_PORTS");
        unsetenv("SERLINK_SIMULATED");
    }
    Pty pty;
    Loopback* loop = nullptr;
    int count = 0;
};

TEST_F(SerlinkTest, ListsConfiguredPortsThenKnownSimulators) {
    EXPECT_EQ(count, 2); // the unknown simulator name is left out
    char man[64], name[64];
    int ml = sizeof man, nl = sizeof name, version = 0, type = 0;
    ASSERT_EQ(PortInfo(0, man, &ml, name, &nl, &version, &type), 0);
    EXPECT_STREQ(name, pty.slave.c_str());
    EXPECT_EQ(nl, static_cast<int>(pty.slave.size()));
    EXPECT_EQ(type, SERLINK_TYPE_SERIAL);
    ml = sizeof man;
    nl = 10; // the text is cut to fit the buffer; the length is that of the text written
    ASSERT_EQ(PortInfo(1, man, &ml, name, &nl, &version, &type), 0);
    EXPECT_STREQ(man, "Simulated");
    EXPECT_STREQ(name, "Simulated");
    EXPECT_EQ(nl, 9);
    nl = 0; // no room: the whole text's length
    ASSERT_EQ(PortInfo(1, man, &ml, nullptr, &nl, &version, &type), 0);
    EXPECT_EQ(nl, static_cast<int>(std::string("Simulated camera (loop)").size()));
    EXPECT_EQ(type, SERLINK_TYPE_SIMULATED);
    EXPECT_EQ(platform::serlink::simulated_device(1), loop);
    EXPECT_EQ(platform::serlink::simulated_device(0), nullptr);
}

TEST_F(SerlinkTest, RefusesBadPortsAndStates) {
    int v = 0;
    EXPECT_EQ(OpenCom(2), SERLINK_E_NO_PORT);
    EXPECT_EQ(OpenCom(-1), SERLINK_E_NO_PORT);
    EXPECT_EQ(GetComBaudRate(7, &v), SERLINK_E_NO_PORT);
    EXPECT_EQ(ReadComWait(1, &v, 1, 50), SERLINK_E_NOT_OPEN);
    EXPECT_EQ(WriteCom(1, &v, 1), SERLINK_E_NOT_OPEN);
    EXPECT_EQ(CloseCom(1), 0); // not open: failure
    ASSERT_EQ(OpenCom(1), 0);
    EXPECT_EQ(OpenCom(1), SERLINK_E_BUSY);
    EXPECT_EQ(GetComBaudRate(1, nullptr), SERLINK_E_ARG);
    EXPECT_EQ(ReadComWait(1, nullptr, 1, 50), SERLINK_E_ARG);
    EXPECT_EQ(GetComOpenResult(1, nullptr), SERLINK_E_ARG);
    EXPECT_EQ(GetComOpenResult(2, &v), SERLINK_E_NO_PORT);
    // The last open's result, for a caller that reports it in words of its own.
    ASSERT_EQ(GetComOpenResult(1, &v), 0);
    EXPECT_EQ(v, SERLINK_E_BUSY);
    EXPECT_EQ(CloseCom(1), 1);
    ASSERT_EQ(OpenCom(1), 0);
    ASSERT_EQ(GetComOpenResult(1, &v), 0);
    EXPECT_EQ(v, 0);
    EXPECT_EQ(CloseCom(1), 1);
}

TEST_F(SerlinkTest, SimulatedPortAnswersAtOnceAndKeepsItsRate) {
    ASSERT_EQ(OpenCom(1), 0);
    int baud = 0, mask = 0;
    EXPECT_EQ(GetComBaudRate(1, &baud), 0);
    EXPECT_EQ(baud, 9600);
    EXPECT_EQ(GetComSupportedBaudRates(1, &mask), 0);
    EXPECT_EQ(mask, SERLINK_BAUD_9600 | SERLINK_BAUD_115200);
    EXPECT_EQ(SetComBaudRate(1, 921600), SERLINK_E_BAUD); // not in the device's mask
    EXPECT_EQ(SetComBaudRate(1, 4800), SERLINK_E_BAUD);
    EXPECT_EQ(SetComBaudRate(1, 115200), 0);
    const uint8_t out[] = {1, 2, 3};
    EXPECT_EQ(WriteCom(1, out, 3), 3);
    EXPECT_EQ(loop->last_baud, 115200);
    uint8_t in[8] = {};
    EXPECT_EQ(ReadComWait(1, in, 2, 400), 2);
    EXPECT_EQ(ReadComWait(1, in + 2, 8, 400), 1);
    EXPECT_EQ(in[2], 3);
    EXPECT_EQ(ReadComWait(1, in, 1, 2000), 0); // nothing ready: time-out result
    // A new open starts at 9600 again.
    EXPECT_EQ(CloseCom(1), 1);
    ASSERT_EQ(OpenCom(1), 0);
    EXPECT_EQ(GetComBaudRate(1, &baud), 0);
    EXPECT_EQ(baud, 9600);
}

TEST_F(SerlinkTest, PseudoTerminalCarriesBytesBothWaysAtEveryRate) {
    ASSERT_EQ(OpenCom(0), 0);
    int mask = 0;
    EXPECT_EQ(GetComSupportedBaudRates(0, &mask), 0);
    EXPECT_EQ(mask, SERLINK_BAUD_ALL);
    for (int rate : {9600, 115200, 921600, 1500000}) {
        SCOPED_TRACE(rate);
        ASSERT_EQ(SetComBaudRate(0, rate), 0);
        int baud = 0;
        EXPECT_EQ(GetComBaudRate(0, &baud), 0);
        EXPECT_EQ(baud, rate);
        // Raw mode: bytes that a terminal would interpret pass unchanged.
        const uint8_t out[] = {0x01, 0x03, 0x0D, 0x0A, 0x11, 0x13, 0xFF};
        ASSERT_EQ(WriteCom(0, out, sizeof out), static_cast<int>(sizeof out));
        EXPECT_EQ(pty.read_some(sizeof out), std::vector<uint8_t>(out, out + sizeof out));
        const uint8_t back[] = {0x06, 0x0D, 0x00, 0x7F};
        ASSERT_EQ(::write(pty.master, back, sizeof back), static_cast<ssize_t>(sizeof back));
        uint8_t in[8] = {};
        EXPECT_EQ(ReadComWait(0, in, sizeof back, 2000), static_cast<int>(sizeof back));
        EXPECT_EQ(std::vector<uint8_t>(in, in + 4), std::vector<uint8_t>(back, back + 4));
    }
    uint8_t b = 0;
    EXPECT_EQ(ReadComWait(0, &b, 1, 50), 0); // quiet line
    // Another open of the same terminal sees the rate serlink set.
    ASSERT_EQ(SetComBaudRate(0, 57600), 0);
    const int fd = ::open(pty.slave.c_str(), O_RDWR | O_NOCTTY);
    ASSERT_GE(fd, 0);
    termios tio{};
    ASSERT_EQ(tcgetattr(fd, &tio), 0);
    EXPECT_EQ(cfgetospeed(&tio), static_cast<speed_t>(B57600));
    EXPECT_EQ(tio.c_lflag & (ICANON | ECHO), 0u);
    ::close(fd);
}

TEST(SerlinkEnumeration, EnumeratesAgainOnlyWhileNoPortIsOpen) {
    setenv("SERLINK_PORTS", "/nonexistent/a:/nonexistent/b", 1);
    unsetenv("SERLINK_SIMULATED");
    int count = 0;
    ASSERT_EQ(PortInit(&count), 0);
    EXPECT_EQ(count, 2);
    EXPECT_EQ(OpenCom(0), SERLINK_E_OPEN);
    platform::serlink::register_simulator("loop", [] { return std::make_unique<Loopback>(); });
    setenv("SERLINK_SIMULATED", "loop", 1);
    ASSERT_EQ(PortInit(&count), 0);
    EXPECT_EQ(count, 3);
    ASSERT_EQ(OpenCom(2), 0);
    setenv("SERLINK_PORTS", "/nonexistent/a", 1);
    ASSERT_EQ(PortInit(&count), 0);
    EXPECT_EQ(count, 3); // port 2 is open: the list stays
    EXPECT_EQ(CloseCom(2), 1);
    ASSERT_EQ(PortInit(&count), 0);
    EXPECT_EQ(count, 2);
    unsetenv("SERLINK_PORTS");
    unsetenv("SERLINK_SIMULATED");
}

// The terminal's other end closes: whichever transfer or rate change comes first says the device
// went away, at once (no virtual time passes, where a read would wait its 2 s for a quiet line),
// with the system's reason; so does every later call, until a new open; the port's rate and
// mask, which need no device, still read.
TEST(SerlinkHangUp, AHungUpLineIsADeviceThatWentAway) {
    const uint8_t byte = 0x55;
    const struct {
        const char* first;
        std::function<int()> call;
    } cases[] = {
        {"a read",
         [] {
             uint8_t in = 0;
             return ReadComWait(0, &in, 1, 2000);
         }},
        {"a write", [&byte] { return WriteCom(0, &byte, 1); }},
        {"a rate change", [] { return SetComBaudRate(0, 115200); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.first);
        Pty pty;
        setenv("SERLINK_PORTS", pty.slave.c_str(), 1);
        unsetenv("SERLINK_SIMULATED");
        int count = 0;
        ASSERT_EQ(PortInit(&count), 0);
        ASSERT_EQ(OpenCom(0), 0);
        // A line that is there: nothing to tell.
        ASSERT_EQ(WriteCom(0, &byte, 1), 1);
        EXPECT_EQ(pty.read_some(1), std::vector<uint8_t>{byte});
        int error = -1;
        char text[128] = "?";
        int length = sizeof text;
        ASSERT_EQ(GetComError(0, &error, text, &length), 0);
        EXPECT_EQ(error, 0);
        EXPECT_STREQ(text, "");

        pty.hang_up();
        platform::clock::VirtualClockScope clock{1000};
        EXPECT_EQ(c.call(), SERLINK_E_GONE);
        EXPECT_EQ(clock.now(), 1000u);
        length = sizeof text;
        ASSERT_EQ(GetComError(0, &error, text, &length), 0);
        EXPECT_EQ(error, EIO);
        EXPECT_STREQ(text, "the device went away: Input/output error");
        uint8_t in = 0;
        EXPECT_EQ(ReadComWait(0, &in, 1, 2000), SERLINK_E_GONE);
        EXPECT_EQ(WriteCom(0, &byte, 1), SERLINK_E_GONE);
        EXPECT_EQ(SetComBaudRate(0, 57600), SERLINK_E_GONE);
        EXPECT_EQ(clock.now(), 1000u);
        int baud = 0, mask = 0;
        EXPECT_EQ(GetComBaudRate(0, &baud), 0);
        EXPECT_EQ(GetComSupportedBaudRates(0, &mask), 0);
        // The reason outlives the close, for the message that follows it.
        EXPECT_EQ(CloseCom(0), 1);
        length = sizeof text;
        ASSERT_EQ(GetComError(0, &error, text, &length), 0);
        EXPECT_EQ(error, EIO);
    }
    unsetenv("SERLINK_PORTS");
}

// Every code of the library has a text of its own, which programs show for it; other numbers
// have none.
TEST(SerlinkTexts, EveryCodeHasItsOwnText) {
    const struct {
        int code;
        const char* text;
    } cases[] = {
        {SERLINK_E_NO_PORT, "Serial port: no such port"},
        {SERLINK_E_NOT_OPEN, "Serial port: the port is not open"},
        {SERLINK_E_BUSY, "Serial port: the port is open already"},
        {SERLINK_E_OPEN, "Serial port: the device could not be opened or set up"},
        {SERLINK_E_IO, "Serial port: a read or write on the device failed"},
        {SERLINK_E_BAUD, "Serial port: the port does not offer this baud rate"},
        {SERLINK_E_ARG, "Serial port: no buffer, or a negative count"},
        {SERLINK_E_IN_USE, "Serial port: in use (another program has it open)"},
        {SERLINK_E_GONE, "Serial port: the device went away"},
    };
    for (const auto& c : cases)
        EXPECT_STREQ(GetComErrorText(c.code), c.text) << c.code;
    for (int none : {0, 1, -10, -1019})
        EXPECT_EQ(GetComErrorText(none), nullptr) << none;
}

} // namespace
