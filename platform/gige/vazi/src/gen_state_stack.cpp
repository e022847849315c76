#include "vazi/gen_state_stack.h"

PvGenStateStack::~PvGenStateStack() {
    for (auto it = undo_.rbegin(); it != undo_.rend(); ++it)
        (*it)();
}

PvResult PvGenStateStack::SetIntegerValue(const PvString& name, std::int64_t value) {
    std::int64_t old = 0;
    PvResult r = parameters_->GetIntegerValue(name, old);
    if (r.IsOK())
        r = parameters_->SetIntegerValue(name, value);
    if (r.IsOK())
        undo_.push_back([p = parameters_, name, old] { p->SetIntegerValue(name, old); });
    return r;
}

PvResult PvGenStateStack::SetFloatValue(const PvString& name, double value) {
    double old = 0;
    PvResult r = parameters_->GetFloatValue(name, old);
    if (r.IsOK())
        r = parameters_->SetFloatValue(name, value);
    if (r.IsOK())
        undo_.push_back([p = parameters_, name, old] { p->SetFloatValue(name, old); });
    return r;
}

PvResult PvGenStateStack::SetEnumValue(const PvString& name, const PvString& entry) {
    std::int64_t old = 0;
    PvResult r = parameters_->GetEnumValue(name, old);
    if (r.IsOK())
        r = parameters_->SetEnumValue(name, entry);
    if (r.IsOK())
        undo_.push_back([p = parameters_, name, old] { p->SetEnumValue(name, old); });
    return r;
}

PvResult PvGenStateStack::SetEnumValue(const PvString& name, std::int64_t value) {
    std::int64_t old = 0;
    PvResult r = parameters_->GetEnumValue(name, old);
    if (r.IsOK())
        r = parameters_->SetEnumValue(name, value);
    if (r.IsOK())
        undo_.push_back([p = parameters_, name, old] { p->SetEnumValue(name, old); });
    return r;
}

PvResult PvGenStateStack::SetBooleanValue(const PvString& name, bool value) {
    bool old = false;
    PvResult r = parameters_->GetBooleanValue(name, old);
    if (r.IsOK())
        r = parameters_->SetBooleanValue(name, value);
    if (r.IsOK())
        undo_.push_back([p = parameters_, name, old] { p->SetBooleanValue(name, old); });
    return r;
}
