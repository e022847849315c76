// The C interface's operator calls: the package offset asked once, then each call begun at
// offset plus index.
#include "halcon/halconc.h"
#include "interface_offset.h"

namespace velzora {

namespace {

std::atomic<int32_t> g_offset{-1};

void call_operator_zero() {
    Hphandle call = nullptr;
    if (HcPreCall(0, &call) == H_TRUE)
        HcPostCall(call, H_TRUE);
}

} // namespace

Herror begin_c_call(int32_t index, HProcCall** call) {
    *call = nullptr;
    const int32_t first = package_offset(g_offset, call_operator_zero);
    if (first < 0)
        return H_ERR_PACKAGE_NOT_LOADED;
    return HcPreCall(first + index, call);
}

} // namespace velzora
