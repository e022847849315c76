// A module that defines the entry points a lookup must find.
#include "platform/export.h"

VZ_C_API int init() {
    return 7;
}
VZ_C_API int wait(int timeout) {
    return timeout + 1;
}
