// A plug-in whose open fails, for the wrapper's hand-over.
#include "platform/export.h"

VZ_C_API int vzDeviceOpen(int) {
    return -1016;
}

VZ_C_API int vzDeviceClose(int) {
    return 0;
}
