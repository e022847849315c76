#pragma once
// Helpers around orv3d_datatype.
#include <cstdint>
#include <string>

#include "acquire/frame.h"

namespace orv3d {

inline int DataTypeBits(int32_t datatype) {
    return datatype & ORV3D_DATATYPE_BITS_MASK;
}

// Bytes that one sample takes.
inline int DataTypeBytes(int32_t datatype) {
    return (DataTypeBits(datatype) + 7) / 8;
}

// "float 32bits", "int 16bits", "uint 8bits": the text of a data type in messages.
std::string DataTypeText(int32_t datatype);

} // namespace orv3d
