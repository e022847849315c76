// The later generation's interface and baud-rate texts and its sensor temperatures (1/16 degree
// fixed point, always).
#include "camera/status_codes.h"
#include "models/access.h"
#include "models/fixed_point.h"
#include "models/generation.h"
#include "models/text_buffer.h"
#include "models/tokens.h"

#include <cstdio>

using namespace models;

namespace {

// Both sensors share this path and differ only in the property read. A raw 0x1A40 becomes 26.25,
// and a failed read returns before the value is touched.
StatusCode temperature(int port, PropertyToken aux, VZValue* value) {
    int32_t raw = 0;
    VZ_TRY(read_int(port, aux, &raw));
    value->value.f = TempFixPoint2Float(raw);
    return 0;
}

} // namespace

// The text is fixed and the port is not asked, so this works without any camera access.
StatusCode models_get_infoInterface(int, VZValue* value) {
    std::snprintf(g_str, sizeof g_str, "%s", "CameraLink Base");
    value->value.p = g_str;
    return 0;
}

// The rate is queried before g_str is written, so a failed query leaves the previous text in
// place.
StatusCode models_get_infoBaudrate(int port, VZValue* value) {
    int baud = 0;
    VZ_TRY(vzGetBaudRate(port, &baud));
    std::snprintf(g_str, sizeof g_str, "%d", baud);
    value->value.p = g_str;
    return 0;
}

StatusCode models_get_temperatureSensorLocal(int port, VZValue* value) {
    return temperature(port, g_t_temperature_sensor_local_aux, value);
}

StatusCode models_get_temperatureSensorRemote(int port, VZValue* value) {
    return temperature(port, g_t_temperature_sensor_remote_aux, value);
}
