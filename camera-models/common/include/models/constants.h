#pragma once
// The constants of the shared handlers that differ between families: each plug-in's generated
// binding defines `models::model` from the plug-in's line in the model list (keys models.<name>),
// the defaults below where the line says nothing.
#include "camera/device_access.h"

#include <cstdint>

namespace models {

struct ModelConstants {
    // The colour fine-gain setters take the update hold around their write.
    bool colour_gain_hold = false;
    // What the fixed decimation's setter answers (-992: not available with this camera).
    StatusCode decimation_set_result = -992;
    // The register of the correction commands (one byte, busy while bits 0-2 are set).
    uint32_t correction_command_register = 0x82;
};

extern const ModelConstants model;

} // namespace models
