#pragma once
// One step of the cameras' correction workflow: the command code as one byte to the command
// register, then the register polled until its bits 0-2 read 0 (bounded, then -1019).
#include "camera/device_access.h"

#include <cstdint>

namespace models {

StatusCode run_correction_command(int port, uint32_t command_register, uint8_t code);

} // namespace models
