// Property lists: named text values added (replacing one of the same name), found and removed.
#include "vazi/property_list.h"

#include <algorithm>

void PvPropertyList::Add(const PvProperty& property) {
    for (auto& p : items_)
        if (p.GetName() == property.GetName()) {
            p.SetValue(property.GetValue());
            return;
        }
    items_.push_back(property);
}

void PvPropertyList::Remove(const PvString& name) {
    items_.erase(std::remove_if(items_.begin(), items_.end(),
                                [&](const PvProperty& p) { return p.GetName() == name; }),
                 items_.end());
}

const PvProperty* PvPropertyList::GetProperty(const PvString& name) const {
    for (const auto& p : items_)
        if (p.GetName() == name)
            return &p;
    return nullptr;
}
