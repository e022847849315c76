// Variants of the earlier generation: the decimation fixed at 1 and the offset-only correction
// calculation (without a grey reference, or with one that must be validated again).
#include "camera/status_codes.h"
#include "models/access.h"
#include "models/constants.h"
#include "models/correction.h"
#include "models/handlers.h"
#include "models/tokens.h"

using namespace models;

StatusCode models_get_decimationY(int, VZValue* value) {
    value->value.i = 1;
    return 0;
}

StatusCode models_set_decimationY(int, const VZValue*) {
    return model.decimation_set_result;
}

StatusCode models_set_correctionCalculate(int port, const VZValue*) {
    VZ_TRY(run_correction_command(port, model.correction_command_register, 3));
    VZ_TRY(write_bool(port, g_t_correction_val_save, 1));
    VZ_TRY(write_bool(port, g_t_correction_val_black_aux, 0));
    // Models with a grey reference take both references again; the others calculate again.
    VZ_TRY(write_bool(port,
                      model.calculate_needs_grey_again ? g_t_correction_val_grey_aux
                                                       : g_t_correction_val_calculate,
                      0));
    VZ_TRY(update_correction_widgets(port));
    return camera::status::kAffectedOther;
}
