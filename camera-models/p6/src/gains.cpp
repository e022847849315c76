// Tesk-P6 analog gain, crosshairs column, GenICam binning placeholders and the column correction:
// a signed 8-bit offset per sensor column behind an address and a data port, the camera's load,
// save and calculate commands, and its text file.
#include "camera/status_codes.h"
#include "internal.h"
#include "k5/k5.h"
#include "k5/shared.h"
#include "models/access.h"
#include "models/data_port.h"
#include "models/poll.h"
#include "models/table_files.h"
#include "p6/files.h"
#include "p6/handlers.h"
#include "p6/p6.h"
#include "p6/tokens.h"

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace models;
using namespace p6;
using camera::status::kAffectedOther;

namespace {

constexpr uint32_t kAnalogGainLow = 0xE6;  // bits 0..1
constexpr uint32_t kAnalogGainHigh = 0xF9; // bit 0: the mode's bit 2
constexpr uint32_t kCrosshairsX = 0x14D;
constexpr uint8_t kLoadFromFlash = 1, kSaveToFlash = 2, kCalculate = 4;
constexpr int kBlock = 31;

// The table address is split over two byte registers, low byte first; the data register then gives
// access to the addressed column.
DataPort column_port() {
    return {model.column.address, model.column.address + 1, model.column.data};
}

// Reads before writing so that the bits outside the mask survive: 0xA6 with mask 3 and bits 1
// becomes 0xA5.
StatusCode update_bits(int port, uint32_t address, uint8_t mask, uint8_t bits) {
    uint8_t b = 0;
    VZ_TRY(vzRead(port, address, &b, 1));
    b = static_cast<uint8_t>((b & ~mask) | (bits & mask));
    return vzWrite(port, address, &b, 1);
}

// A command the camera works on: refused while it is busy, waited for up to a bound after.
StatusCode run_command(int port, uint8_t command) {
    uint8_t status = 0;
    VZ_TRY(vzRead(port, model.column.status, &status, 1));
    // A busy camera ignores the command: the client learns that nothing happened.
    if (status & 1)
        return camera::status::kInactive;
    VZ_TRY(vzWrite(port, model.column.command, &command, 1));
    // The setter returns after busy bit 0 has cleared or the time bound has run out, so the client
    // does not read the table in the middle of a command.
    VZ_TRY(wait_until_register_clear(port, model.column.status, 1, kCommandBoundMs));
    return kAffectedOther;
}

// The command nodes hold no state, so reading one gives 0 without touching the camera.
StatusCode give_zero(VZValue* value) {
    value->value.i = 0;
    return 0;
}

} // namespace

StatusCode p6_get_analoggain(int port, VZValue* value) {
    uint8_t low = 0, high = 0;
    VZ_TRY(vzRead(port, kAnalogGainLow, &low, 1));
    VZ_TRY(vzRead(port, kAnalogGainHigh, &high, 1));
    // The three bits of the mode lie in two registers: mode 6 is low bits 2 and high bit 1, giving
    // 2 + 4.
    value->value.i = (low & 3) | (high & 1) << 2;
    return 0;
}

StatusCode p6_set_analoggain(int port, const VZValue* value) {
    const int32_t g = value->value.i;
    // Just bits 0 to 2 of the value reach the camera, so 9 would be stored as 1.
    VZ_TRY(update_bits(port, kAnalogGainHigh, 1, static_cast<uint8_t>(g >> 2 & 1)));
    VZ_TRY(update_bits(port, kAnalogGainLow, 3, static_cast<uint8_t>(g & 3)));
    return 0;
}

StatusCode p6_get_crosshairsX(int port, VZValue* value) {
    return read_u16(port, kCrosshairsX, &value->value.i);
}

StatusCode p6_set_crosshairsX(int port, const VZValue* value) {
    return write_u16(port, kCrosshairsX, value->value.i);
}

// Leaves the value as the caller passed it and reads no register.
StatusCode p6_get_genicamBinningX(int, VZValue*) {
    return 0;
}

StatusCode p6_get_genicamBinningY(int, VZValue*) {
    return 0;
}

// Accepts the value without storing it.
StatusCode p6_set_genicamBinningX(int, const VZValue*) {
    return kAffectedOther;
}

StatusCode p6_set_genicamBinningY(int, const VZValue*) {
    return kAffectedOther;
}

// ---- Column correction

StatusCode p6_get_colcorrectionCalculate(int, VZValue* value) {
    return give_zero(value);
}

StatusCode p6_get_colcorrectionSaveToFlash(int, VZValue* value) {
    return give_zero(value);
}

// Calculate, save and load share one busy bit, so each is refused while another is still running.
StatusCode p6_set_colcorrectionCalculate(int port, const VZValue*) {
    return run_command(port, kCalculate);
}

StatusCode p6_set_colcorrectionSaveToFlash(int port, const VZValue*) {
    return run_command(port, kSaveToFlash);
}

StatusCode p6_set_colcorrectionLoadFromFlash(int port, const VZValue*) {
    return run_command(port, kLoadFromFlash);
}

// Only names what the client reads again.
StatusCode p6_set_colcorrectionBusyUpdate(int, const VZValue*) {
    return kAffectedOther;
}

StatusCode p6_get_colcorrectionAddress(int, VZValue* value) {
    value->value.i = g_colCorrectionAddress;
    return 0;
}

StatusCode p6_set_colcorrectionAddress(int port, const VZValue* value) {
    // Kept in the module because the data handlers write the address again before each access. It
    // is one variable for all ports.
    g_colCorrectionAddress = value->value.i;
    return write_u16(port, model.column.address, g_colCorrectionAddress);
}

StatusCode p6_get_colcorrectionAddressMax(int port, VZValue* value) {
    // Columns count from 0: a width of 2048 gives 2047.
    value->value.i = k5::sensor_width(port) - 1;
    return 0;
}

StatusCode p6_get_colcorrectionData(int port, VZValue* value) {
    // File transfers use the same address registers, so the chosen column is set again before the
    // data port is read.
    VZ_TRY(write_u16(port, model.column.address, g_colCorrectionAddress));
    uint8_t b = 0;
    VZ_TRY(vzRead(port, model.column.data, &b, 1));
    // The byte is signed: 0xFE reads as -2.
    value->value.i = static_cast<int8_t>(b);
    return 0;
}

StatusCode p6_set_colcorrectionData(int port, const VZValue* value) {
    VZ_TRY(write_u16(port, model.column.address, g_colCorrectionAddress));
    // Keeps the low 8 bits: -2 is written as 0xFE, while 200 would read back as -56.
    const auto b = static_cast<uint8_t>(value->value.i);
    VZ_TRY(vzWrite(port, model.column.data, &b, 1));
    return 0;
}

StatusCode p6_get_colcorrectionFileRead1(int, VZValue* value) {
    return k5::empty_text(value);
}

StatusCode p6_get_colcorrectionFileSave1(int, VZValue* value) {
    return k5::empty_text(value);
}

StatusCode p6_set_colcorrectionFileRead1(int port, const VZValue* value) {
    std::FILE* file = nullptr;
    VZ_TRY(open_table_file(text_of(value), &file));
    std::vector<int8_t> values;
    // The whole file is parsed before anything is written, so a bad token leaves the camera's
    // table unchanged.
    const StatusCode parsed = parse_column_file(file, k5::sensor_width(port), &values);
    // Closed before the parse result is checked, so the early return cannot leak the file.
    std::fclose(file);
    VZ_TRY(parsed);
    // Writes from column 0 as many values as the file had; with a shorter file the remaining
    // columns keep their old correction.
    VZ_TRY(write_table(port, column_port(), 0, reinterpret_cast<const uint8_t*>(values.data()),
                       static_cast<int>(values.size()), kBlock));
    return kAffectedOther;
}

StatusCode p6_set_colcorrectionFileSave1(int port, const VZValue* value) {
    // A negative width would turn into a huge unsigned vector size.
    const int columns = std::max(0, k5::sensor_width(port));
    std::vector<uint8_t> table(static_cast<size_t>(columns));
    // The table is read before the file is saved, so a failed read does not replace an existing
    // file.
    VZ_TRY(read_table(port, column_port(), table.data(), columns, kBlock));
    // The raw bytes become signed again for the text: 0xFF is written as -1.
    return save_table_file(text_of(value),
                           format_column_file(std::vector<int8_t>(table.begin(), table.end())));
}
