// The C++ interface's operator numbers: the package offset asked once, and an operator exception
// while the package is not loaded.
#include "halcon/HalconCpp.h"
#include "interface_offset.h"

namespace velzora {

namespace {

std::atomic<int32_t> g_offset{-1};

void call_operator_zero() {
    HalconAPI::Hphandle call = nullptr;
    HalconAPI::PreCall(0, &call);
    HalconAPI::PostCall(call, H_TRUE);
}

} // namespace

Hlong cpp_operator(int32_t index) {
    const int32_t first = package_offset(g_offset, call_operator_zero);
    if (first < 0)
        HalconCpp::HOperatorException::Throw(index, H_ERR_PACKAGE_NOT_LOADED);
    return first + index;
}

} // namespace velzora
