// Registers, EEPROM words and their cache on the text-command link, the register exports, the
// configuration walks and the open and close of a camera.
#include "camera/status_codes.h"
#include "camera/textlink.h"
#include "platform/serlink.h"

#include <array>
#include <cstdio>
#include <memory>
#include <new>

namespace st = camera::status;
using namespace camera::textlink;

namespace camera {
// This link keeps 16-bit entries of its own; the byte register cache is not used.
const RegisterCacheLayout cache_layout{0, false};
} // namespace camera

namespace {

// One port's entries are split by index: registers below 128 sit at their own number, CPLD
// registers from 128 on sit 64 lower, and EEPROM words start at 128. Register 130 is entry 66, and
// EEPROM word 5 is entry 133.
constexpr int kEntries = 256;
constexpr int kCpldBase = 128;
constexpr int kCpldEntry = 64;
constexpr int kEepromEntry = 128;
constexpr int kFlushRegisterLines = 512;

// A state of 0 marks an entry as usable, and these arrays start as zeros. A new cache must
// therefore have its states filled before anything reads it.
struct TextCache {
    std::array<uint16_t, kEntries> values{};
    std::array<uint8_t, kEntries> states{};
};

// Owns the caches. The device record holds plain pointers into the same arrays, so cache and
// record have to go together, which release does.
std::array<std::unique_ptr<TextCache>, camera::kMaxPorts> g_caches;

// Doubles as the check for an open device: null means a port out of range, no device record, or a
// cache not stored yet.
TextCache* cache(int port) {
    if (port < 0 || port >= camera::kMaxPorts || !camera::device_record(port))
        return nullptr;
    return g_caches[static_cast<size_t>(port)].get();
}

// Does not check the port, so callers must have done so. It also works when no cache was stored,
// as resetting an empty pointer does nothing.
void release(int port) {
    g_caches[static_cast<size_t>(port)].reset();
    camera::release_device_record(port);
}

// EEPROM words that hold a register, and the register each holds.
struct MapEntry {
    int word;
    int reg;
};
// Word 58 holds register 59, the one pair whose numbers differ, so code walking this table must
// not use one number for both.
constexpr MapEntry g_eeprom_map[] = {
    {1, 1},   {2, 2},   {3, 3},   {4, 4},   {5, 5},   {6, 6},   {7, 7},
    {8, 8},   {9, 9},   {10, 10}, {12, 12}, {13, 13}, {14, 14}, {15, 15},
    {16, 16}, {17, 17}, {18, 18}, {19, 19}, {20, 20}, {21, 21}, {22, 22},
    {23, 23}, {43, 43}, {44, 44}, {45, 45}, {46, 46}, {53, 53}, {58, 59},
};

// Factory values of those words (Camera Link and USB differ in word 5).
uint16_t factory_value(int word, bool usb) {
    switch (word) {
    case 1:
        return 0x0002;
    case 2:
        return 0x0010;
    case 3:
        return 0x01E3;
    case 4:
        return 0x028F;
    case 5:
        return usb ? 0x0060 : 0x0003;
    case 7:
        return 0x0005;
    case 9:
        return 0x01F6;
    case 13:
        return 0x0002;
    case 17:
        return 0x0001;
    case 21:
    case 22:
        return 0x000A;
    case 23:
        return 0x0003;
    case 43:
    case 44:
    case 45:
    case 46:
        return 0x0002;
    case 58:
        return 0x0008;
    // Words of the map without a case, such as 6 or 8, are reset to 0. A word added to the map
    // needs a case here if its factory value is anything else.
    default:
        return 0;
    }
}

// Values for EEPROM words 64 to 66, in that order.
constexpr uint16_t g_factory_cpldmap_cl[3] = {0, 1, 0};
constexpr uint16_t g_factory_cpldmap_usb[3] = {3, 1, 0};

// Without a device or callback the step is dropped and the result is 0.
int feedback(int port, int step) {
    const DeviceRecord* r = camera::device_record(port);
    return r && r->feedback ? r->feedback(step) : 0;
}

} // namespace

// An entry out of range or a closed port is ignored without a report, so callers that need to know
// must check first.
void setCache(int port, int entry, uint16_t value, uint8_t state) {
    TextCache* c = cache(port);
    if (!c || entry < 0 || entry >= kEntries)
        return;
    c->values[static_cast<size_t>(entry)] = value;
    c->states[static_cast<size_t>(entry)] = state;
}

int getRegisterCache(int port, int reg, uint16_t* value) {
    TextCache* c = cache(port);
    const int entry = reg >= kCpldBase ? reg - kCpldEntry : reg;
    // The range tests stand before the array access and guard it, since the entry was computed
    // from an unchecked register number.
    if (!c || reg < 0 || reg > kLastRegister || c->states[static_cast<size_t>(entry)] != 0)
        return -1;
    *value = c->values[static_cast<size_t>(entry)];
    return 0;
}

int getEepromCache(int port, int word, uint16_t* value) {
    TextCache* c = cache(port);
    if (!c || word < 0 || word >= kCachedEepromWords ||
        c->states[static_cast<size_t>(kEepromEntry + word)] != 0)
        return -1;
    *value = c->values[static_cast<size_t>(kEepromEntry + word)];
    return 0;
}

// Answers from the cache when it can and otherwise sends a "G" query. Values are 0 to 65535, so a
// negative result is always a failure.
StatusCode read16BitReg(int port, int reg) {
    TextCache* c = cache(port);
    if (!c)
        return st::kGenericFailure;
    // Only the link's registers name a cache entry.
    if (reg < 0 || reg > kLastRegister)
        return st::kInvalidRange;
    uint16_t value = 0;
    if (getRegisterCache(port, reg, &value) == 0)
        return value;
    if (reg >= kCpldBase)
        return -1; // write-only: known from the cache alone
    char command[32];
    std::snprintf(command, sizeof command, "G %03X %02X", kDeviceNumber, reg);
    const StatusCode v = getValue(port, command);
    if (v < 0)
        return v;
    // The camera's registers 64-67 are not used; their entries belong to the CPLD registers.
    if (c->states[static_cast<size_t>(reg)] != camera::kCacheNever)
        setCache(port, reg, static_cast<uint16_t>(v), camera::kCacheValid);
    return v;
}

StatusCode write16BitReg(int port, int reg, int value) {
    TextCache* c = cache(port);
    if (!c)
        return st::kGenericFailure;
    if (reg < 0 || reg > kLastRegister)
        return st::kInvalidRange;
    char command[32];
    if (reg < kCpldBase) {
        // The old value is dropped before the command goes out. Whether the write succeeds or
        // fails, the next read asks the camera instead of returning a stale value.
        if (c->states[static_cast<size_t>(reg)] != camera::kCacheNever)
            setCache(port, reg, static_cast<uint16_t>(value), camera::kCacheUnknown);
        std::snprintf(command, sizeof command, "P %03X %02X %04X", kDeviceNumber, reg,
                      value & 0xFFFF);
        return setValue(port, command);
    }
    // The low two bits give the CPLD number: writing 5 to register 130 sends "S 02 05".
    std::snprintf(command, sizeof command, "S %02X %02X", reg & 3, value & 0xFFFF);
    const StatusCode s = setValue(port, command);
    // A CPLD register is known from the cache alone: it holds what the camera accepted.
    if (s == 0)
        setCache(port, reg - kCpldEntry, static_cast<uint16_t>(value), camera::kCacheValid);
    return s;
}

StatusCode vzReadReg(int port, int reg) {
    return read16BitReg(port, reg);
}

StatusCode vzWriteReg(int port, int reg, int value) {
    return write16BitReg(port, reg, value);
}

// A word outside the cached range is still asked of the camera, but its answer is not kept.
StatusCode readEeprom16(int port, int word) {
    if (!cache(port))
        return st::kGenericFailure;
    uint16_t value = 0;
    if (getEepromCache(port, word, &value) == 0)
        return value;
    char command[16];
    std::snprintf(command, sizeof command, "E %02X", word & 0xFF);
    const StatusCode v = getValue(port, command);
    if (v >= 0 && word >= 0 && word < kCachedEepromWords)
        setCache(port, kEepromEntry + word, static_cast<uint16_t>(v), camera::kCacheValid);
    return v;
}

StatusCode readEeprom(int port, int byte_address) {
    const StatusCode w = readEeprom16(port, byte_address >> 1);
    if (w < 0)
        return w;
    // The even address is the high byte. With 0x1234 in word 1, byte 2 is 0x12 and byte 3 is 0x34.
    return (byte_address & 1) ? (w & 0xFF) : ((w >> 8) & 0xFF);
}

StatusCode writeEeprom16(int port, int word, int value) {
    if (!cache(port))
        return st::kGenericFailure;
    // Stricter than the read: only words that have a cache entry can be written, so the entry can
    // be marked stale afterwards.
    if (word < 0 || word >= kCachedEepromWords)
        return st::kInvalidRange;
    char command[16];
    std::snprintf(command, sizeof command, "W %02X %04X", word, value & 0xFFFF);
    const StatusCode s = setValue(port, command);
    // The word changed (or may have): the next read asks the camera.
    setCache(port, kEepromEntry + word, 0, camera::kCacheUnknown);
    return s;
}

VZ_C_API StatusCode vzWrite(int port, uint32_t address, const void* buffer, int length) {
    if (!cache(port))
        return st::kGenericFailure;
    // Bit 12 marks an EEPROM address, and those cannot be written through this call. Here EEPROM
    // words change only through vzSaveConfig and vzFactoryReset.
    if (address & 0x1000)
        return st::kAccessError;
    if (length != 2 || !buffer)
        return st::kFrameError;
    const auto* b = static_cast<const uint8_t*>(buffer);
    // The low byte comes first in the buffer: 0x34, 0x12 writes 0x1234.
    return write16BitReg(port, static_cast<int>(address), b[0] | (b[1] << 8));
}

VZ_C_API StatusCode vzRead(int port, uint32_t address, void* buffer, int length) {
    if (!cache(port))
        return st::kGenericFailure;
    auto* out = static_cast<uint8_t*>(buffer);
    if (!out)
        return st::kSizeMismatch;
    if (!(address & 0x1000)) {
        if (length != 2)
            return st::kFrameError;
        const StatusCode v = read16BitReg(port, static_cast<int>(address));
        if (v < 0)
            return v;
        out[0] = static_cast<uint8_t>(v);
        out[1] = static_cast<uint8_t>(v >> 8);
        return 0;
    }
    // Clears the EEPROM mark and leaves a byte address: 0x1004 becomes 4, which is word 2.
    const int byte_address = static_cast<int>(address & 0xEFFF);
    switch (length) {
    case 1: {
        const StatusCode v = readEeprom(port, byte_address);
        if (v < 0)
            return v;
        out[0] = static_cast<uint8_t>(v);
        return 0;
    }
    case 2: {
        const StatusCode v = readEeprom16(port, byte_address >> 1);
        if (v < 0)
            return v;
        out[0] = static_cast<uint8_t>(v);
        out[1] = static_cast<uint8_t>(v >> 8);
        return 0;
    }
    // The word at the higher address goes into the buffer first. With 0x1234 in word 2 and 0x5678
    // in word 3, address 0x1004 gives 78 56 34 12, which is 0x12345678 when read low byte first.
    case 4: {
        const StatusCode high = readEeprom16(port, (byte_address + 2) >> 1);
        if (high < 0)
            return high;
        const StatusCode low = readEeprom16(port, byte_address >> 1);
        if (low < 0)
            return low;
        out[0] = static_cast<uint8_t>(high);
        out[1] = static_cast<uint8_t>(high >> 8);
        out[2] = static_cast<uint8_t>(low);
        out[3] = static_cast<uint8_t>(low >> 8);
        return 0;
    }
    default:
        return st::kSizeMismatch;
    }
}

// Copies the current registers into their EEPROM words and stops at the first failure, so words
// saved before it keep their new values.
VZ_C_API StatusCode vzSaveConfig(int port) {
    for (const MapEntry& m : g_eeprom_map) {
        const StatusCode v = vzReadReg(port, m.reg);
        if (v < 0)
            return v;
        const StatusCode s = writeEeprom16(port, m.word, v);
        if (s < 0)
            return s;
        feedback(port, m.word);
    }
    for (int k = 0; k < 3; ++k) {
        // These registers cannot be queried. If one has no cached value the read gives -1 and the
        // save ends here, with the mapped words already written.
        const StatusCode v = read16BitReg(port, kCpldBase + k);
        if (v < 0)
            return v;
        const StatusCode s = writeEeprom16(port, 64 + k, v);
        if (s < 0)
            return s;
        // Steps 80 to 82 follow the word numbers, which end at 58, and 99 closes the walk, so the
        // reported progress only rises.
        feedback(port, 80 + k);
    }
    feedback(port, 99);
    return 0;
}

// Writes EEPROM words only; the camera's registers and their cached values stay as they are.
StatusCode vzFactoryReset(int port) {
    const DeviceRecord* record = camera::device_record(port);
    if (!record)
        return st::kGenericFailure;
    // A non-zero field selects 0x0060 for word 5 and 3, 1, 0 for words 64 to 66; zero selects
    // 0x0003 and 0, 1, 0.
    const bool usb = record->model_values[kUsbField] != 0;
    for (const MapEntry& m : g_eeprom_map) {
        const StatusCode s = writeEeprom16(port, m.word, factory_value(m.word, usb));
        if (s < 0)
            return s;
        feedback(port, m.word);
    }
    const uint16_t* cpld = usb ? g_factory_cpldmap_usb : g_factory_cpldmap_cl;
    for (int k = 0; k < 3; ++k) {
        const StatusCode s = writeEeprom16(port, 64 + k, cpld[k]);
        if (s < 0)
            return s;
        feedback(port, 80 + k);
    }
    feedback(port, 99);
    return 0;
}

// Reads away a listing of "register:value" lines. The first line of another form, an empty one
// included, ends it with success, while a failed read is returned. The line limit keeps endless
// output from holding the caller.
StatusCode flushRegisters(int port) {
    for (int i = 0; i < kFlushRegisterLines; ++i) {
        char line[20];
        const StatusCode s = readLine(port, line, 20);
        if (s < 0)
            return s;
        unsigned reg = 0, value = 0;
        if (std::sscanf(line, "%x:%x", &reg, &value) != 2)
            break;
    }
    return 0;
}

StatusCode resetCachedValues(int port, DeviceRecord* record) {
    TextCache* c = cache(port);
    if (!c || !record)
        return st::kGenericFailure;
    // Both registers are read before anything is changed, so a failure here leaves the record's
    // fields as they were.
    const StatusCode r5 = read16BitReg(port, 5);
    if (r5 < 0)
        return r5;
    const StatusCode r6 = read16BitReg(port, 6);
    if (r6 < 0)
        return r6;
    record->model_values[kRegister5Field] = r5;
    record->model_values[kRegister6Field] = r6;
    // This drops the EEPROM entries as well, so the loop below gets words 64 to 67 from the
    // camera. It has to run before that loop, or it would wipe the values just stored.
    c->states.fill(camera::kCacheUnknown);
    // The CPLD registers start with their power-up values from EEPROM words 64-67.
    for (int k = 0; k < 4; ++k) {
        const StatusCode w = readEeprom16(port, 64 + k);
        // A word that cannot be read leaves its entry unknown and does not fail the call.
        if (w >= 0)
            setCache(port, kCpldEntry + k, static_cast<uint16_t>(w), camera::kCacheValid);
    }
    return 0;
}

VZ_C_API StatusCode vzDeviceOpen(int port) {
    if (port < 0 || port >= camera::kMaxPorts || camera::device_record(port))
        return st::kPortOpenFailed;
    if (OpenCom(port) < 0)
        return st::kPortOpenFailed;
    DeviceRecord* record = camera::create_device_record(port);
    if (!record) {
        CloseCom(port);
        return st::kNoMemory;
    }
    auto c = std::unique_ptr<TextCache>(new (std::nothrow) TextCache);
    if (!c) {
        release(port);
        CloseCom(port);
        return st::kNoMemory;
    }
    // Without this the zeroed states would make every entry look like a cached 0.
    c->states.fill(camera::kCacheUnknown);
    for (int k = 0; k < 4; ++k)
        c->states[static_cast<size_t>(kCpldEntry + k)] = camera::kCacheNever;
    record->cache_values = reinterpret_cast<uint8_t*>(c->values.data());
    record->cache_states = c->states.data();
    // Moving the pointer does not move the arrays, so the addresses given to the record above stay
    // good. The cache must be stored before resetCachedValues, which finds it through cache().
    g_caches[static_cast<size_t>(port)] = std::move(c);
    // Drains lines left over on the port, so they are not taken for the answer to the first query.
    flushLines(port);
    set_reset(port, nullptr);
    resetCachedValues(port, record);
    record->root = 0;
    record->feedback = progress_dummy;
    return 0;
}

VZ_C_API StatusCode vzDeviceClose(int port) {
    if (!cache(port))
        return 0; // nothing open on this port
    // When the port does not close, record and cache are kept, so the close can be tried again.
    if (CloseCom(port) == 0)
        return st::kGenericFailure;
    release(port);
    return 0;
}

// Answers 0 for every rate, in line with vzSetBaudRate, which refuses each change with -1.
VZ_C_API StatusCode vzIsBaudRateSupported(int, int) {
    return 0;
}

VZ_C_API StatusCode vzSetBaudRate(int, int) {
    return -1;
}

StatusCode get_cameraName(int port, VZValue* value) {
    // Shared by all ports, so a later call can overwrite the text a caller still points to. It
    // starts out empty.
    static char name[64];
    VZValue code{};
    const StatusCode s = vzDevice_GetProperty(port, g_t_h_typecode, &code);
    // A failed property read returns before value is touched.
    if (s < 0)
        return s;
    const char* text = nullptr;
    switch (code.value.i) {
    case 18:
        text = "Norrel-B3-g13";
        break;
    case 19:
        text = "Norrel-B3Q-g13";
        break;
    case 50:
        text = "Norrel-B3-g14";
        break;
    case 51:
        text = "Norrel-B3Q-g14";
        break;
    case 55:
        text = "Norrel-B3-g12";
        break;
    case 56:
        text = "Norrel-B3Q-g12";
        break;
    default:
        break; // an unknown code leaves the text as it was
    }
    if (text)
        std::snprintf(name, sizeof name, "%s", text);
    value->value.p = name;
    return 0;
}
