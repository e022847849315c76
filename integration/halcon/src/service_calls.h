#pragma once
// How the operators call the runtime: every service call that does not answer H_TRUE ends the
// operator with its answer and is reported with its place.
#include "halcon/hpackage.h"

#include <string>

namespace velzora {

#define VZ_HCALL(proc, call)                                                                       \
    do {                                                                                           \
        const Herror vz_answer_ = (call);                                                          \
        if (vz_answer_ != H_TRUE) {                                                                \
            HProcessErr(proc, #call, __FILE__, __LINE__, vz_answer_);                              \
            return vz_answer_;                                                                     \
        }                                                                                          \
    } while (0)

// Passes on the answer of a function of the package's own that reported its failing call already.
#define VZ_HPASS(call)                                                                             \
    do {                                                                                           \
        const Herror vz_answer_ = (call);                                                          \
        if (vz_answer_ != H_TRUE)                                                                  \
            return vz_answer_;                                                                     \
    } while (0)

// The package's own error: operator failures other than the runtime's.
inline constexpr Herror kOperatorError = 9001;

// One value of control input `par`.
Herror get_int(Hproc_handle proc, int32_t par, Hlong& value);
Herror get_string(Hproc_handle proc, int32_t par, const char*& value);
Herror get_any(Hproc_handle proc, int32_t par, Hcpar& value);

// One value to control output `par`.
Herror put_int(Hproc_handle proc, int32_t par, Hlong value);
Herror put_real(Hproc_handle proc, int32_t par, double value);
Herror put_string(Hproc_handle proc, int32_t par, const char* value);

// A runtime integer as the int32 the libraries take, held at the int32 limits.
int32_t to_int32(Hlong value);

// Sets the operator's error text and answers kOperatorError.
Herror operator_error(Hproc_handle proc, const std::string& text);

} // namespace velzora
