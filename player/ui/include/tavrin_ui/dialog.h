// Base of the player's dialogs: controls placed in dialog units of the dialog font and found by
// their resource identifiers.
#pragma once

#include "dialogunits/dialog_units.h"
#include "tavrin_ui/prompt.h"

#include <QDialog>

#include <map>

namespace tavrin {

class TavrinDialog : public QDialog {
public:
    TavrinDialog(QWidget* parent, const char* title, int width_dlu, int height_dlu,
                 IPrompt* prompt);
    QWidget* GetDlgItem(int id) const;
    template <class T>
    T* Item(int id) const {
        return qobject_cast<T*>(GetDlgItem(id));
    }

protected:
    // Places a control (a resource id of -1 for unnamed labels and groups).
    template <class T>
    T* Add(T* widget, int id, int x, int y, int cx, int cy) {
        units_.place(widget, id, x, y, cx, cy);
        if (id != -1)
            controls_[id] = widget;
        return widget;
    }
    IPrompt& prompt() { return *prompt_; }
    vzgui::DialogUnits units_;

private:
    IPrompt* prompt_;
    std::map<int, QWidget*> controls_;
};

} // namespace tavrin
