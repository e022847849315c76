#pragma once
// What tests and programs see of the runtime stand-in beyond the package and calling sides: the
// registration log, the printed and reported errors, the loading of packages, settings and
// memory counts. The logs are process-wide and kept in order; each function takes the lock.
#include "halcon/hbase.h"

#include <string>
#include <vector>

namespace hstandin {

// True in the XL edition.
VZ_EXPORT bool is_xl_edition();

// One HXPkgSetOpInfo call as the package made it.
struct RegistrationCall {
    enum class Kind { Integer, Text, Function };
    int32_t package = 0;
    int32_t index = 0;
    int32_t field = 0;
    int32_t sub = -1; // -1: a field without sub-index
    Kind kind = Kind::Integer;
    Hlong integer = 0;
    std::string text;
    void* function = nullptr;
    Herror result = H_TRUE;
};
VZ_EXPORT std::vector<RegistrationCall> registration_log();

// Messages of IOPrintErrorMessage, in order.
VZ_EXPORT std::vector<std::string> printed_messages();
VZ_EXPORT void clear_printed_messages();

// Calls of HProcessErr, in order.
struct ReportedError {
    std::string call;
    std::string file;
    int32_t line = 0;
    Herror code = 0;
};
VZ_EXPORT std::vector<ReportedError> reported_errors();

// The answer of operators called without objects (H_GV_NO_OBJECT_RESULT); H_TRUE at start.
VZ_EXPORT void set_no_object_result(Herror result);

// The extended error text of the last call that set one (HSetErrText).
VZ_EXPORT std::string last_error_text();

// The package loading that the first call of operator 0 (its pre-call) runs: the packages named in
// VZ_HALCON_PACKAGES (','-separated), each as lib<name>.so (lib<name>xl.so in the XL edition)
// from the plug-in folders, each HXPkgInit called once. Runs once per process; later calls give
// the outcome of the first.
struct PackageLoad {
    std::string name;
    std::string file;  // empty when it was not found
    std::string error; // why it did not load
    Herror result = 0; // answer of HXPkgInit
};
VZ_EXPORT std::vector<PackageLoad> load_packages();
// Loads one more package now, whatever VZ_HALCON_PACKAGES says.
VZ_EXPORT PackageLoad load_package(const std::string& name);

// Operator number of a registered name; -1 when there is none. Operator 0 is the runtime's own.
VZ_EXPORT Hlong operator_number(const std::string& name);
VZ_EXPORT Hlong operator_count();
// How many calls of operator `op` began (pre-calls that found the operator).
VZ_EXPORT Hlong calls_of(Hlong op);

struct MemoryCounts {
    Hlong blocks = 0;             // HXAlloc / HXAllocMemCheck blocks not freed
    Hlong checkedAllocations = 0; // HXAllocMemCheck calls so far
    Hlong plainAllocations = 0;   // HXAlloc calls so far
    Hlong contours = 0;           // contours alive (free, or held by objects)
    Hlong temporaryRegions = 0;   // temporary regions not freed by the package
    Hlong entries = 0;            // database entries
};
VZ_EXPORT MemoryCounts memory_counts();

} // namespace hstandin
