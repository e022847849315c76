#pragma once
// The C++ calling side of the runtime stand-in (libhalconcppxl.so, XL edition): object and tuple
// classes, the exceptions that report failures, and the step-by-step calls that operator
// functions are written with.
//
// Every answer of an operator other than H_TRUE, and every failing step, is thrown as an
// HOperatorException with the operator number and the code (H_FALSE included, so that a program
// can tell a false answer from success). A step that throws has already ended the call.
// Objects and tuples are values; an HObject shares its database objects with its copies.
#include "halcon/call_core.h"

#include <exception>
#include <string>
#include <vector>

namespace HalconCpp {

class VZ_EXPORT HException : public std::exception {
public:
    explicit HException(std::string message) : message_(std::move(message)) {}
    const char* what() const noexcept override { return message_.c_str(); }
    const char* ErrorMessage() const { return message_.c_str(); }

private:
    std::string message_;
};

class VZ_EXPORT HOperatorException : public HException {
public:
    HOperatorException(Hlong procIndex, Herror code, std::string message);
    [[noreturn]] static void Throw(Hlong procIndex, Herror code);
    Hlong ProcIndex() const { return procIndex_; }
    Herror ErrorCode() const { return code_; }

private:
    Hlong procIndex_;
    Herror code_;
};

class VZ_EXPORT HObject {
public:
    HObject() = default;
    // Takes over the handle.
    explicit HObject(Hobject key) : key_(key) {}
    HObject(const HObject& other);
    HObject(HObject&& other) noexcept;
    HObject& operator=(const HObject& other);
    HObject& operator=(HObject&& other) noexcept;
    ~HObject();

    Hobject Key() const { return key_; }
    bool IsInitialized() const { return key_ != 0; }
    Hlong CountObj() const;
    void Clear();

private:
    Hobject key_ = 0;
};

class VZ_EXPORT HTuple {
public:
    HTuple() = default;
    HTuple(int value);
    HTuple(Hlong value);
    HTuple(double value);
    HTuple(const char* value);
    HTuple(const std::string& value);

    Hlong Length() const { return static_cast<Hlong>(values_.size()); }
    // H_INT_PAR, H_REAL_PAR or H_STRING_PAR; 0 outside the tuple.
    int32_t Type(Hlong index = 0) const;
    // The value at `index`; an HException for another type or outside the tuple.
    Hlong L(Hlong index = 0) const;
    double D(Hlong index = 0) const;
    std::string S(Hlong index = 0) const;
    HTuple& Append(const HTuple& more);

    const hstandin::Tuple& Values() const { return values_; }
    hstandin::Tuple& Values() { return values_; }

private:
    hstandin::Tuple values_;
};

} // namespace HalconCpp

namespace HalconAPI {

using Hphandle = HProcCall*;

VZ_EXPORT void PreCall(Hlong procIndex, Hphandle* call);
// Iconic inputs from 1, control inputs from 0.
VZ_EXPORT void Store(Hphandle call, int32_t par, const HalconCpp::HObject& object);
VZ_EXPORT void Store(Hphandle call, int32_t par, const HalconCpp::HTuple& tuple);
// Empties an output before the call (iconic from 1, control from 0); a null output is skipped.
VZ_EXPORT void InitOutp(Hphandle call, int32_t par, HalconCpp::HObject* object);
VZ_EXPORT void InitOutp(Hphandle call, int32_t par, HalconCpp::HTuple* tuple);
// Runs the operator; any answer but H_TRUE ends the call and is thrown.
VZ_EXPORT Herror CallProcedure(Hphandle call);
VZ_EXPORT void Load(Hphandle call, int32_t par, HalconCpp::HObject* object);
VZ_EXPORT void Load(Hphandle call, int32_t par, HalconCpp::HTuple* tuple);
// Ends the call; a `result` other than H_TRUE is thrown.
VZ_EXPORT void PostCall(Hphandle call, Herror result);

} // namespace HalconAPI
