// Temporary parameter values: each set through the stack first remembers the value in force,
// and the stack's end writes the remembered values back, the last set first, on every way out of
// the scope (returns and exceptions alike). A set that fails remembers nothing.
#pragma once

#include "vazi/gen_parameter.h"

#include <functional>
#include <vector>

class VZ_EXPORT PvGenStateStack {
public:
    explicit PvGenStateStack(PvGenParameterArray* parameters) : parameters_(parameters) {}
    ~PvGenStateStack();
    PvGenStateStack(const PvGenStateStack&) = delete;
    PvGenStateStack& operator=(const PvGenStateStack&) = delete;

    PvResult SetIntegerValue(const PvString& name, std::int64_t value);
    PvResult SetFloatValue(const PvString& name, double value);
    PvResult SetEnumValue(const PvString& name, const PvString& entry);
    PvResult SetEnumValue(const PvString& name, std::int64_t value);
    PvResult SetBooleanValue(const PvString& name, bool value);

private:
    PvGenParameterArray* parameters_;
    std::vector<std::function<void()>> undo_;
};
