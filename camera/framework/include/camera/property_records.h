/*
 * Fills the PropertyRecord aggregate for one node of a tree, as a constant expression when the
 * arguments are constants. The access kind together with the type tells a reader which member of
 * the record's first union is live, so each builder sets them to match. Names, texts and child
 * lists are handed over as pointers with no copy made here, so what they point to must outlive the
 * record.
 */
#pragma once
// Builders for constant property records, for trees written by hand or emitted by a generator.
#include "camera/device_access.h"

namespace camera::records {

// For a string, length counts the terminating zero: vzDevice_SetProperty_String refuses a text of
// length characters or more, so a field of 16 takes at most 15.
constexpr PropertyRecord register_field(const char* name, PropertyType type, uint16_t flags,
                                        uint32_t address, uint8_t lowest, uint8_t highest,
                                        uint16_t length, const uint16_t* children = nullptr,
                                        int32_t command = 0) {
    return PropertyRecord{name,
                          type,
                          flags,
                          VZ_ACCESS_REGISTER,
                          {.reg = {address, lowest, highest, length}},
                          {.command = command},
                          children};
}

constexpr PropertyRecord handler(const char* name, PropertyType type, uint16_t flags,
                                 PropertyGetter getter, PropertySetter setter,
                                 const uint16_t* children = nullptr) {
    return PropertyRecord{
        name, type, flags, VZ_ACCESS_HANDLER, {.getter = getter}, {.setter = setter}, children};
}

// Also builds the choices of a VZ_MODE property: setting one by text compares the children's names
// and takes the value of the child that matches.
constexpr PropertyRecord int_constant(const char* name, PropertyType type, int32_t value,
                                      uint16_t flags = 0, const uint16_t* children = nullptr) {
    return PropertyRecord{name,         type,           flags,   VZ_ACCESS_CONSTANT,
                          {.i = value}, {.command = 0}, children};
}

constexpr PropertyRecord float_constant(const char* name, float value, uint16_t flags = 0) {
    return PropertyRecord{name,         VZ_FLOAT,       flags,  VZ_ACCESS_CONSTANT,
                          {.f = value}, {.command = 0}, nullptr};
}

constexpr PropertyRecord text_constant(const char* name, const char* text,
                                       uint16_t flags = VZ_FLAG_READ_ONLY) {
    return PropertyRecord{name,           VZ_STRING,      flags,  VZ_ACCESS_CONSTANT,
                          {.text = text}, {.command = 0}, nullptr};
}

constexpr PropertyRecord event(const char* name, uint16_t index) {
    return PropertyRecord{
        name,           VZ_EVENT, VZ_FLAG_READ_ONLY, VZ_ACCESS_CONSTANT, {.event = {0, index, 0}},
        {.command = 0}, nullptr};
}

constexpr PropertyRecord structure(const char* name, const uint16_t* children, uint16_t flags = 0) {
    return PropertyRecord{
        name,    VZ_STRUCT, flags, VZ_ACCESS_HANDLER, {.getter = nullptr}, {.setter = nullptr},
        children};
}

// The stride occupies the union slot that holds the getter of other handler records, so test for
// VZ_ARRAY before calling a getter. Setting an array by text takes the first child as the count
// and the second as the element whose type is parsed, so keep that order.
constexpr PropertyRecord array(const char* name, int16_t stride, const uint16_t* children,
                               uint16_t flags = 0) {
    return PropertyRecord{
        name,    VZ_ARRAY, flags, VZ_ACCESS_HANDLER, {.stride = stride}, {.setter = nullptr},
        children};
}

constexpr PropertyRecord root(const char* model_name, const uint16_t* children) {
    return PropertyRecord{model_name, VZ_ROOT,        VZ_FLAG_READ_ONLY, VZ_ACCESS_CONSTANT,
                          {.i = 0},   {.command = 0}, children};
}

} // namespace camera::records
