// The Norrel-C9 replacements: the cameras have no line masks, the window rows stay active and
// the read-out time counts the window's lines.
#include "classic/c9.h"
#include "camera/status_codes.h"
#include "classic/classic.h"
#include "classic/handlers.h"
#include "classic/tokens.h"
#include "models/access.h"

using namespace classic;

// Replaces the classic line-mask handlers with ones that touch no register: reads give off,
// inactive or an unchanged value, and writes are accepted without effect. Saving defaults and the
// read-out time still run the shared classic code, with its mask argument false.
#define VZ_HANDLER_PREFIX classic_c9
#define VZ_HANDLER_LIST "classic/c9.def"
#include "models/declare_handlers.h"

namespace st = camera::status;

StatusCode classic_c9_initMROI(int) {
    return 0;
}

StatusCode classic_c9_update_woi_widgets(int) {
    // The false clears the inactive mark on both row properties.
    models::set_all({g_t_window_y, g_t_window_h}, false);
    return 0;
}

StatusCode classic_c9_set_savedefaults(int port, const VZValue*) {
    return store_defaults(port, false);
}

StatusCode classic_c9_calc_ro_time(int port, float* ms) {
    return readout_ms(port, false, ms);
}

StatusCode classic_c9_get_enMROI(int, VZValue* value) {
    value->value.i = 0;
    return 0;
}

StatusCode classic_c9_set_enMROI(int, const VZValue*) {
    return 0;
}

StatusCode classic_c9_get_mroi_index(int, VZValue*) {
    // The caller's value is left as it was passed in.
    return 0;
}

StatusCode classic_c9_set_mroi_index(int, const VZValue*) {
    // Nothing is stored; the status only reports that other properties may have changed.
    return st::kAffectedOther;
}

StatusCode classic_c9_get_mroi_y(int, VZValue*) {
    return 0;
}

StatusCode classic_c9_set_mroi_y(int, const VZValue*) {
    return st::kAffectedOther;
}

StatusCode classic_c9_get_mroi_h(int, VZValue*) {
    return 0;
}

StatusCode classic_c9_set_mroi_h(int, const VZValue*) {
    return st::kAffectedOther;
}

StatusCode classic_c9_get_mroi_htot(int, VZValue*) {
    // Marks the total height as inactive instead of giving a number.
    return st::kInactive;
}
