#include "tavrin_ui/dialog.h"

#include "qtcall/owner.h"

#include <QCheckBox>
#include <QEvent>
#include <QLabel>
#include <QRadioButton>

#include <algorithm>
#include <cmath>

namespace tavrin {

TavrinDialog::TavrinDialog(QWidget* parent, const char* title, int width_dlu, int height_dlu,
                           IPrompt* prompt)
    : QDialog(nullptr), units_(QFont("MS Shell Dlg", 8)),
      prompt_(prompt != nullptr ? prompt : &DefaultPrompt()) {
    vzqt::setOwner(this, parent);
    setFont(QFont("MS Shell Dlg", 8));
    setWindowTitle(title);
    resize(units_.size(width_dlu, height_dlu));
}

bool TavrinDialog::event(QEvent* event) {
    if (event->type() == QEvent::Polish && !fitted_) {
        fitted_ = true;
        if (fitTexts_)
            FitTexts();
    }
    return QDialog::event(event);
}

void TavrinDialog::FitTexts() {
    double factor = 1.0;
    for (const QPointer<QWidget>& w : placed_) {
        if (w == nullptr || w->width() <= 0)
            continue;
        auto* label = qobject_cast<QLabel*>(w);
        const bool text = (label != nullptr && !label->wordWrap() && !label->text().isEmpty()) ||
                          qobject_cast<QCheckBox*>(w) != nullptr ||
                          qobject_cast<QRadioButton*>(w) != nullptr;
        if (text && w->sizeHint().width() > w->width())
            factor = std::max(factor, double(w->sizeHint().width()) / w->width());
    }
    if (factor <= 1.0)
        return;
    factor = std::min(factor, 2.0);
    auto scaled = [factor](int v) { return int(std::lround(v * factor)); };
    for (const QPointer<QWidget>& w : placed_)
        if (w != nullptr) {
            const QRect g = w->geometry();
            w->setGeometry(scaled(g.x()), g.y(), scaled(g.width()), g.height());
        }
    if (minimumWidth() > 0)
        setMinimumWidth(scaled(minimumWidth()));
    resize(scaled(width()), height());
    TextsFitted();
}

QWidget* TavrinDialog::GetDlgItem(int id) const {
    const auto it = controls_.find(id);
    return it == controls_.end() ? nullptr : it->second;
}

} // namespace tavrin
