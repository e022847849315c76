#pragma once
// How the interface functions reach operator `index` of the package: its runtime number is the
// package's offset plus the index. The offset is asked of the package once it is known; while it
// is not, every call first lets the runtime run operator 0 (which loads the packages) and asks
// again.
#include "VelzoraPackage/VelzoraPackage.h"

#include <atomic>

namespace velzora {

// C: begins the call of operator `index`; 2205 (with no call) while the package is not loaded.
Herror begin_c_call(int32_t index, HProcCall** call);

// C++: the runtime number of operator `index`; throws HOperatorException(index, 2205) while the
// package is not loaded.
Hlong cpp_operator(int32_t index);

// The package's offset as cached in `cache` (concurrent first calls store the same value); while
// it is missing, `call_operator_zero` runs before the package is asked again.
template <class CallOperatorZero>
int32_t package_offset(std::atomic<int32_t>& cache, CallOperatorZero call_operator_zero) {
    int32_t known = cache.load(std::memory_order_relaxed);
    if (known < 0) {
        known = HVelzoraPackageGetOffset();
        if (known < 0) {
            call_operator_zero();
            known = HVelzoraPackageGetOffset();
        }
        cache.store(known, std::memory_order_relaxed);
    }
    return known;
}

} // namespace velzora
