#pragma once
// The calling machinery of the runtime stand-in that the C and C++ interface libraries put their
// forms on: one record per operator call, from begin_call to end_call. A record is used by one
// thread; inputs are stored before run_call, outputs loaded after it.
#include "halcon/hdatabase.h"

#include <string>
#include <vector>

namespace hstandin {

struct Value {
    int32_t type = H_INT_PAR;
    Hlong l = 0;
    double d = 0.0;
    std::string s;
};
using Tuple = std::vector<Value>;

VZ_EXPORT Value make_value(Hlong l);
VZ_EXPORT Value make_value(double d);
VZ_EXPORT Value make_value(const char* s);

// A record for operator number `op`; H_ERR_UNKNOWN_OPERATOR when there is none.
VZ_EXPORT Herror begin_call(Hlong op, HProcCall** call);
// Iconic inputs from 1; the call keeps its own handle.
VZ_EXPORT Herror store_object(HProcCall* call, int32_t par, Hobject object);
// Control inputs from 0.
VZ_EXPORT Herror store_control(HProcCall* call, int32_t par, Tuple values);
// Runs the operator; its answer.
VZ_EXPORT Herror run_call(HProcCall* call);
// Iconic outputs from 1, as a new handle of the caller's.
VZ_EXPORT Herror load_object(HProcCall* call, int32_t par, Hobject* object);
// Control outputs from 0.
VZ_EXPORT Herror load_control(HProcCall* call, int32_t par, Tuple* values);
// The operator number and the extended error text of the call.
VZ_EXPORT Hlong call_operator(const HProcCall* call);
VZ_EXPORT std::string call_error_text(const HProcCall* call);
// Frees the record and what the call made and nobody adopted. A null call is ignored.
VZ_EXPORT void end_call(HProcCall* call);

// Text of a code for messages ("error #<code>").
VZ_EXPORT std::string error_text(Herror code);

} // namespace hstandin
