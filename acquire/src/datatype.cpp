// The text of a data type in messages, e.g. "uint 16bits" or "float 32bits".
#include "datatype.h"

namespace orv3d {

std::string DataTypeText(int32_t datatype) {
    const char* kind = (datatype & ORV3D_DATATYPE_FLOAT)    ? "float "
                       : (datatype & ORV3D_DATATYPE_SIGNED) ? "int "
                                                            : "uint ";
    return kind + std::to_string(DataTypeBits(datatype)) + "bits";
}

} // namespace orv3d
