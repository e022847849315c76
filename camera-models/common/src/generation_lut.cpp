// The later generation's region-LUT rectangle: position and size of the table LUT.Index selects,
// in four 2-byte registers that are no properties of the tree (positions in the family's sensor
// coordinates), kept inside the sensor. The X and
// W setters move in the family's step.
#include "camera/framework.h"
#include "camera/status_codes.h"
#include "models/access.h"
#include "models/constants.h"
#include "models/generation.h"

using namespace models;

namespace {

constexpr StatusCode kChanged = camera::status::kAffectedOther;

StatusCode give(int port, uint32_t address, VZValue* value, int32_t offset = 0) {
    VZ_TRY(read_word(port, address, &value->value.i));
    value->value.i -= offset;
    return 0;
}

int32_t position_offset() {
    return model.lut_position_offset;
}

int32_t sensor_width(int port) {
    return camera::device_record(port)->sensor_width;
}

int32_t sensor_height(int port) {
    return camera::device_record(port)->sensor_height;
}

} // namespace

int32_t models::step_value(int32_t value, int32_t current, int32_t step) {
    if (value == current + 1)
        value = current + 1 + step;
    return value - value % step;
}

StatusCode models::fit_within(int port, uint32_t own, uint32_t partner, int32_t v, int32_t extent,
                              int32_t partner_step, int32_t own_offset, int32_t partner_offset) {
    int32_t other = 0;
    VZ_TRY(read_word(port, partner, &other));
    other -= partner_offset;
    StatusCode result = 0;
    if (v + other > extent) {
        const int32_t room = extent - v;
        VZ_TRY(write_word(port, partner, room - room % partner_step + partner_offset));
        result = kChanged;
    }
    VZ_TRY(write_word(port, own, v + own_offset));
    return result;
}

namespace {

// X or W of the rectangle in the family's step, the partner giving way at the sensor's edge; the
// position is X (or the partner of W).
StatusCode set_stepped(int port, const VZValue* value, uint32_t own, uint32_t partner,
                       bool own_is_position) {
    const int32_t own_offset = own_is_position ? position_offset() : 0;
    const int32_t partner_offset = own_is_position ? 0 : position_offset();
    int32_t current = 0;
    VZ_TRY(read_word(port, own, &current));
    const int32_t v = step_value(value->value.i, current - own_offset, model.lut_step);
    VZ_TRY(fit_within(port, own, partner, v, sensor_width(port), 1, own_offset, partner_offset));
    writable(value)->value.i = v;
    return kChanged;
}

} // namespace

StatusCode models_get_lutX(int port, VZValue* value) {
    return give(port, model.lut_x, value, position_offset());
}

StatusCode models_get_lutY(int port, VZValue* value) {
    return give(port, model.lut_y, value, position_offset());
}

StatusCode models_get_lutW(int port, VZValue* value) {
    return give(port, model.lut_w, value);
}

StatusCode models_get_lutH(int port, VZValue* value) {
    return give(port, model.lut_h, value);
}

StatusCode models_set_lutW(int port, const VZValue* value) {
    return set_stepped(port, value, model.lut_w, model.lut_x, false);
}

StatusCode models_set_lutX(int port, const VZValue* value) {
    return set_stepped(port, value, model.lut_x, model.lut_w, true);
}

StatusCode models_set_lutH(int port, const VZValue* value) {
    VZ_TRY(fit_within(port, model.lut_h, model.lut_y, value->value.i, sensor_height(port), 1, 0,
                      position_offset()));
    return kChanged;
}

StatusCode models_set_lutY(int port, const VZValue* value) {
    return fit_within(port, model.lut_y, model.lut_h, value->value.i, sensor_height(port), 1,
                      position_offset());
}

StatusCode models_set_lutMax(int port, const VZValue*) {
    VZ_TRY(write_word(port, model.lut_x, position_offset()));
    VZ_TRY(write_word(port, model.lut_y, position_offset()));
    VZ_TRY(write_word(port, model.lut_w, sensor_width(port)));
    VZ_TRY(write_word(port, model.lut_h, sensor_height(port)));
    return kChanged;
}
