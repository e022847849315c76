// A module without `wait`: the C library it links has one, and a lookup must not return that.
#include "platform/export.h"

VZ_C_API int init() {
    return 9;
}
