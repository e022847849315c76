#include "tavrin_ui/dialog.h"

namespace tavrin {

TavrinDialog::TavrinDialog(QWidget* parent, const char* title, int width_dlu, int height_dlu,
                           IPrompt* prompt)
    : QDialog(parent), units_(QFont("MS Shell Dlg", 8)),
      prompt_(prompt != nullptr ? prompt : &DefaultPrompt()) {
    setFont(QFont("MS Shell Dlg", 8));
    setWindowTitle(title);
    resize(units_.size(width_dlu, height_dlu));
}

QWidget* TavrinDialog::GetDlgItem(int id) const {
    const auto it = controls_.find(id);
    return it == controls_.end() ? nullptr : it->second;
}

} // namespace tavrin
