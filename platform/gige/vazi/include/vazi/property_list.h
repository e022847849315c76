// Property lists: named text values, the form in which objects without GenICam parameters (the
// display thread's options, for instance) save their settings and configuration files store them.
// A plain value: copy it freely; one thread at a time.
#pragma once

#include "vazi/result.h"

#include <cstdint>
#include <vector>

class VZ_EXPORT PvProperty {
public:
    PvProperty() = default;
    PvProperty(const PvString& name, const PvString& value) : name_(name), value_(value) {}
    // References into the property: a pointer taken from them (GetAscii) lives as long as it.
    const PvString& GetName() const { return name_; }
    const PvString& GetValue() const { return value_; }
    void SetName(const PvString& name) { name_ = name; }
    void SetValue(const PvString& value) { value_ = value; }

private:
    PvString name_, value_;
};

class VZ_EXPORT PvPropertyList {
public:
    // A property of an existing name replaces its value.
    void Add(const PvProperty& property);
    void Remove(const PvString& name);
    void Clear() { items_.clear(); }
    std::uint32_t GetSize() const { return static_cast<std::uint32_t>(items_.size()); }
    // Null past the end, or for an absent name.
    const PvProperty* GetItem(std::uint32_t index) const {
        return index < items_.size() ? &items_[index] : nullptr;
    }
    const PvProperty* GetProperty(const PvString& name) const;

private:
    std::vector<PvProperty> items_;
};
