// The Brenn-G6 camera commands (register update, sensor, test image), the test-image upload from a
// bitmap, the black-level difference, the exposure row offsets behind their firmware gate and the
// interface text.
#include "brenn/brenn.h"
#include "brenn/handlers.h"
#include "camera/status_codes.h"
#include "k5/k5.h"
#include "models/access.h"
#include "models/bitmap.h"
#include "models/poll.h"
#include "models/text_buffer.h"

#include <algorithm>

using namespace models;

namespace {

// Carries out the camera's commands and the properties that need more than one register access.
// Command setters ignore their value and write a fixed code, and their getters give 0. The
// test-image upload combines a bitmap file with the offsets held in brenn::test_image and writes
// it row by row through an address and a data register. The row offsets share one getter and one
// setter, both behind a check of the microcontroller revision.
constexpr uint32_t kRegisterUpdate = 0x29;
// The address register takes three bytes, low byte first; the data register takes one pixel a
// write.
constexpr uint32_t kTestImageData = 0x8B, kTestImageAddress = 0x8C;

StatusCode zero(VZValue* value) {
    value->value.i = 0;
    return 0;
}

// A command the camera clears when done.
StatusCode run_test_image_command(int port, int32_t code) {
    // The wait keeps the caller from sending the next command while the camera still works on this
    // one; kCommandBoundMs bounds it.
    VZ_TRY(write_mode(port, g_t_test_image_command_aux, code));
    return wait_until_clear(port, g_t_test_image_command_aux, 0x07, kCommandBoundMs);
}

// The row offsets exist from microcontroller revision 2.2 on (both parts at least 2).
StatusCode offsets_offered(int port) {
    int32_t major = 0, minor = 0;
    VZ_TRY(read_int(port, g_t_uc_revision_major, &major));
    VZ_TRY(read_int(port, g_t_uc_revision_minor, &minor));
    // The two parts are compared separately, not as one version number: 2.2 and 3.5 pass, 1.9 and
    // 2.1 give kUnknownProperty.
    return major < 2 || minor < 2 ? camera::status::kUnknownProperty : 0;
}

StatusCode get_row_offset(int port, PropertyToken aux, VZValue* value) {
    // Set before the check, so the caller finds 0 and not an old value when the revision has no
    // offsets.
    value->value.i = 0;
    VZ_TRY(offsets_offered(port));
    VZ_TRY(read_into(port, aux, value));
    return 0;
}

StatusCode set_row_offset(int port, PropertyToken aux, const VZValue* value) {
    // Checked first, so nothing is written to a camera without these offsets.
    VZ_TRY(offsets_offered(port));
    VZ_TRY(write_int(port, aux, value->value.i));
    return 0;
}

} // namespace

StatusCode brenn_get_updateRegister_update(int, VZValue* value) {
    return zero(value);
}

// Writes 1 to the register and waits until it reads back as clear, so the update is done when this
// returns.
StatusCode brenn_set_updateRegister_update(int port, const VZValue*) {
    const uint8_t one = 1;
    VZ_TRY(vzWrite(port, kRegisterUpdate, &one, 1));
    VZ_TRY(wait_until_register_clear(port, kRegisterUpdate, 0xFF, kCommandBoundMs));
    return 0;
}

StatusCode brenn_get_sensorResetMemory(int, VZValue* value) {
    return zero(value);
}

// Shares its command field with the calibration: code 1 here, 2 there. Unlike the test-image
// commands, neither waits for the field to clear.
StatusCode brenn_set_sensorResetMemory(int port, const VZValue*) {
    VZ_TRY(write_mode(port, g_t_sensor_command_aux, 1));
    return 0;
}

StatusCode brenn_get_sensorCalibration(int, VZValue* value) {
    return zero(value);
}

StatusCode brenn_set_sensorCalibration(int port, const VZValue*) {
    VZ_TRY(write_mode(port, g_t_sensor_command_aux, 2));
    return 0;
}

StatusCode brenn_get_testimageLoadFromFlash(int, VZValue* value) {
    return zero(value);
}

// The codes of the test-image command field are 3 to load, 2 to save and 4 to capture; the bitmap
// upload uses 1 to begin and 0 to end.
StatusCode brenn_set_testimageLoadFromFlash(int port, const VZValue*) {
    return run_test_image_command(port, 3);
}

StatusCode brenn_get_testimageSaveToFlash(int, VZValue* value) {
    return zero(value);
}

StatusCode brenn_set_testimageSaveToFlash(int port, const VZValue*) {
    return run_test_image_command(port, 2);
}

StatusCode brenn_get_testimageCaptureImage(int, VZValue* value) {
    return zero(value);
}

StatusCode brenn_set_testimageCaptureImage(int port, const VZValue*) {
    return run_test_image_command(port, 4);
}

StatusCode brenn_get_testimageOffsetX(int, VZValue* value) {
    return egen::give_offset(brenn::test_image.x, value);
}

// Kept in the module and not sent to the camera: the port is ignored, and the value takes effect
// at the next upload, on whichever port that is.
StatusCode brenn_set_testimageOffsetX(int, const VZValue* value) {
    return egen::take_offset(&brenn::test_image.x, value);
}

StatusCode brenn_get_testimageOffsetY(int, VZValue* value) {
    return egen::give_offset(brenn::test_image.y, value);
}

StatusCode brenn_set_testimageOffsetY(int, const VZValue* value) {
    return egen::take_offset(&brenn::test_image.y, value);
}

// The path of the last upload is not kept, so reading gives an empty text, in the buffer g_str.
StatusCode brenn_get_fileRead2(int, VZValue* value) {
    g_str[0] = '\0';
    value->value.p = g_str;
    return 0;
}

// An 8-bit bitmap into the test-image memory at the offsets, one byte a write; nothing goes past
// a memory row or the memory's addresses.
StatusCode brenn_set_fileRead2(int port, const VZValue* value) {
    const char* path = text_of(value);
    Bitmap bmp;
    // Read before the first write, so a file that cannot be used leaves the camera as it was.
    VZ_TRY(read_bitmap(path ? path : "", {8}, &bmp));
    // Negative offsets count as 0. The clamp must come before the cast, which would turn -1 into
    // 4294967295.
    const auto ox = static_cast<uint32_t>(std::max(brenn::test_image.x, 0));
    const auto oy = static_cast<uint32_t>(std::max(brenn::test_image.y, 0));
    // At column 2000 there is room for 48 pixels, so a row of 100 loses its last 52. From column
    // 2048 on the room is 0 and no pixel is sent.
    const uint32_t room = ox < brenn::kTestImageRow ? brenn::kTestImageRow - ox : 0;
    const uint32_t w = std::min(static_cast<uint32_t>(bmp.width), room);
    VZ_TRY(write_bool(port, g_t_test_image_enable, 0));
    VZ_TRY(write_mode(port, g_t_test_image_command_aux, 1));
    for (int32_t y = 0; y < bmp.height; ++y) {
        // With offsets 100 and 3, bitmap row 2 starts at 100 + 5 * 2048 = 10340, sent as the bytes
        // 0x64, 0x28, 0x00.
        const uint32_t address = ox + (oy + static_cast<uint32_t>(y)) * brenn::kTestImageRow;
        // The memory holds 2048 rows, so with a row offset of 2040 the first 8 bitmap rows are
        // written and the rest dropped.
        if (address + w > brenn::kTestImageAddresses)
            break;
        const uint8_t at[3] = {static_cast<uint8_t>(address), static_cast<uint8_t>(address >> 8),
                               static_cast<uint8_t>(address >> 16)};
        // Sent once a row: the loop below writes data bytes alone and relies on the camera to step
        // the address after each.
        VZ_TRY(vzWrite(port, kTestImageAddress, at, 3));
        for (uint32_t x = 0; x < w; ++x) {
            const uint8_t b = bmp.grey(static_cast<int32_t>(x), y);
            VZ_TRY(vzWrite(port, kTestImageData, &b, 1));
        }
    }
    // Also reached when the loop stopped early, so a shortened image is closed like a full one.
    VZ_TRY(write_mode(port, g_t_test_image_command_aux, 0));
    return 0;
}

StatusCode brenn_get_voltagesBlackLevelOffset(int port, VZValue* value) {
    int32_t ref = 0, clamp = 0;
    VZ_TRY(read_int(port, g_t_voltages_vref3, &ref));
    VZ_TRY(read_int(port, g_t_voltages_vclamp3, &clamp));
    value->value.i = ref - clamp;
    return 0;
}

// Moves the reference and leaves the clamp alone: with a clamp of 250, an offset of 50 writes 300,
// and the getter gives 300 - 250 = 50. A later change of the clamp therefore changes the offset
// read.
StatusCode brenn_set_voltagesBlackLevelOffset(int port, const VZValue* value) {
    int32_t clamp = 0;
    VZ_TRY(read_int(port, g_t_voltages_vclamp3, &clamp));
    VZ_TRY(write_int(port, g_t_voltages_vref3, clamp + value->value.i));
    return 0;
}

// Makes the getter and setter of one row offset; name becomes part of the handler names, and aux
// is the token behind them.
#define BRENN_ROW_OFFSET(name, aux)                                                                \
    StatusCode brenn_get_##name(int port, VZValue* value) {                                        \
        return get_row_offset(port, aux, value);                                                   \
    }                                                                                              \
    StatusCode brenn_set_##name(int port, const VZValue* value) {                                  \
        return set_row_offset(port, aux, value);                                                   \
    }
BRENN_ROW_OFFSET(expRowLineOffset, g_t_exp_row_line_offset_aux)
BRENN_ROW_OFFSET(expRowLineOffset1, g_t_exp_row_line_offset1_aux)
BRENN_ROW_OFFSET(expRowAreaOffset, g_t_exp_row_area_offset_aux)
BRENN_ROW_OFFSET(backupExpRowLineOffset, g_t_backup_exp_row_line_offset_aux)
BRENN_ROW_OFFSET(backupExpRowLineOffset1, g_t_backup_exp_row_line_offset1_aux)
BRENN_ROW_OFFSET(backupExpRowAreaOffset, g_t_backup_exp_row_area_offset_aux)
#undef BRENN_ROW_OFFSET

StatusCode brenn_get_infoInterface(int, VZValue* value) {
    // Reading the text also marks the property inactive, as there is nothing to set.
    set_inactive(g_t_info_interface, true);
    return k5::give_text("CameraLink Full", value);
}
