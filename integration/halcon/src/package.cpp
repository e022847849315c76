// The package entry: the runtime's HXPkgInit opens the package's operator numbers and registers
// the 15 operators in index order, each with the same sequence of fields.
#include "VelzoraPackage/VelzoraPackage.h"
#include "operators.h"
#include "registration.h"
#include "service_calls.h"

#include <atomic>

namespace velzora {

namespace {

#include "operator_table.inc"

// 12.0.2, and the package flags.
constexpr int32_t kVersion = (12 << 16) + (0 << 8) + 2;
// The shifted value still fits in int32_t: 0x0400 << 16 is 0x04000000, and with the low bit set
// 0x04000001.
constexpr int32_t kFlags = (0x0400 << 16) | 1;

// Stays -1 until HXPkgInit has stored the offset, so HVelzoraPackageGetOffset answers -1 before
// that.
std::atomic<int32_t> g_offset{-1};

Herror set(int32_t package, int32_t index, int32_t field, Hlong value) {
    return HXPkgSetOpInfo(package, index, field, value);
}

// The first call that is refused returns from here through VZ_HCALL, and the row's later fields
// stay unset.
Herror register_operator(int32_t package, const OperatorRow& op) {
    const int32_t i = op.index;
    if (*op.controlIn)
        VZ_HCALL(nullptr, HXPkgSetOpInfo(package, i, H_OPINFO_CONTROL_TYPES, 0, op.controlIn));
    if (*op.controlOut)
        VZ_HCALL(nullptr, HXPkgSetOpInfo(package, i, H_OPINFO_CONTROL_TYPES, 1, op.controlOut));
    // The field number doubles as the index into counts, so the four fields must run from 0 to 3
    // in the order OperatorRow gives for counts.
    for (int32_t field = H_OPINFO_ICONIC_IN; field <= H_OPINFO_CONTROL_OUT; ++field)
        VZ_HCALL(nullptr, set(package, i, field, op.counts[field]));
    VZ_HCALL(nullptr, HXPkgSetOpInfo(package, i, H_OPINFO_NAME, op.name));
    VZ_HCALL(nullptr, HXPkgSetOpInfo(package, i, H_OPINFO_C_NAME, op.cName));
    VZ_HCALL(nullptr, HXPkgSetOpInfo(package, i, H_OPINFO_FUNCTION, op.function));
    VZ_HCALL(nullptr, set(package, i, H_OPINFO_LANGUAGE, 1));
    VZ_HCALL(nullptr, set(package, i, H_OPINFO_CLASS, op.operatorClass));
    // extraCount must not exceed the five slots of extras.
    for (int32_t e = 0; e < op.extraCount; ++e) {
        const ExtraField& x = op.extras[e];
        // Sub-index 0 is a real one, so only a negative value selects the form without it.
        if (x.sub >= 0)
            VZ_HCALL(nullptr, HXPkgSetOpInfo(package, i, x.field, x.sub, x.value));
        else
            VZ_HCALL(nullptr, set(package, i, x.field, x.value));
    }
    return H_TRUE;
}

} // namespace

} // namespace velzora

using namespace velzora;

Herror HXPkgInit(int32_t package_id) {
    int32_t offset = -1;
    VZ_HCALL(nullptr, HXPkgOpenId(package_id, kVersion, kFlags, kOperatorCount, &offset));
    g_offset.store(offset, std::memory_order_relaxed);
    for (const OperatorRow& op : kOperatorRows) {
        // register_operator has already reported a failing call, so its answer is passed on
        // without a second report.
        const Herror result = register_operator(package_id, op);
        if (result != H_TRUE)
            return result;
    }
    return H_TRUE;
}

int32_t HVelzoraPackageGetOffset(void) {
    // Relaxed order is enough because the number guards no other data.
    return g_offset.load(std::memory_order_relaxed);
}
