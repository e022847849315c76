#pragma once
// One row of the operator table the package registers (generated from operators.table).
#include "halcon/hpackage.h"

namespace velzora {

struct ExtraField {
    int32_t field;
    int32_t sub; // -1: a field without sub-index
    Hlong value;
};

struct OperatorRow {
    int32_t index;
    const char* name;
    const char* cName;
    HOperatorFunc function;
    int32_t counts[4]; // iconic in, iconic out, control in, control out
    const char* controlIn;
    const char* controlOut;
    Hlong operatorClass;
    ExtraField extras[5];
    int32_t extraCount;
};

} // namespace velzora
