// The window-layout dump that desktop tests read.
#include "windowlayout/window_layout.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSaveFile>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOption>
#include <QTimer>
#include <QToolButton>
#include <QTreeView>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <memory>

namespace windowlayout {

namespace {

QString rectText(const QRect& r) {
    return QString("%1 %2 %3 %4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
}

// Only the corner is mapped and the size is kept, so `local` must be in `w`'s own coordinates: a
// rectangle at 5,5 in a widget whose corner is at 100,200 on the screen is written as starting at
// 105 205.
QString global(const QWidget* w, const QRect& local) {
    return rectText(QRect(w->mapToGlobal(local.topLeft()), local.size()));
}

// Tabs separate the dump's fields and newlines its lines, so either one inside a title or label
// would shift or split the record. Each is replaced by one space, which keeps the text's length.
QString flat(QString text) {
    return text.replace('\t', ' ').replace('\n', ' ').replace('\r', ' ');
}

// What a control shows, as a test reads it.
QString textOf(const QWidget* w) {
    if (auto* b = qobject_cast<const QAbstractButton*>(w))
        return b->text();
    if (auto* l = qobject_cast<const QLabel*>(w))
        return l->text();
    // With "abc" in the field and "b" selected this gives "abc|b"; without a selection there is no
    // bar.
    if (auto* e = qobject_cast<const QLineEdit*>(w))
        return e->hasSelectedText() ? e->text() + "|" + e->selectedText() : e->text();
    if (auto* s = qobject_cast<const QAbstractSpinBox*>(w))
        return s->text();
    if (auto* c = qobject_cast<const QComboBox*>(w))
        return c->currentText();
    // Only the last 200 characters are kept, so a long text shows its newest end when it is
    // appended to: of 250 characters the first 50 are left out.
    if (auto* p = qobject_cast<const QPlainTextEdit*>(w))
        return p->toPlainText().right(200);
    if (auto* v = qobject_cast<const QAbstractItemView*>(w))
        return QString::number(v->verticalScrollBar()->value());
    return {};
}

void rows(QString& out, const QString& window, QAbstractItemView* view) {
    QAbstractItemModel* model = view->model();
    if (model == nullptr)
        return;
    auto* tree = qobject_cast<QTreeView*>(view);
    const QModelIndex current = view->currentIndex();
    // A std::function rather than a plain lambda, because the walk calls itself for the children
    // of an expanded row. Its reference captures hold because it runs only inside this call.
    std::function<void(const QModelIndex&)> walk = [&](const QModelIndex& parent) {
        // The limit counts per parent, not per view: rows from 500 on under one parent are neither
        // listed nor descended into, which bounds the work done on the GUI thread at each tick.
        for (int r = 0; r < model->rowCount(parent) && r < 500; ++r) {
            const QModelIndex i = model->index(r, 0, parent);
            const QRect rect = view->visualRect(i);
            const bool expanded = tree != nullptr && tree->isExpanded(i);
            // Row rectangles are in viewport coordinates, so rows scrolled out of view fail this
            // test and get no line.
            if (rect.isValid() && view->viewport()->rect().intersects(rect)) {
                // A model with a single column has no value cell, so the row's own rectangle is
                // written a second time and the line keeps its number of fields.
                const QModelIndex value = model->columnCount(parent) > 1 ? i.siblingAtColumn(1) : i;
                // The current index may lie in another column of the row, so it is brought to
                // column 0 before it is compared with `i`.
                const bool isCurrent = current.isValid() && current.siblingAtColumn(0) == i;
                out += "I\t" + window + "\t" + flat(i.data().toString()) + "\t" +
                       global(view->viewport(), rect) + "\t" + (expanded ? "x" : "") +
                       (isCurrent ? "c" : "") + "\t" +
                       global(view->viewport(), view->visualRect(value)) + "\n";
            }
            // This stands outside the visibility test on purpose: an expanded row scrolled off the
            // top can still have children in view.
            if (expanded)
                walk(i);
        }
    };
    walk(QModelIndex());
}

// Menus and menu bars each have their own actionGeometry, so the caller passes it in; the
// rectangles it returns must be in `w`'s coordinates, as they are mapped to the screen through
// `w`.
void entries(QString& out, const QString& menu, QWidget* w, const QList<QAction*>& actions,
             const std::function<QRect(QAction*)>& geometry) {
    for (QAction* a : actions)
        if (a->isVisible() && !a->isSeparator())
            out += "M\t" + menu + "\t" + flat(a->text()) + "\t" + global(w, geometry(a)) + "\t" +
                   (a->isEnabled() ? "e" : "") + (a->isChecked() ? "c" : "") + "\n";
}

QString dump() {
    QString out;
    const QWidget* focus = QApplication::focusWidget();
    for (QWidget* top : QApplication::topLevelWidgets()) {
        if (!top->isVisible())
            continue;
        // An open menu is itself a visible top-level widget; it gives only its M lines, with no W
        // line and no controls.
        if (auto* menu = qobject_cast<QMenu*>(top)) {
            entries(out, flat(menu->title()), menu, menu->actions(),
                    [menu](QAction* a) { return menu->actionGeometry(a); });
            continue;
        }
        const QString title = flat(top->windowTitle());
        out += "W\t" + title + "\t" + global(top, top->rect()) + "\t" +
               rectText(top->frameGeometry()) + "\n";
        for (QWidget* w : top->findChildren<QWidget*>()) {
            // A dialog's controls are listed under the dialog, not its owner.
            if (!w->isVisibleTo(top) || w->isWindow() || w->window() != top)
                continue;
            if (auto* bar = qobject_cast<QMenuBar*>(w)) {
                entries(out, "menubar", bar, bar->actions(),
                        [bar](QAction* a) { return bar->actionGeometry(a); });
                continue;
            }
            if (auto* view = qobject_cast<QAbstractItemView*>(w))
                rows(out, title, view);
            const QString name =
                w->objectName().isEmpty() ? w->metaObject()->className() : w->objectName();
            QString flags = w->isEnabled() ? "e" : "";
            if (auto* b = qobject_cast<QAbstractButton*>(w); b != nullptr && b->isChecked())
                flags += "c";
            if (w == focus)
                flags += "f";
            if (auto* l = qobject_cast<QLabel*>(w); l != nullptr && l->wordWrap())
                flags += "w";
            const QSize need = neededSize(w);
            out += "C\t" + title + "\t" + name + "\t" + global(w, w->rect()) + "\t" + flags + "\t" +
                   flat(textOf(w)) + "\t" + QString("%1 %2").arg(need.width()).arg(need.height()) +
                   "\t" + w->metaObject()->className() + "\n";
        }
    }
    return out;
}

// The text of a button with its icon, inside the style's margins.
QSize buttonNeed(const QAbstractButton* b) {
    // The indicator beside the text takes room too, which the widget's own size hint already
    // counts.
    if (qobject_cast<const QCheckBox*>(b) != nullptr || qobject_cast<const QRadioButton*>(b))
        return b->sizeHint();
    if (b->text().isEmpty())
        return {0, 0};
    // A tool button that shows its icon only shows no text.
    if (auto* tool = qobject_cast<const QToolButton*>(b);
        tool != nullptr && tool->toolButtonStyle() == Qt::ToolButtonIconOnly &&
        !tool->icon().isNull())
        return {0, 0};
    // With this flag the ampersand that marks a shortcut letter is not measured as a character.
    const QSize text = b->fontMetrics().size(Qt::TextShowMnemonic, b->text());
    int w = text.width(), h = text.height();
    // The icon sits beside the text, so widths add up while the taller of the two sets the height:
    // a 40 by 15 text with a 16 by 16 icon needs 60 by 16 before the margin.
    if (!b->icon().isNull()) {
        w += b->iconSize().width() + 4;
        h = std::max(h, b->iconSize().height());
    }
    const int margin = b->style()->pixelMetric(QStyle::PM_ButtonMargin, nullptr, b) +
                       2 * b->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, b);
    return {w + margin, h};
}

// A single-line text inside a field's frame and margins.
int fieldWidth(const QWidget* w, const QString& text, int extra) {
    QStyleOptionFrame frame;
    frame.initFrom(w);
    const int frameWidth = w->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &frame, w);
    // The frame counts on both sides: a text 50 wide with a frame of 2 and an `extra` of 16 needs
    // 50 + 4 + 4 + 16 = 74.
    return w->fontMetrics().horizontalAdvance(text) + 2 * frameWidth + 4 + extra;
}

} // namespace

QSize neededSize(const QWidget* w) {
    if (auto* l = qobject_cast<const QLabel*>(w)) {
        if (l->text().isEmpty())
            return {0, 0};
        // Wrapped text fits any width by growing taller, so only the height is asked for, at the
        // label's present width.
        if (l->wordWrap())
            return {0, l->heightForWidth(l->width())};
        return l->sizeHint();
    }
    if (auto* b = qobject_cast<const QAbstractButton*>(w))
        return buttonNeed(b);
    // A spin box's or combo box's own line edit is measured with its owner.
    if (auto* e = qobject_cast<const QLineEdit*>(w)) {
        if (qobject_cast<const QAbstractSpinBox*>(w->parentWidget()) != nullptr ||
            qobject_cast<const QComboBox*>(w->parentWidget()) != nullptr)
            return {0, 0};
        const QMargins m = e->textMargins();
        return {fieldWidth(w, e->text(), m.left() + m.right()), 0};
    }
    if (auto* s = qobject_cast<const QAbstractSpinBox*>(w)) {
        const int buttons = s->buttonSymbols() == QAbstractSpinBox::NoButtons
                                ? 0
                                : s->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, s);
        return {fieldWidth(w, s->text(), buttons), 0};
    }
    if (auto* c = qobject_cast<const QComboBox*>(w)) {
        const int arrow = c->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, c);
        return {fieldWidth(w, c->currentText(), arrow), 0};
    }
    return {0, 0};
}

void startDump(const char* variable) {
    const char* file = std::getenv(variable);
    if (file == nullptr || *file == '\0')
        return;
    auto* timer = new QTimer(qApp);
    // Shared so that the text last written outlives each tick and can be changed from the lambda,
    // whose own captures are const.
    auto last = std::make_shared<QString>();
    QObject::connect(timer, &QTimer::timeout, [path = QString::fromLocal8Bit(file), last] {
        const QString now = dump();
        if (now == *last)
            return;
        QSaveFile out(path);
        // QSaveFile puts the new content in place only on commit, so a reader never meets a
        // half-written file. `last` changes only after all three steps succeed; after a failure
        // the next tick finds the texts still different and tries again.
        if (out.open(QIODevice::WriteOnly) && out.write(now.toUtf8()) >= 0 && out.commit())
            *last = now;
    });
    timer->start(100);
}

} // namespace windowlayout
