#pragma once
// The constants of the shared handlers that differ between families: each plug-in's generated
// binding defines `models::model` from the plug-in's line in the model list (keys models.<name>),
// the defaults below where the line says nothing.
#include "camera/device_access.h"
#include "models/data_port.h"
#include "models/table_files.h"

#include <cstdint>

namespace models {

struct ModelConstants {
    // The colour fine-gain setters take the update hold around their write.
    bool colour_gain_hold = false;
    // What the fixed decimation's setter answers (-992: not available with this camera).
    StatusCode decimation_set_result = -992;
    // After the calculation the grey reference is validated again (the E-generation models)
    // instead of the calculation itself (models without a grey reference).
    bool calculate_needs_grey_again = false;
    // The register of the correction commands (one byte, busy while bits 0-2 are set).
    uint32_t correction_command_register = 0x82;
    // The region table and the LUTs behind their data ports.
    DataPort region_port{0x201, 0x202, 0x200};
    DataPort lut_port{0xD2, 0xD3, 0xD1};
    // How the region table holds its entries.
    MroiFormat mroi = kMroiFirstLast;

    // ---- The later generation's common handlers (models/generation.def)
    // The software trigger pulse: 1 to register A, 1 to B, 0 to A.
    uint32_t sw_trigger_a = 0x50;
    uint32_t sw_trigger_b = 0x45;
    // The region-LUT rectangle of the selected table (2-byte position and size registers) and
    // the step of its X and W setters (2 or 16).
    uint32_t lut_x = 0x154, lut_y = 0x156, lut_w = 0x158, lut_h = 0x15A;
    int32_t lut_step = 2;
    // What the rectangle's position registers hold beyond the image's column and row (sensor
    // coordinates).
    int32_t lut_position_offset = 0;
    // Window.X and Window.Y maxima below the sensor width and height.
    int32_t window_x_max_offset = 2;
    int32_t window_y_max_offset = 1;
    // The single-precision maximum interface data rate (in millionths).
    uint32_t data_rate_register = 0x848;
    // What the GenICam DecimationY placeholder setter answers.
    StatusCode genicam_decimation_y_result = 0;
    // The constant frame rate's setter takes the update hold itself.
    bool cfr_hold = false;
    // The interleave timing of a camera read at one pixel a clock counts whole lines of W (the
    // Lumovo models) instead of W / 2.
    bool interleave_single_tap_full_line = false;
    // The clock phase byte and its backup.
    uint32_t clock_phase_register = 0x108;
    uint32_t clock_phase_backup_register = 0x300F;
};

extern const ModelConstants model;

} // namespace models
