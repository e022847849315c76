#pragma once
// Where an uploaded image lands (column, row): kept in the plug-in only, once per loaded plug-in,
// zero at load. The offset properties of the stored and test images read and write it.
#include "camera/device_access.h"

#include <cstdint>

namespace egen {

struct ImageOffsets {
    int32_t x = 0;
    int32_t y = 0;
};

inline StatusCode give_offset(int32_t offset, VZValue* value) {
    value->value.i = offset;
    return 0;
}

inline StatusCode take_offset(int32_t* offset, const VZValue* value) {
    *offset = value->value.i;
    return 0;
}

} // namespace egen
