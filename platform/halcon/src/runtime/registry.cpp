// The operator table: the runtime's own operator 0, the packages' operators as they register
// them, and the loading of the packages that the first call of operator 0 runs.
#include "platform/debuglog.h"
#include "platform/dynload.h"
#include "runtime.h"

#include <cstdarg>

namespace hstandin {

namespace {

// 12.0.2, as (major << 16) + (minor << 8) + patch.
constexpr int32_t kRuntimeVersion = (12 << 16) + (0 << 8) + 2;

#ifdef VZ_HALCON_XL
// Goes between the package name and ".so": a package "abc" is loaded from libabcxl.so in this
// edition and from libabc.so in the other.
constexpr const char* kEditionSuffix = "xl";
#else
constexpr const char* kEditionSuffix = "";
#endif

// Operator 0: its call (from its pre-call on) loads the packages the first time; running it
// does nothing more.
Herror init_operator(Hproc_handle) {
    return H_TRUE;
}

// Splits the variable at commas and drops empty pieces, so "a,,b" gives a and b. Spaces are kept
// as part of a name, and an unset variable gives no packages.
std::vector<std::string> package_names() {
    std::vector<std::string> names;
    const char* list = std::getenv("VZ_HALCON_PACKAGES");
    std::string_view rest(list ? list : "");
    while (!rest.empty()) {
        const size_t comma = rest.find(',');
        const std::string_view one = rest.substr(0, comma);
        if (!one.empty())
            names.emplace_back(one);
        // The last name has no comma after it. Without this exit, npos + 1 would wrap to 0,
        // nothing would be removed and the loop would not end.
        if (comma == std::string_view::npos)
            break;
        rest.remove_prefix(comma + 1);
    }
    return names;
}

// Loaded packages stay for the life of the process, as their operators do: their modules are
// never closed, not even at exit.
PackageLoad load_one(const std::string& name) {
    PackageLoad load;
    load.name = name;
    platform::dynload::ModuleHandle module =
        platform::dynload::load_library("lib" + name + kEditionSuffix + ".so");
    if (!module) {
        load.error = platform::dynload::last_error();
        platform::debug_printf("halcon: package %s: %s\n", name.c_str(), load.error.c_str());
        return load;
    }
    load.file = platform::dynload::module_path(module);
    auto init = platform::dynload::get_function<Herror (*)(int32_t)>(module, "HXPkgInit");
    // The one path that closes a module: nothing of it is registered yet, so no operator entry
    // points into its code.
    if (!init) {
        load.error = "no HXPkgInit";
        platform::dynload::free_library(module);
        return load;
    }
    int32_t id = 0;
    {
        // The entry must exist before init runs, because HXPkgOpenId looks the id up. The lock
        // must be gone by then, because init calls back into functions that take this same
        // non-recursive mutex. The id is the size after the push, thus index + 1; an entry whose
        // init fails stays, so its id is not given out again.
        Registry& r = registry();
        std::lock_guard lock(r.mutex);
        r.packages.push_back(Registry::Package{name, -1, 0});
        id = static_cast<int32_t>(r.packages.size());
    }
    load.result = init(id);
    if (load.result != H_TRUE)
        load.error = "HXPkgInit answered " + std::to_string(load.result);
    return load;
}

// One result per listed name, in list order; a package that fails does not stop the ones after it.
std::vector<PackageLoad> load_all() {
    std::vector<PackageLoad> loads;
    for (const std::string& name : package_names())
        loads.push_back(load_one(name));
    return loads;
}

// The package `id` once opened, or null. Called under the registry lock.
Registry::Package* opened_package(Registry& r, int32_t id) {
    if (id < 1 || static_cast<size_t>(id) > r.packages.size())
        return nullptr;
    // Points into the vector, which a later push_back may move, so the pointer is good only while
    // the lock is held.
    Registry::Package& p = r.packages[static_cast<size_t>(id) - 1];
    return p.offset >= 0 ? &p : nullptr;
}

// For these fields the caller passes an extra int32_t ahead of the value. HXPkgSetOpInfo must know
// this before it reads its variable arguments, or it would take the index for the value.
bool has_sub_index(int32_t field) {
    return field == H_OPINFO_CONTROL_TYPES || field == 10 || field == 11 || field == 12;
}

bool is_text(int32_t field) {
    return field == H_OPINFO_NAME || field == H_OPINFO_C_NAME || field == H_OPINFO_CONTROL_TYPES;
}

// Applies a call to the operator entry; the fields the runtime does not use are only logged.
Herror apply(OperatorInfo& op, const RegistrationCall& call) {
    switch (call.field) {
    case H_OPINFO_ICONIC_IN:
    case H_OPINFO_ICONIC_OUT:
    case H_OPINFO_CONTROL_IN:
    case H_OPINFO_CONTROL_OUT:
        if (call.integer < 0 || call.integer > 64)
            return H_ERR_PACKAGE_REFUSED;
        // The field number itself is the index, so the four count fields must be 0 to 3, in the
        // order given at OperatorInfo::counts.
        op.counts[call.field] = static_cast<int32_t>(call.integer);
        return H_TRUE;
    case H_OPINFO_NAME:
        op.name = call.text;
        return H_TRUE;
    case H_OPINFO_C_NAME:
        op.cName = call.text;
        return H_TRUE;
    case H_OPINFO_CONTROL_TYPES:
        // The sub-index goes straight into a two-element array, so other values must be turned
        // away first.
        if (call.sub != 0 && call.sub != 1)
            return H_ERR_PACKAGE_REFUSED;
        op.controlTypes[call.sub] = call.text;
        return H_TRUE;
    case H_OPINFO_FUNCTION:
        op.function = reinterpret_cast<HOperatorFunc>(call.function);
        return H_TRUE;
    default:
        return H_TRUE;
    }
}

} // namespace

// Operator 0 is added in the constructor of the static, so it is in the table before a caller can
// see it and package operators start at 1.
Registry& registry() {
    struct WithOperatorZero : Registry {
        WithOperatorZero() {
            OperatorInfo init;
            init.name = "init_packages";
            init.cName = "init_operator";
            init.function = init_operator;
            operators.push_back(init);
        }
    };
    static WithOperatorZero instance;
    return instance;
}

// A slot without a function counts as no operator: HXPkgOpenId reserves slots before the package
// describes them. The entry is copied out under the lock because the table may move when another
// package opens.
bool find_operator(Hlong op, OperatorInfo& info) {
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    if (op < 0 || static_cast<size_t>(op) >= r.operators.size() || !r.operators[op].function)
        return false;
    info = r.operators[static_cast<size_t>(op)];
    return true;
}

// The static runs load_all once, on the first call, with concurrent callers waiting for it; later
// calls get a copy of the same results.
std::vector<PackageLoad> load_packages() {
    static const std::vector<PackageLoad> loads = load_all();
    return loads;
}

// Bypasses the once-only list: each call that finds the module and its HXPkgInit adds a new
// package entry, even for a name loaded before.
PackageLoad load_package(const std::string& name) {
    return load_one(name);
}

std::vector<RegistrationCall> registration_log() {
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    return r.log;
}

// Searches from the front, so when two operators share a name the lower number wins. Reserved
// slots without a function are passed over; -1 means not found.
Hlong operator_number(const std::string& name) {
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    for (size_t i = 0; i < r.operators.size(); ++i)
        if (r.operators[i].function && r.operators[i].name == name)
            return static_cast<Hlong>(i);
    return -1;
}

// Counts operator 0 and reserved slots too, so it can exceed the number of callable operators.
Hlong operator_count() {
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    return static_cast<Hlong>(r.operators.size());
}

bool is_xl_edition() {
#ifdef VZ_HALCON_XL
    return true;
#else
    return false;
#endif
}

} // namespace hstandin

using hstandin::RegistrationCall;
using hstandin::Registry;

Herror HXPkgOpenId(int32_t package_id, int32_t version, int32_t flags, int32_t operators,
                   int32_t* offset) {
    (void)flags;
    Registry& r = hstandin::registry();
    std::lock_guard lock(r.mutex);
    // With the major number in the upper bits, the accepted versions run from 12 << 16 = 786432 up
    // to kRuntimeVersion = 786434.
    if (package_id < 1 || static_cast<size_t>(package_id) > r.packages.size() || !offset ||
        operators < 1 || version > hstandin::kRuntimeVersion || (version >> 16) < 12)
        return H_ERR_PACKAGE_REFUSED;
    Registry::Package& p = r.packages[static_cast<size_t>(package_id) - 1];
    // A package opens once; a second call would reserve another range and lose the first offset.
    if (p.offset >= 0)
        return H_ERR_PACKAGE_REFUSED;
    // The old table size is the first new number: with only operator 0 present, a package of 3
    // gets offset 1 and the numbers 1 to 3.
    p.offset = static_cast<int32_t>(r.operators.size());
    p.count = operators;
    r.operators.resize(r.operators.size() + static_cast<size_t>(operators));
    for (int32_t i = 0; i < operators; ++i)
        r.operators[static_cast<size_t>(p.offset + i)].package = package_id;
    *offset = p.offset;
    return H_TRUE;
}

// Records one property of one operator, with `index` counted from 0 within the package. The
// variable arguments are an optional int32_t sub-index and then a function, a text or an Hlong,
// depending on the field; a caller that passes another type causes undefined behaviour.
Herror HXPkgSetOpInfo(int32_t package_id, int32_t index, int32_t field, ...) {
    RegistrationCall call;
    call.package = package_id;
    call.index = index;
    call.field = field;
    va_list args;
    va_start(args, field);
    if (hstandin::has_sub_index(field))
        call.sub = va_arg(args, int32_t);
    if (field == H_OPINFO_FUNCTION) {
        call.kind = RegistrationCall::Kind::Function;
        call.function = reinterpret_cast<void*>(va_arg(args, HOperatorFunc));
    } else if (hstandin::is_text(field)) {
        call.kind = RegistrationCall::Kind::Text;
        const char* text = va_arg(args, const char*);
        call.text = text ? text : "";
    } else {
        call.integer = va_arg(args, Hlong);
    }
    va_end(args);

    Registry& r = hstandin::registry();
    std::lock_guard lock(r.mutex);
    Registry::Package* p = hstandin::opened_package(r, package_id);
    if (!p || index < 0 || index >= p->count)
        call.result = H_ERR_PACKAGE_REFUSED;
    else
        call.result = hstandin::apply(r.operators[static_cast<size_t>(p->offset + index)], call);
    // Logged after the result is set, and for refused calls as well, so the log shows what each
    // call was answered.
    r.log.push_back(call);
    return call.result;
}
