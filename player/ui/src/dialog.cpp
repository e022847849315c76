// The dialog base: control widths fitted to their texts (wrapped ones included) and controls found
// by identifier.
#include "tavrin_ui/dialog.h"

#include "qtcall/owner.h"

#include <QCheckBox>
#include <QEvent>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>

#include <algorithm>
#include <cmath>
#include <vector>

namespace tavrin {

// Base of the player's dialogs: sizes the window in dialog units and corrects the layout once for
// the real size of the texts. Derived constructors add their controls, which the fitting finds in
// placed_ and GetDlgItem in controls_. The first Polish event then runs FitTexts, which stretches
// widths and after that heights. A null prompt is replaced by DefaultPrompt().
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
    // Polish arrives before the first show, when the derived constructor has added its controls;
    // the base constructor would be too early. fitted_ is set first, so the texts are fitted at
    // most once.
    if (event->type() == QEvent::Polish && !fitted_) {
        fitted_ = true;
        if (fitTexts_)
            FitTexts();
    }
    return QDialog::event(event);
}

int TavrinDialog::TextWidth(QWidget* w) {
    // 0 means no demand on the width: a wrapped label grows in height instead.
    if (auto* label = qobject_cast<QLabel*>(w))
        return !label->wordWrap() && !label->text().isEmpty() ? label->sizeHint().width() : 0;
    if (qobject_cast<QCheckBox*>(w) != nullptr || qobject_cast<QRadioButton*>(w) != nullptr)
        return w->sizeHint().width();
    if (auto* button = qobject_cast<QPushButton*>(w)) {
        if (button->text().isEmpty())
            return 0;
        const int margin = w->style()->pixelMetric(QStyle::PM_ButtonMargin, nullptr, w);
        // The & only marks the shortcut key and is not drawn, so "&Clear log" is measured as
        // "Clear log".
        return w->fontMetrics().horizontalAdvance(QString(button->text()).remove('&')) + 2 * margin;
    }
    return 0;
}

void TavrinDialog::FitTexts() {
    // Widths come first, because the height a wrapped text needs depends on its final width.
    FitWidths();
    FitWrappedTexts();
}

void TavrinDialog::FitWidths() {
    double factor = 1.0;
    for (const QPointer<QWidget>& w : placed_) {
        if (w == nullptr || w->width() <= 0)
            continue;
        const int needed = TextWidth(w);
        // The one worst ratio serves for all controls, so they keep their alignment: a 60 pixel
        // box that needs 75 gives 1.25, and x = 100 becomes 125.
        if (needed > w->width())
            factor = std::max(factor, double(needed) / w->width());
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

void TavrinDialog::FitWrappedTexts() {
    bool grown = false;
    for (const QPointer<QWidget>& placed : placed_) {
        auto* label = qobject_cast<QLabel*>(placed.data());
        if (label == nullptr || !label->wordWrap() || label->text().isEmpty())
            continue;
        // A label 20 high whose text needs 33 gives dy = 13.
        const int dy = label->heightForWidth(label->width()) - label->height();
        if (dy <= 0)
            continue;
        // What starts below the label moves down (a control inside a moving group moves with
        // it); what holds the label grows.
        const int bottom = label->mapTo(this, QPoint(0, label->height())).y();
        // Collected in full before anything moves, because the next loop skips a control whose
        // parent is in the list, whatever their order in placed_.
        std::vector<QWidget*> moving;
        for (const QPointer<QWidget>& w : placed_)
            if (w != nullptr && w != label && !w->isAncestorOf(label) &&
                w->mapTo(this, QPoint(0, 0)).y() >= bottom)
                moving.push_back(w);
        for (QWidget* w : moving)
            if (std::find(moving.begin(), moving.end(), w->parentWidget()) == moving.end())
                w->move(w->x(), w->y() + dy);
        // (isAncestorOf holds for the label itself.)
        for (const QPointer<QWidget>& w : placed_)
            if (w != nullptr && w->isAncestorOf(label))
                w->resize(w->width(), w->height() + dy);
        if (minimumHeight() > 0)
            setMinimumHeight(minimumHeight() + dy);
        resize(width(), height() + dy);
        grown = true;
    }
    if (grown)
        TextsFitted();
}

QWidget* TavrinDialog::GetDlgItem(int id) const {
    const auto it = controls_.find(id);
    return it == controls_.end() ? nullptr : it->second;
}

} // namespace tavrin
