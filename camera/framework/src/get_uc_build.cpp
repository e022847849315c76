// The microcontroller build: -1 on cameras whose header major revision is 0, else the raw build
// register.
#include "camera/framework.h"

StatusCode get_ucBuild(int port, VZValue* value) {
    VZValue major{};
    const StatusCode s = vzDevice_GetProperty(port, g_t_h_major, &major);
    if (s < 0)
        return s;
    value->value.i = -1;
    if (major.value.i != 0)
        return vzDevice_GetProperty(port, g_t_uc_build_aux, value);
    return 0;
}
