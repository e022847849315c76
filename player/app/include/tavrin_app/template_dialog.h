// A dialog laid out as its template says: controls at positions in dialog units of the dialog's
// font, each named after its resource identifier so that tests and scripts find it.
//
// GUI thread only; controls belong to the dialog.
#pragma once

#include "dialogunits/dialog_units.h"

#include <QDialog>
#include <QString>

#include <utility>

namespace tavrin {

class TemplateDialog : public QDialog {
    Q_OBJECT
public:
    // The control with resource identifier `id`, null when there is none of that type.
    template <class T>
    T* control(int id) const {
        return findChild<T*>(QString::number(id));
    }

protected:
    // A template of `cx` x `cy` dialog units (0 x 0: sized by the caller).
    TemplateDialog(QWidget* parent, const QString& title, int cx, int cy);

    // A control owned by the dialog, at (x, y) with size cx x cy in dialog units; `args` go to
    // its constructor in front of the parent.
    template <class T, class... Args>
    T* add(int id, int x, int y, int cx, int cy, Args&&... args) {
        auto* w = new T(std::forward<Args>(args)..., this);
        units_.place(w, id, x, y, cx, cy);
        return w;
    }
    const vzgui::DialogUnits& units() const { return units_; }

private:
    vzgui::DialogUnits units_;
};

} // namespace tavrin
