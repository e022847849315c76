// The state stack: every set remembers the value in force, and the stack's end writes them back
// in reverse.
#include "vazi/gen_state_stack.h"

PvGenStateStack::~PvGenStateStack() {
    for (auto it = undo_.rbegin(); it != undo_.rend(); ++it)
        (*it)();
}

namespace {
using Array = PvGenParameterArray;

// Reads the value in force with `get`, runs `apply` and, when both worked, remembers how to
// write the old value back with `set`.
template <class T, class Apply>
PvResult push(Array* p, std::vector<std::function<void()>>& undo, const PvString& name,
              PvResult (Array::*get)(const PvString&, T&),
              PvResult (Array::*set)(const PvString&, T), Apply apply) {
    T old{};
    PvResult r = (p->*get)(name, old);
    if (r.IsOK())
        r = apply();
    if (r.IsOK())
        undo.push_back([p, name, old, set] { (p->*set)(name, old); });
    return r;
}
} // namespace

PvResult PvGenStateStack::SetIntegerValue(const PvString& name, std::int64_t value) {
    return push<std::int64_t>(parameters_, undo_, name, &Array::GetIntegerValue,
                              &Array::SetIntegerValue,
                              [&] { return parameters_->SetIntegerValue(name, value); });
}

PvResult PvGenStateStack::SetFloatValue(const PvString& name, double value) {
    return push<double>(parameters_, undo_, name, &Array::GetFloatValue, &Array::SetFloatValue,
                        [&] { return parameters_->SetFloatValue(name, value); });
}

PvResult PvGenStateStack::SetEnumValue(const PvString& name, const PvString& entry) {
    return push<std::int64_t>(parameters_, undo_, name, &Array::GetEnumValue, &Array::SetEnumValue,
                              [&] { return parameters_->SetEnumValue(name, entry); });
}

PvResult PvGenStateStack::SetEnumValue(const PvString& name, std::int64_t value) {
    return push<std::int64_t>(parameters_, undo_, name, &Array::GetEnumValue, &Array::SetEnumValue,
                              [&] { return parameters_->SetEnumValue(name, value); });
}

PvResult PvGenStateStack::SetBooleanValue(const PvString& name, bool value) {
    return push<bool>(parameters_, undo_, name, &Array::GetBooleanValue, &Array::SetBooleanValue,
                      [&] { return parameters_->SetBooleanValue(name, value); });
}
