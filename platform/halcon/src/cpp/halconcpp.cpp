// The C++ calling side over the runtime's call records.
#include "halcon/HalconCpp.h"

namespace HalconCpp {

// Wraps database handles and control values in C++ classes and takes an operator call through its
// record. PreCall opens the record, the Store overloads fill its inputs, CallProcedure runs the
// operator, the Load overloads take its outputs and PostCall ends it. Once the record is open, a
// failing step goes through check, which ends the record and throws, so a caller must not use the
// call handle after an exception.
HOperatorException::HOperatorException(Hlong procIndex, Herror code, std::string message)
    : HException(std::move(message)), procIndex_(procIndex), code_(code) {}

void HOperatorException::Throw(Hlong procIndex, Herror code) {
    throw HOperatorException(procIndex, code,
                             "operator " + std::to_string(procIndex) + ": " +
                                 hstandin::error_text(code));
}

HObject::HObject(const HObject& other) {
    HdbCopyHandle(other.key_, &key_);
}

HObject::HObject(HObject&& other) noexcept : key_(other.key_) {
    other.key_ = 0;
}

HObject& HObject::operator=(const HObject& other) {
    if (this != &other) {
        // The new reference goes into a local before the old one is dropped. If HdbCopyHandle
        // fails, the local stays 0 and this object ends up empty.
        Hobject copy = 0;
        HdbCopyHandle(other.key_, &copy);
        Clear();
        key_ = copy;
    }
    return *this;
}

HObject& HObject::operator=(HObject&& other) noexcept {
    // Without this test a self-move would clear the handle and lose the objects.
    if (this != &other) {
        Clear();
        key_ = other.key_;
        other.key_ = 0;
    }
    return *this;
}

HObject::~HObject() {
    Clear();
}

// Gives 0 for an empty handle and -1 for one the database does not know.
Hlong HObject::CountObj() const {
    return HdbCount(key_);
}

void HObject::Clear() {
    HdbClear(key_);
    key_ = 0;
}

HTuple::HTuple(int value) : values_{hstandin::make_value(static_cast<Hlong>(value))} {}
HTuple::HTuple(Hlong value) : values_{hstandin::make_value(value)} {}
HTuple::HTuple(double value) : values_{hstandin::make_value(value)} {}
HTuple::HTuple(const char* value) : values_{hstandin::make_value(value)} {}
HTuple::HTuple(const std::string& value) : values_{hstandin::make_value(value.c_str())} {}

namespace {

// Access is strict about the type: D() on a tuple made from the int 3 throws instead of
// converting.
const hstandin::Value& typed(const hstandin::Tuple& values, Hlong index, int32_t type) {
    if (index < 0 || static_cast<size_t>(index) >= values.size())
        throw HException("tuple index " + std::to_string(index) + " outside the tuple");
    const hstandin::Value& v = values[static_cast<size_t>(index)];
    if (v.type != type)
        throw HException("tuple value " + std::to_string(index) + " has another type");
    return v;
}

} // namespace

// Unlike L, D and S, an index outside the tuple gives 0 here and does not throw.
int32_t HTuple::Type(Hlong index) const {
    if (index < 0 || static_cast<size_t>(index) >= values_.size())
        return 0;
    return values_[static_cast<size_t>(index)].type;
}

Hlong HTuple::L(Hlong index) const {
    return typed(values_, index, H_INT_PAR).l;
}

double HTuple::D(Hlong index) const {
    return typed(values_, index, H_REAL_PAR).d;
}

std::string HTuple::S(Hlong index) const {
    return typed(values_, index, H_STRING_PAR).s;
}

HTuple& HTuple::Append(const HTuple& more) {
    values_.insert(values_.end(), more.values_.begin(), more.values_.end());
    return *this;
}

} // namespace HalconCpp

namespace HalconAPI {

namespace {

// Ends the call and throws when a step did not succeed.
void check(Hphandle call, Herror result) {
    if (result == H_TRUE)
        return;
    // Operator number and text are read first, because end_call deletes the record they come from.
    const Hlong op = hstandin::call_operator(call);
    const std::string extended = hstandin::call_error_text(call);
    hstandin::end_call(call);
    throw HalconCpp::HOperatorException(
        op, result,
        "operator " + std::to_string(op) + ": " +
            (extended.empty() ? hstandin::error_text(result) : extended));
}

} // namespace

void PreCall(Hlong procIndex, Hphandle* call) {
    const Herror r = hstandin::begin_call(procIndex, call);
    // A failed begin leaves no record to end, so this throws directly and not through check.
    if (r != H_TRUE)
        HalconCpp::HOperatorException::Throw(procIndex, r);
}

void Store(Hphandle call, int32_t par, const HalconCpp::HObject& object) {
    check(call, hstandin::store_object(call, par, object.Key()));
}

void Store(Hphandle call, int32_t par, const HalconCpp::HTuple& tuple) {
    check(call, hstandin::store_control(call, par, tuple.Values()));
}

void InitOutp(Hphandle, int32_t, HalconCpp::HObject* object) {
    // This drops only the caller's reference. An object stored earlier as an input of the same
    // call lives on through the reference the record took, so one HObject can be input and output.
    if (object)
        object->Clear();
}

void InitOutp(Hphandle, int32_t, HalconCpp::HTuple* tuple) {
    if (tuple)
        tuple->Values().clear();
}

Herror CallProcedure(Hphandle call) {
    const Herror r = hstandin::run_call(call);
    // Returns only for H_TRUE; any other result ends the record and throws.
    check(call, r);
    return r;
}

void Load(Hphandle call, int32_t par, HalconCpp::HObject* object) {
    if (!object)
        return;
    Hobject key = 0;
    // If this throws, *object has not been assigned.
    check(call, hstandin::load_object(call, par, &key));
    *object = HalconCpp::HObject(key);
}

void Load(Hphandle call, int32_t par, HalconCpp::HTuple* tuple) {
    if (!tuple)
        return;
    check(call, hstandin::load_control(call, par, &tuple->Values()));
}

void PostCall(Hphandle call, Herror result) {
    if (result != H_TRUE) {
        // check ends the record itself, so end_call must not follow on this path.
        check(call, result);
        return;
    }
    hstandin::end_call(call);
}

} // namespace HalconAPI
