// One step of the correction workflow, shared by every family's correction commands.
#include "models/correction.h"

#include "models/access.h"
#include "models/poll.h"

namespace models {

StatusCode run_correction_command(int port, uint32_t command_register, uint8_t code) {
    VZ_TRY(vzWrite(port, command_register, &code, 1));
    return wait_until_register_clear(port, command_register, 0x07, kCommandBoundMs);
}

} // namespace models
