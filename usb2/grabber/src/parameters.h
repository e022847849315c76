#pragma once
// The parameter table: each id with its name, value type and set and get actions.
#include "board_state.h"

#include <span>

namespace usb2grabber {

enum class ParamType { I32, F64, CcSel4 };

struct ParameterValue {
    int32_t i = 0;
    double d = 0;
    int32_t cc[4] = {};
};

struct Parameter {
    int32_t id;
    const char* name;
    ParamType type;
    // Returns 0, or -2070 for a value the timing formulas cannot take.
    int32_t (*set)(FgBoardState&, const ParameterValue&);
    // `in` holds what the caller put into the value memory (picture lookups read it).
    void (*get)(FgBoardState&, ParameterValue& inout, int32_t port);
};

std::span<const Parameter> parameters();
const Parameter* find_parameter(int32_t id);

// Buffer lookups the frame path shares.
int32_t find_buffer_of_picture(const FgBoardState& s, int32_t picture);

} // namespace usb2grabber
