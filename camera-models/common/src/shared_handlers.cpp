// Handlers several families share: the colour fine gains (fixed point 3.13 in a 2-byte register
// each) and the odd/even exposure switch.
#include "camera/status_codes.h"
#include "models/access.h"
#include "models/constants.h"
#include "models/fixed_point.h"
#include "models/handlers.h"
#include "models/tokens.h"

using namespace models;

namespace {

// Converts the colour fine gains between a float and the raw number in each colour's auxiliary
// property, and passes the odd/even switch through unchanged. The colour handlers differ only in
// the token they hand to the two helpers, so the number format and the update hold are decided in
// one place.
StatusCode get_colour_gain(int port, PropertyToken aux, VZValue* value) {
    int32_t raw = 0;
    VZ_TRY(read_int(port, aux, &raw));
    // With 13 fraction bits one raw step is 1/8192, so 0x2000 reads as 1.0.
    return fixPoint2Float(3, 13, raw, &value->value.f);
}

StatusCode set_colour_gain(int port, PropertyToken aux, const VZValue* value) {
    // Where the model asks for the hold, the register write sits between lock_update_register and
    // update_register; other models get the write alone.
    if (model.colour_gain_hold)
        VZ_TRY(lock_update_register(port));
    int32_t raw = 0;
    // The conversion comes before the write, so a gain that 3 integer bits cannot hold, such as
    // 8.0, returns its error and the register keeps its value.
    VZ_TRY(Float2fixPoint(3, 13, value->value.f, &raw));
    VZ_TRY(write_int(port, aux, raw));
    if (model.colour_gain_hold)
        VZ_TRY(update_register(port));
    // Success is kAffectedOther here and not 0, unlike in the getters.
    return camera::status::kAffectedOther;
}

} // namespace

StatusCode models_get_colorFinegainBlue(int port, VZValue* value) {
    return get_colour_gain(port, g_t_color_fine_gain_blue_aux, value);
}

StatusCode models_get_colorFinegainGreen1(int port, VZValue* value) {
    return get_colour_gain(port, g_t_color_fine_gain_green1_aux, value);
}

StatusCode models_get_colorFinegainGreen2(int port, VZValue* value) {
    return get_colour_gain(port, g_t_color_fine_gain_green2_aux, value);
}

StatusCode models_get_colorFinegainRed(int port, VZValue* value) {
    return get_colour_gain(port, g_t_color_fine_gain_red_aux, value);
}

StatusCode models_set_colorFinegainBlue(int port, const VZValue* value) {
    return set_colour_gain(port, g_t_color_fine_gain_blue_aux, value);
}

StatusCode models_set_colorFinegainGreen1(int port, const VZValue* value) {
    return set_colour_gain(port, g_t_color_fine_gain_green1_aux, value);
}

StatusCode models_set_colorFinegainGreen2(int port, const VZValue* value) {
    return set_colour_gain(port, g_t_color_fine_gain_green2_aux, value);
}

StatusCode models_set_colorFinegainRed(int port, const VZValue* value) {
    return set_colour_gain(port, g_t_color_fine_gain_red_aux, value);
}

StatusCode models_get_enOddEven(int port, VZValue* value) {
    return vzDevice_GetProperty(port, g_t_en_odd_even_aux, value);
}
