// Status-bar fields cut to their width with their whole text as the tool tip.
#include "elided_label.h"

#include <QFontMetrics>
#include <QResizeEvent>

#include <algorithm>

namespace vzviewer {

// The width is the status bar's to share out by stretch, whatever the text.
ElidedLabel::ElidedLabel(QWidget* parent) : QLabel(parent) {
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
}

void ElidedLabel::setText(const QString& text) {
    fullText_ = text;
    showFitting();
}

void ElidedLabel::clear() {
    setText(QString());
}

QSize ElidedLabel::minimumSizeHint() const {
    // Room for the ellipsis alone: the status bar shares out the rest by the fields' stretch.
    return {fontMetrics().horizontalAdvance(QStringLiteral("...")),
            QLabel::minimumSizeHint().height()};
}

void ElidedLabel::resizeEvent(QResizeEvent* event) {
    QLabel::resizeEvent(event);
    showFitting();
}

void ElidedLabel::showFitting() {
    const int room = contentsRect().width() - 2 * margin();
    const QString shown = fontMetrics().elidedText(fullText_, Qt::ElideRight, std::max(room, 0));
    QLabel::setText(shown);
    setToolTip(shown == fullText_ ? QString() : fullText_);
}

} // namespace vzviewer
