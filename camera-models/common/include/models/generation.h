#pragma once
// The later generation's common handlers (generation.def, later_generation.def) and the handlers of
// the family module that they call by their tree names.
#include "camera/device_access.h"
#include "models/exposure.h"

#include <cstdint>

#define VZ_HANDLER_PREFIX models
#define VZ_HANDLER_LIST "models/generation.def"
#include "models/declare_handlers.h"
#define VZ_HANDLER_PREFIX models
#define VZ_HANDLER_LIST "models/later_generation.def"
#include "models/declare_handlers.h"

// From the family modules.
StatusCode get_exptime(int port, VZValue* value);
StatusCode set_exptime(int port, const VZValue* value);
StatusCode get_mroiEnable(int port, VZValue* value);
StatusCode get_mroi_htot(int port, VZValue* value);
StatusCode get_decimationY(int port, VZValue* value);
StatusCode get_triggerCFR(int port, VZValue* value);
StatusCode get_levelControlled(int port, VZValue* value);
StatusCode set_levelControlled(int port, const VZValue* value);
StatusCode update_trigger_widgets(int port);
StatusCode lock_update_register(int port);
StatusCode update_register(int port);

namespace models {

// Registers a family's handlers never take from the register cache.
struct VolatileRegister {
    uint32_t address, length;
};

// Marks every cache entry of the port unknown, then `registers` never cached, in their order.
void mark_volatile(int port, const VolatileRegister* registers, int count);

// The rows the camera reads out: the region total with regions on, else the window height after
// row decimation, (H - 1) / D + 1. Cameras without regions or decimation leave those out.
StatusCode read_out_rows(int port, int32_t* rows, bool regions = true, bool decimation = true);

// The trigger source's enables for source 0 (free running), 1 (interface) or 2 (IO), in the
// order free running, interface, IO; any other source writes nothing.
StatusCode write_trigger_enables(int port, int32_t source);

// A setter's value in steps of `step`: a spin step up by one (current + 1) becomes current + 1 +
// step, and the value is then lowered to a multiple of the step.
int32_t step_value(int32_t value, int32_t current, int32_t step);

// A position or size and its partner register along the same axis (2-byte registers): when the
// two pass the sensor's `extent`, the partner gives way (a size moves the position back, a
// position cuts the size, to a multiple of `partner_step`), then `v` is written. 6 when the
// partner changed, else 0. A position register holds its value plus `own_offset` or
// `partner_offset` (sensor coordinates).
StatusCode fit_within(int port, uint32_t own, uint32_t partner, int32_t v, int32_t extent,
                      int32_t partner_step = 1, int32_t own_offset = 0, int32_t partner_offset = 0);

} // namespace models
