// Base of the player's dialogs: controls placed in dialog units of the dialog font and found by
// their resource identifiers.
#pragma once

#include "dialogunits/dialog_units.h"
#include "tavrin_ui/prompt.h"

#include <QDialog>
#include <QPointer>

#include <map>
#include <vector>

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
        placed_.emplace_back(widget);
        if (id != -1)
            controls_[id] = widget;
        return widget;
    }
    // Before the dialog first shows, its placed controls are spread wider (the dialog with them)
    // when a text does not fit its control: dialog units of a substitute font can come out
    // narrower than the texts. Then a wrapped text that needs more lines than its control holds
    // gets them: the control grows, what lies below it moves down, what holds it grows, and the
    // dialog with them. Off for dialogs that lay themselves out.
    void SetFitTexts(bool on) { fitTexts_ = on; }
    // Called after the texts were fitted (the dialog's size changed).
    virtual void TextsFitted() {}
    bool event(QEvent* event) override;
    IPrompt& prompt() { return *prompt_; }
    vzgui::DialogUnits units_;

private:
    void FitTexts();
    void FitWidths();
    void FitWrappedTexts();
    // The width a control's one-line text needs (0 for a control without one).
    static int TextWidth(QWidget* w);
    IPrompt* prompt_;
    std::map<int, QWidget*> controls_;
    std::vector<QPointer<QWidget>> placed_;
    bool fitTexts_ = true;
    bool fitted_ = false;
};

} // namespace tavrin
