/*
 * Sets up a dialog in one fixed font, converting its size from that font's units and fixing it
 * only if positive.
 */
#include "tavrin_app/template_dialog.h"

namespace tavrin {

namespace {
QFont dialog_font() {
    return QFont("MS Shell Dlg", 8);
}
} // namespace

TemplateDialog::TemplateDialog(QWidget* parent, const QString& title, int cx, int cy)
    : QDialog(parent), units_(dialog_font()) {
    setFont(dialog_font());
    setWindowTitle(title);
    if (cx > 0 && cy > 0)
        setFixedSize(units_.size(cx, cy));
}

} // namespace tavrin
