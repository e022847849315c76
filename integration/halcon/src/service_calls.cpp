// The operators' parameter reads and writes, each service call checked, integers clamped into
// 32 bits, and the operator error with its text.
#include "service_calls.h"

#include <limits>

namespace velzora {

// The minimum and maximum of 1 make two values an error, H_ERR_WRONG_CONTROL_COUNT. On failure the
// macro returns first and value keeps what it held.
Herror get_int(Hproc_handle proc, int32_t par, Hlong& value) {
    Hcpar p;
    Hlong count = 0;
    VZ_HCALL(proc, HPGetCPar(proc, par, H_INT_PAR, &p, 1, 1, &count));
    value = p.par.l;
    return H_TRUE;
}

// Hands on the pointer it was given without copying the text, so the caller must not free it.
Herror get_string(Hproc_handle proc, int32_t par, const char*& value) {
    Hcpar p;
    Hlong count = 0;
    VZ_HCALL(proc, HPGetCPar(proc, par, H_STRING_PAR, &p, 1, 1, &count));
    value = p.par.s;
    return H_TRUE;
}

// With H_ANY_PAR the caller has to look at value.type before it reads the union.
Herror get_any(Hproc_handle proc, int32_t par, Hcpar& value) {
    Hlong count = 0;
    VZ_HCALL(proc, HPGetCPar(proc, par, H_ANY_PAR, &value, 1, 1, &count));
    return H_TRUE;
}

Herror put_int(Hproc_handle proc, int32_t par, Hlong value) {
    Hcpar p;
    p.type = H_INT_PAR;
    p.par.l = value;
    VZ_HCALL(proc, HPPutCPar(proc, par, &p, 1));
    return H_TRUE;
}

Herror put_real(Hproc_handle proc, int32_t par, double value) {
    Hcpar p;
    p.type = H_REAL_PAR;
    p.par.d = value;
    VZ_HCALL(proc, HPPutCPar(proc, par, &p, 1));
    return H_TRUE;
}

// A null value goes out as an empty text. The cast is needed because the parameter's text pointer
// is not const.
Herror put_string(Hproc_handle proc, int32_t par, const char* value) {
    Hcpar p;
    p.type = H_STRING_PAR;
    p.par.s = const_cast<char*>(value ? value : "");
    VZ_HCALL(proc, HPPutCPar(proc, par, &p, 1));
    return H_TRUE;
}

// 1 << 32 becomes 2147483647; dropping the upper bits would give 0, a valid index.
int32_t to_int32(Hlong value) {
    if (value < std::numeric_limits<int32_t>::min())
        return std::numeric_limits<int32_t>::min();
    if (value > std::numeric_limits<int32_t>::max())
        return std::numeric_limits<int32_t>::max();
    return static_cast<int32_t>(value);
}

// If the text cannot be set, that call's answer is returned in place of kOperatorError.
Herror operator_error(Hproc_handle proc, const std::string& text) {
    VZ_HCALL(proc, HSetErrText(proc, text.c_str()));
    return kOperatorError;
}

} // namespace velzora
