#pragma once
// The controls of a dialog by their template id, as tests and handlers find them.
#include <map>

class QWidget;

namespace klxfinder {

class DialogControls {
public:
    // The control of a template id, nullptr for an unknown id.
    QWidget* GetDlgItem(int id) const {
        const auto it = controls_.find(id);
        return it == controls_.end() ? nullptr : it->second;
    }

protected:
    std::map<int, QWidget*> controls_;
};

} // namespace klxfinder
