// The nibble link: register and EEPROM access by command bytes, the address map with its banks,
// and the register cache around it.
#include "../cached_access.h"
#include "camera/nibblelink.h"
#include "camera/status_codes.h"
#include "platform/clock.h"
#include "platform/serlink.h"

#include <cstdio>
#include <cstring>

namespace st = camera::status;
using namespace camera::nibblelink;

namespace camera {
// Turns the framework's address reads and writes into single command bytes on the serial port.
// vzRead and vzWrite hand the cache layer a callback; when it is called, transfer sorts the
// address by its top four bits and goes to the EEPROM or register calls, selecting a bank first
// where needed. All of that ends in vzReadReg and write_register, which wait for an answer before
// the next byte goes out. The 40960 here is 0xA000, the first address area_of calls uncached, so
// the two must change together.
const RegisterCacheLayout cache_layout{40960, false};
}

namespace {

constexpr int kAnswerTimeoutMs = 100;
// An EEPROM that stays busy longer than this is not answering.
constexpr uint64_t kEepromBusyLimitMs = 2000;

enum class Area { reg, eeprom, bank, uncached };

// Only the top four bits decide. 0x1, 0x3 and 0x9 all reach the same EEPROM offsets, because
// transfer keeps just the low 12 bits for them.
Area area_of(uint16_t address) {
    switch (address >> 12) {
    case 0x0:
    case 0x2:
        return Area::reg;
    case 0x1:
    case 0x3:
    case 0x9:
        return Area::eeprom;
    case 0x4:
    case 0x5:
    case 0x6:
    case 0x7:
    case 0x8:
        return Area::bank;
    default:
        return Area::uncached;
    }
}

bool send_byte(int port, uint8_t byte) {
    return WriteCom(port, &byte, 1) == 1;
}

// Waits for one answer byte: 1 with the byte, or the status of a time-out or read error.
StatusCode receive_byte(int port, uint8_t* byte) {
    const int r = ReadComWait(port, byte, 1, kAnswerTimeoutMs);
    // A lost port keeps its own status, so a caller can tell it from a camera that answered badly.
    if (r < 0)
        return st::port_lost(r) ? r : st::kBadReturnCode;
    if (r == 0)
        return st::kTimeout;
    return 1;
}

// Declared ahead because map_answer and write_register call each other: an error answer is
// acknowledged by another register write.
StatusCode map_answer(int port, uint8_t answer, bool in_status_handling);

// Sends one byte of a write and maps its answer.
StatusCode send_and_map(int port, uint8_t byte, bool in_status_handling) {
    if (!send_byte(port, byte))
        return st::kBadReturnCode;
    uint8_t answer = 0;
    const StatusCode r = receive_byte(port, &answer);
    if (r < 0)
        return r;
    return map_answer(port, answer, in_status_handling);
}

// A write takes three bytes, each answered before the next is sent. Writing 0xA5 to register 0x12
// sends 0x52, 0x85 and 0xCA. Any failure ends the sequence at that byte.
StatusCode write_register(int port, int reg, int value, bool in_status_handling) {
    if (!send_byte(port, Command_Write(reg))) {
        // Only the first byte is retried after a failed send. No nibble has gone out yet, so the
        // command can simply start again.
        flushPort(port);
        if (!send_byte(port, Command_Write(reg)))
            return st::kBadReturnCode;
    }
    uint8_t answer = 0;
    StatusCode s = receive_byte(port, &answer);
    if (s < 0)
        return s;
    if ((s = map_answer(port, answer, in_status_handling)) < 0)
        return s;
    if ((s = send_and_map(port, Command_LowNibble(value), in_status_handling)) < 0)
        return s;
    if ((s = send_and_map(port, Command_HighNibble(value), in_status_handling)) < 0)
        return s;
    return 0;
}

StatusCode map_answer(int port, uint8_t answer, bool in_status_handling) {
    switch (answer) {
    case kAccepted:
        return 0;
    case kRefused:
        return st::kNotAcknowledged;
    case kErrorInStatus: {
        // The acknowledgement of the error bit may itself be answered with 0x18; that answer is
        // not followed again, so a camera that keeps reporting errors cannot loop the link.
        if (in_status_handling)
            return st::kBadReturnCode;
        // vzReadReg returns the raw byte without passing it to map_answer, so this read cannot
        // start another round of status handling.
        const StatusCode status = vzReadReg(port, kStatusRegister);
        if (status < 0)
            return st::kBadReturnCode;
        if (status & 0x02) {
            // The result of the acknowledgement is dropped, since the write in progress has failed
            // either way. Bit 1 is looked at before bit 0, and only one of them is acknowledged
            // per answer.
            write_register(port, kStatusRegister, 2, true);
            return st::kBadReturnCode;
        }
        if (status & 0x01) {
            write_register(port, kStatusRegister, 1, true);
            return st::kBadReturnCode;
        }
        // Neither error bit is set, so the byte counts as accepted and the write goes on.
        return 0;
    }
    default:
        return st::kBadReturnCode;
    }
}

// Points the EEPROM access registers at `address` for a read (0x10) or a write (0x08).
StatusCode address_eeprom(int port, int address, int direction) {
    StatusCode s = vzWriteReg(port, 1, address & 0xFF);
    if (s < 0)
        return s;
    return vzWriteReg(port, 2, ((address >> 8) & 7) | direction);
}

StatusCode transfer(int port, uint16_t address, uint8_t* data, int length, bool write) {
    switch (area_of(address)) {
    case Area::eeprom:
        return write ? vzWriteEeprom(port, address & 0x0FFF, data, length)
                     : vzReadEeprom(port, address & 0x0FFF, data, length);
    case Area::bank: {
        // Address 0x6012 selects bank 6 - 4 = 2 and then falls through to access register 0x12.
        // The bank must be set first, as the register number alone does not tell the banks apart.
        const uint8_t bank = static_cast<uint8_t>((address >> 12) - 4);
        const StatusCode s = vzWrite(port, kBankRegister, &bank, 1);
        if (s < 0)
            return s;
        [[fallthrough]];
    }
    case Area::reg:
    case Area::uncached:
    default:
        return write ? vzWriteBuffer(port, address & 0x3F, data, length)
                     : vzReadBuffer(port, address & 0x3F, data, length);
    }
}

} // namespace

// The top two bits of a command byte give its kind: 00 read, 01 write, 10 low nibble, 11 high
// nibble. That leaves six bits for a register number, 0 to 63.
uint8_t Command_Read(int reg) {
    return static_cast<uint8_t>(reg & 0x3F);
}

uint8_t Command_Write(int reg) {
    return static_cast<uint8_t>(0x40 | (reg & 0x3F));
}

uint8_t Command_LowNibble(int value) {
    return static_cast<uint8_t>(0x80 | (value & 0x0F));
}

uint8_t Command_HighNibble(int value) {
    return static_cast<uint8_t>(0xC0 | ((value >> 4) & 0x0F));
}

// Starts with status handling allowed, so an error answer passed in here causes more traffic on
// the port before this returns.
StatusCode handleCameraRetCode(int port, uint8_t answer) {
    return map_answer(port, answer, false);
}

// The answer is the value itself, 0 to 255, with no separate acknowledgement. Negative results are
// therefore free to mean failure.
StatusCode vzReadReg(int port, int reg) {
    if (!send_byte(port, Command_Read(reg)))
        return st::kTimeout;
    uint8_t value = 0;
    const StatusCode r = receive_byte(port, &value);
    return r < 0 ? r : value;
}

StatusCode vzWriteReg(int port, int reg, int value) {
    return write_register(port, reg, value, false);
}

// Stops at the first failure; the bytes read up to then are already in the buffer.
StatusCode vzReadBuffer(int port, int reg, uint8_t* bytes, int length) {
    for (int i = 0; i < length; ++i) {
        const StatusCode v = vzReadReg(port, reg + i);
        if (v < 0)
            return v;
        bytes[i] = static_cast<uint8_t>(v);
    }
    return 0;
}

// There is no rollback: when a register fails, the ones before it keep their new values.
StatusCode vzWriteBuffer(int port, int reg, const uint8_t* bytes, int length) {
    for (int i = 0; i < length; ++i) {
        const StatusCode s = vzWriteReg(port, reg + i, bytes[i]);
        if (s < 0)
            return s;
    }
    return 0;
}

StatusCode vzReadEeprom(int port, int address, uint8_t* bytes, int length) {
    // A block running past the end would wrap to the EEPROM's first bytes.
    if (address < 0 || address >= kEepromSize || length > kEepromSize - address)
        return st::kGenericFailure;
    for (int i = 0; i < length; ++i) {
        // Each byte needs the address in registers 1 and 2, then the write to register 3, and only
        // then the read of register 0.
        StatusCode s = address_eeprom(port, address + i, 0x10);
        if (s >= 0)
            s = vzWriteReg(port, 3, 0);
        if (s < 0)
            return s;
        const StatusCode v = vzReadReg(port, 0);
        if (v < 0)
            return v;
        bytes[i] = static_cast<uint8_t>(v);
    }
    return 0;
}

StatusCode vzWriteEeprom(int port, int address, const uint8_t* bytes, int length) {
    // Comparing with the room left, instead of adding address and length, keeps a large length
    // from overflowing the sum.
    if (address < 0 || address >= kEepromSize || length > kEepromSize - address)
        return st::kGenericFailure;
    for (int i = 0; i < length; ++i) {
        // Wait until the previous byte is written (busy bits 0 and 1 clear).
        const platform::clock::Deadline deadline(kEepromBusyLimitMs);
        for (;;) {
            // The wait stands before the byte, so it also covers one still being written from an
            // earlier call. Each byte gets its own time limit.
            const StatusCode busy = vzReadReg(port, 4);
            if (busy < 0)
                return busy;
            if ((busy & 0x03) == 0)
                break;
            if (deadline.expired())
                return st::kTimeout;
            platform::clock::sleep_ms(1);
        }
        const int a = address + i;
        StatusCode s = vzWriteReg(port, 0, bytes[i]);
        if (s >= 0)
            s = address_eeprom(port, a, 0x08);
        if (s >= 0)
            s = vzWriteReg(port, 3, 0);
        if (s < 0)
            return s;
    }
    return 0;
}

VZ_C_API StatusCode vzRead(int port, uint32_t address, void* buffer, int length) {
    // Only the low 16 bits of the address count: 0x12345 reads 0x2345.
    const auto start = static_cast<uint16_t>(address);
    return camera::cached_read(port, start, buffer, length, [&](uint8_t* data) {
        return transfer(port, start, data, length, false);
    });
}

VZ_C_API StatusCode vzWrite(int port, uint32_t address, const void* buffer, int length) {
    const auto start = static_cast<uint16_t>(address);
    return camera::cached_write(port, start, buffer, length, [&](const uint8_t* data) {
        // transfer has one pointer type for both directions. With write set it only hands the data
        // on as const, so the caller's buffer is not changed.
        return transfer(port, start, const_cast<uint8_t*>(data), length, true);
    });
}

StatusCode get_cameraName(int port, VZValue* value) {
    // One buffer serves all ports, so the returned text holds only until the next call.
    static char name[64];
    const DeviceRecord* device = camera::device_record(port);
    const char* text = nullptr;
    switch (device ? device->model_code : -1) {
    case 5:
        text = "Ombrel-A1-g2";
        break;
    case 6:
        text = "Ombrel-B1-g15";
        break;
    case 7:
        text = "Ombrel-B0-g16";
        break;
    case 60:
        text = "Norrel-N7-Rover";
        break;
    default: {
        // Reached for other model codes and also without a device record, where token 0 is looked
        // up. If no property is found the name is empty.
        const PropertyRecord* root = getProperty_ByToken(device ? device->root : 0);
        text = root ? root->name : "";
    }
    }
    std::snprintf(name, sizeof name, "%s", text);
    value->value.p = name;
    return 0;
}
