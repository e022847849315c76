// Learning a camera's generation and the file name of its plug-in over the serial port, with
// the wrapper's own copies of the links (no register cache).
#include "camera/block_link.h"
#include "camera/status_codes.h"
#include "platform/serlink.h"
#include "skarvo/wrapper.h"

#include <cstring>

namespace camera::wrapper {
namespace {

namespace st = camera::status;
namespace bl = camera::blocklink;

// The limit holds for each awaited byte, not for a whole command: a register write of three bytes
// may wait up to three times 400 ms.
constexpr int kAnswerTimeoutMs = 400;
constexpr int kTypeCodeAddress = 2040;
constexpr int kNameBytes = 32;
// A line that echoes the greeting and then stays quiet is given up after this many rounds.
constexpr int kMaxEchoRounds = 8;

// One byte within the answer time: 1 with the byte, 0 on time-out, negative on a read error.
int receive(int port, uint8_t* byte) {
    return ReadComWait(port, byte, 1, kAnswerTimeoutMs);
}

// Only the arrival of an answer counts; its value is dropped. Write and read errors both come back
// as kBadReturnCode, silence as kTimeout.
StatusCode send_nibble_byte(int port, uint8_t byte) {
    if (WriteCom(port, &byte, 1) != 1)
        return st::kBadReturnCode;
    uint8_t answer = 0;
    const int r = receive(port, &answer);
    if (r < 0)
        return st::kBadReturnCode;
    return r == 0 ? st::kTimeout : 0;
}

// The comparison is exact and case-sensitive. Null means the text is not in the table, and e_name
// then keeps it as the plug-in's stem.
const char* fixed_e_name(const std::string& text) {
    static const struct {
        const char* text;
        const char* name;
    } kNames[] = {
        {"verdane73", "norrel_c8x_g1"},   {"solvenna52", "norrel_n7x_g3"},
        {"solvenna74", "norrel_n7x_g13"}, {"castrel36", "norrel_c9x_g3"},
        {"norrelv8", "norrel_v8"},        {"norrelg6", "norrel_g6x_g3"},
    };
    for (const auto& n : kNames)
        if (text == n.text)
            return n.name;
    return nullptr;
}

// The text needs no terminator: the search stops after kNameBytes, so `bytes` must hold that many.
// A zero at index 9 gives 9 characters; no zero gives all 32, the longest stem
// is_plain_plugin_name accepts.
std::string name_text(const uint8_t* bytes) {
    const void* zero = std::memchr(bytes, 0, kNameBytes);
    const size_t n = zero ? static_cast<size_t>(static_cast<const uint8_t*>(zero) - bytes)
                          : static_cast<size_t>(kNameBytes);
    return std::string(reinterpret_cast<const char*>(bytes), n);
}

// The name text of an E camera: a 16-bit pointer in registers 0x1002-0x1003, then 32 bytes there.
// 0, or the status of the read that failed.
StatusCode e_name(int port, std::string& out) {
    uint8_t pointer[2] = {};
    StatusCode s = bl::read_blocks(port, bl::kEFraming, 0x1002, pointer, 2);
    if (s != 0)
        return s;
    uint8_t text[kNameBytes] = {};
    // The pointer arrives low byte first: 0x34, 0x12 addresses 0x1234.
    s = bl::read_blocks(port, bl::kEFraming, pointer[0] | (pointer[1] << 8), text, kNameBytes);
    if (s != 0)
        return s;
    out = name_text(text);
    if (const char* fixed = fixed_e_name(out))
        out = fixed;
    return 0;
}

// The name text of an M camera: a 32-bit pointer at 0x10000018, then 32 bytes there.
StatusCode m_name(int port, std::string& out) {
    uint8_t p[4] = {};
    StatusCode s = bl::read_blocks(port, bl::kMFraming, 0x10000018, p, 4);
    if (s != 0)
        return s;
    // The top byte is widened to unsigned before the shift, since a value of 0x80 or more shifted
    // by 24 would run into the sign bit of an int.
    const uint32_t at = p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24);
    uint8_t text[kNameBytes] = {};
    s = bl::read_blocks(port, bl::kMFraming, at, text, kNameBytes);
    if (s != 0)
        return s;
    out = name_text(text);
    return 0;
}

// Several type codes share one plug-in. Null marks an unknown code, which plugin_name turns into
// kUnsupportedModel.
const char* nibble_name(int type_code) {
    switch (type_code) {
    case 4:
    case 5:
        return "norrel_n7_g2";
    case 6:
    case 10:
    case 60:
        return "norrel_n7_g5";
    case 7:
    case 27:
        return "norrel_n7_g8";
    case 14:
        return "norrel_c9_g2";
    case 16:
        return "norrel_c9_g5";
    case 17:
        return "norrel_c9_g8";
    default:
        return nullptr;
    }
}

} // namespace

StatusCode detectModel(int port) {
    // Bytes left over from earlier traffic would otherwise be taken for the answer to the
    // greeting.
    bl::drain(port, 10);
    for (int round = 0; round < kMaxEchoRounds; ++round) {
        const uint8_t greeting = 0x01;
        int r = WriteCom(port, &greeting, 1);
        if (r < 0)
            return r;
        uint8_t answer = 0;
        r = receive(port, &answer);
        // A lost port keeps its own status so that Wrapper::open ends its rate search; silence and
        // other read errors become kTimeout, and the search goes on at the next rate.
        if (r <= 0)
            return st::port_lost(r) ? r : st::kTimeout;
        switch (answer) {
        case 0x18:
        case 'F':
            return kNibbleGeneration;
        case 'E':
            return kEGeneration;
        case 'M':
            return kMGeneration;
        case 'U':
            return kTextGeneration;
        case 0x01: {
            // An echo: break it; silence means the next greeting may get through.
            const uint8_t brk = 0x03;
            r = WriteCom(port, &brk, 1);
            if (r < 0)
                return r;
            // Only silence leads to another greeting. A line that echoes everything returns the
            // 0x03 as well and ends here in the first round.
            if (receive(port, &answer) != 0)
                return st::kTimeout;
            break;
        }
        default:
            return st::kUnsupportedModel;
        }
    }
    return st::kTimeout;
}

// The top two bits tell the three bytes apart: 0x40 selects the register, 0x80 carries the low
// nibble, 0xC0 the high one. Writing 0xF8 to register 1 sends 0x41, 0x88, 0xCF. The first failure
// stops the sequence.
StatusCode vzWriteReg_1024(int port, int reg, int value) {
    StatusCode s = send_nibble_byte(port, static_cast<uint8_t>(0x40 | (reg & 0x3F)));
    if (s == 0)
        s = send_nibble_byte(port, static_cast<uint8_t>(0x80 | (value & 0x0F)));
    if (s == 0)
        s = send_nibble_byte(port, static_cast<uint8_t>(0xC0 | ((value >> 4) & 0x0F)));
    return s;
}

// A result of 0 to 255 is the register's value, a negative one a status, so callers must test the
// sign and not compare with 0.
StatusCode vzReadReg_1024(int port, int reg) {
    const uint8_t command = static_cast<uint8_t>(reg & 0x3F);
    if (WriteCom(port, &command, 1) != 1)
        return st::kTimeout;
    uint8_t value = 0;
    const int r = receive(port, &value);
    if (r < 0)
        return st::kBadReturnCode;
    return r == 0 ? st::kTimeout : value;
}

// Eleven address bits are used, the low eight through register 1 and the rest through register 2.
// Address 2040 (0x7F8) writes 0xF8 to register 1, 0x17 to register 2 and 0 to register 3; the byte
// is then read from register 0.
StatusCode vzReadEeprom_1024(int port, int address) {
    StatusCode s = vzWriteReg_1024(port, 1, address & 0xFF);
    if (s == 0)
        s = vzWriteReg_1024(port, 2, ((address >> 8) & 7) | 0x10);
    if (s == 0)
        s = vzWriteReg_1024(port, 3, 0);
    if (s < 0)
        return s;
    const StatusCode v = vzReadReg_1024(port, 0);
    return v < 0 ? st::kTimeout : v;
}

StatusCode getTypeCode(int port) {
    return vzReadEeprom_1024(port, kTypeCodeAddress);
}

StatusCode plugin_name(int port, int generation, std::string& name, StatusCode* name_read) {
    name.clear();
    if (name_read)
        *name_read = 0;
    switch (generation) {
    case kNibbleGeneration: {
        const StatusCode code = getTypeCode(port);
        if (code < 0)
            return code;
        const char* stem = nibble_name(code);
        if (!stem)
            return st::kUnsupportedModel;
        name = std::string(stem) + ".dll";
        return 0;
    }
    case kTextGeneration:
        name = "norrel_b3.dll";
        return 0;
    case kEGeneration:
    case kMGeneration: {
        std::string stem;
        const StatusCode read =
            generation == kEGeneration ? e_name(port, stem) : m_name(port, stem);
        // A failed read still returns 0, with the reason only in name_read. An empty text that was
        // read well gives ".dll", whose four characters Wrapper::open takes as no stem.
        if (read == 0)
            name = stem + ".dll";
        else if (name_read)
            *name_read = read;
        return 0;
    }
    default:
        return st::kUnsupportedModel;
    }
}

// Dots and slashes fail the test, so neither a path nor a second extension gets through. The
// ranges are spelled out, which keeps the result independent of the locale.
bool is_plain_plugin_name(const std::string& stem) {
    if (stem.empty() || stem.size() > 32)
        return false;
    for (char c : stem) {
        const bool plain =
            (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
        if (!plain)
            return false;
    }
    return true;
}

} // namespace camera::wrapper
