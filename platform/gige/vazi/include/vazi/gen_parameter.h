// GenICam parameters: an array of named, typed parameters (the device's features, or parameters
// the layer keeps itself, such as a device's link settings and a stream's statistics), each
// readable and writable through its typed view, with update sinks.
//
// The core under the layer has no notifications, so the layer raises them itself: after every
// successful write through the layer, the sinks of the written parameter and of every parameter
// that names it as its invalidator are called, on the writing thread, with no lock of the layer
// held (a sink may write further parameters; a sink that writes the parameter it is called for
// is not called again for that write). What a sink throws is swallowed.
//
// Arrays and parameters are owned by the object that hands them out (device or stream) and stay
// valid as long as it lives, across a loss and recovery of the link. Calls may come from several
// threads at once.
#pragma once

#include "vazi/result.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

enum PvGenType {
    PvGenTypeInteger = 0,
    PvGenTypeEnum = 1,
    PvGenTypeBoolean = 2,
    PvGenTypeString = 3,
    PvGenTypeCommand = 4,
    PvGenTypeFloat = 5,
    PvGenTypeRegister = 6,
    PvGenTypeUndefined = 999,
};

enum PvGenVisibility {
    PvGenVisibilityBeginner = 0,
    PvGenVisibilityExpert = 1,
    PvGenVisibilityGuru = 2,
    PvGenVisibilityInvisible = 3,
};

// How an integer's value is meant to be shown. The core gives MAC addresses as hexadecimal
// numbers (it does not tell them apart), so a MAC address reads as PvGenRepresentationHexNumber.
enum PvGenRepresentation {
    PvGenRepresentationLinear = 0,
    PvGenRepresentationLogarithmic = 1,
    PvGenRepresentationBoolean = 2,
    PvGenRepresentationPureNumber = 3,
    PvGenRepresentationHexNumber = 4,
    PvGenRepresentationIPV4Address = 5,
};

class PvGenParameter;
class PvGenInteger;
class PvGenFloat;
class PvGenEnum;
class PvGenBoolean;
class PvGenString;
class PvGenCommand;

class VZ_EXPORT PvGenEventSink {
public:
    virtual ~PvGenEventSink();
    virtual void OnParameterUpdate(PvGenParameter* parameter) = 0;
};

namespace vazi::detail {
class ParameterSource;
class ParameterArrayImpl;
} // namespace vazi::detail

class VZ_EXPORT PvGenParameter {
public:
    virtual ~PvGenParameter();
    PvGenParameter(const PvGenParameter&) = delete;
    PvGenParameter& operator=(const PvGenParameter&) = delete;

    PvString GetName() const;
    PvResult GetName(PvString& name) const;
    PvGenType GetType() const { return type_; }
    PvResult GetType(PvGenType& type) const;
    PvResult GetToolTip(PvString& text) const;
    bool IsAvailable() const;
    bool IsReadable() const;
    bool IsWritable() const;
    PvResult GetVisibility(PvGenVisibility& visibility) const;
    PvGenVisibility GetVisibility() const;

    PvResult RegisterEventSink(PvGenEventSink* sink);
    PvResult UnregisterEventSink(PvGenEventSink* sink);

    // The value as text (integers in decimal, floats in the shortest exact form, enumerations by
    // entry name, Booleans as "1" / "0"), and its write from such a text. Commands have none.
    PvResult ToString(PvString& value) const;
    PvResult FromString(const PvString& value);

protected:
    PvGenParameter(vazi::detail::ParameterArrayImpl& array,
                   std::shared_ptr<vazi::detail::ParameterSource> source, std::string name,
                   PvGenType type);
    vazi::detail::ParameterSource& source() const { return *source_; }
    const std::string& name() const { return name_; }
    // Raises the update sinks when `result` is a success; returns it.
    PvResult Updated(PvResult result);

private:
    friend class vazi::detail::ParameterArrayImpl;
    vazi::detail::ParameterArrayImpl& array_;
    std::shared_ptr<vazi::detail::ParameterSource> source_;
    std::string name_;
    PvGenType type_;
    std::vector<PvGenEventSink*> sinks_; // guarded by the array
};

class VZ_EXPORT PvGenInteger : public PvGenParameter {
public:
    PvResult GetValue(std::int64_t& value) const;
    PvResult SetValue(std::int64_t value);
    PvResult GetMin(std::int64_t& value) const;
    PvResult GetMax(std::int64_t& value) const;
    PvResult GetIncrement(std::int64_t& value) const;
    // The description's Representation; PureNumber where it gives none and for the parameters
    // the layer keeps.
    PvResult GetRepresentation(PvGenRepresentation& representation) const;

private:
    friend class vazi::detail::ParameterArrayImpl;
    using PvGenParameter::PvGenParameter;
};

class VZ_EXPORT PvGenFloat : public PvGenParameter {
public:
    PvResult GetValue(double& value) const;
    PvResult SetValue(double value);
    PvResult GetMin(double& value) const;
    PvResult GetMax(double& value) const;

private:
    friend class vazi::detail::ParameterArrayImpl;
    using PvGenParameter::PvGenParameter;
};

class VZ_EXPORT PvGenBoolean : public PvGenParameter {
public:
    PvResult GetValue(bool& value) const;
    PvResult SetValue(bool value);

private:
    friend class vazi::detail::ParameterArrayImpl;
    using PvGenParameter::PvGenParameter;
};

class VZ_EXPORT PvGenString : public PvGenParameter {
public:
    PvResult GetValue(PvString& value) const;
    PvResult SetValue(const PvString& value);

private:
    friend class vazi::detail::ParameterArrayImpl;
    using PvGenParameter::PvGenParameter;
};

class VZ_EXPORT PvGenCommand : public PvGenParameter {
public:
    PvResult Execute();
    PvResult IsDone(bool& done) const;

private:
    friend class vazi::detail::ParameterArrayImpl;
    using PvGenParameter::PvGenParameter;
};

// A register: a run of bytes (a file access buffer, an event's data).
class VZ_EXPORT PvGenRegister : public PvGenParameter {
public:
    PvResult GetLength(std::int64_t& length) const;
    // Reads the first `length` bytes (at most the register's length).
    PvResult Get(std::uint8_t* bytes, std::int64_t length) const;
    // Writes `length` bytes from the register's start; longer than the register: INVALID_PARAMETER.
    PvResult Set(const std::uint8_t* bytes, std::int64_t length);

private:
    friend class vazi::detail::ParameterArrayImpl;
    using PvGenParameter::PvGenParameter;
};

class VZ_EXPORT PvGenEnumEntry {
public:
    PvResult GetName(PvString& name) const;
    PvResult GetValue(std::int64_t& value) const;
    // The name shown to users (the description's display name, else the name).
    PvResult GetDisplayName(PvString& name) const;
    bool IsAvailable() const { return available_; }

private:
    friend class PvGenEnum;
    std::string name_, display_name_;
    std::int64_t value_ = 0;
    bool available_ = true;
};

class VZ_EXPORT PvGenEnum : public PvGenParameter {
public:
    ~PvGenEnum() override;
    // The current entry by name and by value.
    PvResult GetValue(PvString& entry) const;
    PvResult GetValue(std::int64_t& value) const;
    PvResult SetValue(const PvString& entry);
    PvResult SetValue(std::int64_t value);
    PvResult GetEntriesCount(std::int64_t& count) const;
    // Entries stay valid while the enumeration lives; each query reads them anew.
    PvResult GetEntryByIndex(std::int64_t index, const PvGenEnumEntry** entry) const;
    PvResult GetEntryByName(const PvString& name, const PvGenEnumEntry** entry) const;
    PvResult GetEntryByValue(std::int64_t value, const PvGenEnumEntry** entry) const;

private:
    friend class vazi::detail::ParameterArrayImpl;
    using PvGenParameter::PvGenParameter;
    PvResult refresh() const;
    PvResult find_entry(const std::function<bool(const PvGenEnumEntry&)>& match,
                        const PvGenEnumEntry** entry, const std::string& missing) const;
    mutable std::vector<std::unique_ptr<PvGenEnumEntry>> entries_;
    mutable std::size_t count_ = 0;
};

class VZ_EXPORT PvGenParameterArray {
public:
    explicit PvGenParameterArray(std::unique_ptr<vazi::detail::ParameterArrayImpl> impl);
    ~PvGenParameterArray();
    PvGenParameterArray(const PvGenParameterArray&) = delete;
    PvGenParameterArray& operator=(const PvGenParameterArray&) = delete;

    // The listed parameters (the features under the description's root, in order).
    std::uint32_t GetCount() const;
    PvGenParameter* Get(std::uint32_t index);
    // Any parameter by name, listed or not; null when there is none.
    PvGenParameter* Get(const PvString& name);

    // Typed lookups: null when there is none or it has another type.
    PvGenInteger* GetInteger(const PvString& name);
    PvGenFloat* GetFloat(const PvString& name);
    PvGenEnum* GetEnum(const PvString& name);
    PvGenBoolean* GetBoolean(const PvString& name);
    PvGenString* GetString(const PvString& name);
    PvGenCommand* GetCommand(const PvString& name);
    PvGenRegister* GetRegister(const PvString& name);

    // Gets and sets by name: NOT_FOUND without such a parameter, WRONG_TYPE for another type.
    PvResult GetIntegerValue(const PvString& name, std::int64_t& value);
    PvResult SetIntegerValue(const PvString& name, std::int64_t value);
    PvResult GetFloatValue(const PvString& name, double& value);
    PvResult SetFloatValue(const PvString& name, double value);
    PvResult GetEnumValue(const PvString& name, PvString& entry);
    PvResult GetEnumValue(const PvString& name, std::int64_t& value);
    PvResult SetEnumValue(const PvString& name, const PvString& entry);
    PvResult SetEnumValue(const PvString& name, std::int64_t value);
    PvResult GetBooleanValue(const PvString& name, bool& value);
    PvResult SetBooleanValue(const PvString& name, bool value);
    PvResult GetStringValue(const PvString& name, PvString& value);
    PvResult SetStringValue(const PvString& name, const PvString& value);
    PvResult ExecuteCommand(const PvString& name);

    vazi::detail::ParameterArrayImpl& impl() { return *impl_; }

private:
    std::unique_ptr<vazi::detail::ParameterArrayImpl> impl_;
};
