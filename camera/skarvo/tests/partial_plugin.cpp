// A plug-in that offers only the open and close of the device-access interface, for the
// wrapper's handling of functions a plug-in lacks.
#include "platform/export.h"

VZ_C_API int vzDeviceOpen(int) {
    return 0;
}

VZ_C_API int vzDeviceClose(int) {
    return 0;
}
