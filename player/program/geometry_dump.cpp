// The geometry file: every visible window, control, list row and menu entry with its screen place
// and the room its text needs, rewritten whole every 100 ms.
#include "geometry_dump.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSaveFile>
#include <QStyle>
#include <QStyleOption>
#include <QTimer>
#include <QTreeView>

#include <algorithm>
#include <cstdlib>
#include <functional>

namespace tavrin_program {

namespace {

// Gives four numbers parted by spaces, so a rectangle fills one tab field: x 10, y 20, 300 wide,
// 40 high becomes "10 20 300 40".
QString Rect(const QRect& r) {
    return QString("%1 %2 %3 %4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
}

// Only the corner is mapped to the screen; the size carries over unchanged.
QString Global(const QWidget* w, const QRect& local) {
    return Rect(QRect(w->mapToGlobal(local.topLeft()), local.size()));
}

// Tabs part the fields and line breaks end the records, so free text must lose both or it would
// shift what a reader parses: "a\tb\nc" becomes "a b c".
QString Flat(QString text) {
    return text.replace('\t', ' ').replace('\n', ' ').replace('\r', ' ');
}

QString TextOf(const QWidget* w) {
    if (auto* b = qobject_cast<const QAbstractButton*>(w))
        return b->text();
    if (auto* l = qobject_cast<const QLabel*>(w))
        return l->text();
    if (auto* e = qobject_cast<const QLineEdit*>(w))
        return e->text();
    if (auto* c = qobject_cast<const QComboBox*>(w))
        return c->currentText();
    // Just the last 200 characters, which keeps the record of a growing log short and still shows
    // its newest lines.
    if (auto* p = qobject_cast<const QPlainTextEdit*>(w))
        return p->toPlainText().right(200);
    if (auto* b = qobject_cast<const QAbstractSpinBox*>(w))
        return b->text();
    // A slider shows no text: its position stands for one.
    if (auto* s = qobject_cast<const QAbstractSlider*>(w))
        return QString::number(s->value());
    return {};
}

void Rows(QString& out, const QString& window, QAbstractItemView* view) {
    QAbstractItemModel* model = view->model();
    if (model == nullptr)
        return;
    // Null for lists and tables, which keeps the walk on their top-level rows.
    auto* tree = qobject_cast<QTreeView*>(view);
    // A std::function because the lambda calls itself by name.
    std::function<void(const QModelIndex&)> walk = [&](const QModelIndex& parent) {
        // The cap of 200 counts per parent, not per view: two expanded branches may each add up to
        // 200 rows.
        for (int r = 0; r < model->rowCount(parent) && r < 200; ++r) {
            for (int c = 0; c < model->columnCount(parent); ++c) {
                const QModelIndex i = model->index(r, c, parent);
                const QRect rect = view->visualRect(i);
                // visualRect() is in viewport coordinates, hence the viewport in both the test and
                // the mapping. A cell that shows in part is written with its full rectangle, not
                // the clipped one.
                if (rect.isValid() && view->viewport()->rect().intersects(rect))
                    out += "I\t" + window + "\t" + Flat(i.data().toString()) + "\t" +
                           Global(view->viewport(), rect) + "\t" +
                           QString::number(view->sizeHintForIndex(i).width()) + "\n";
            }
            // Expansion and children belong to the index in column 0, whichever columns the row
            // shows.
            const QModelIndex first = model->index(r, 0, parent);
            if (tree != nullptr && tree->isExpanded(first))
                walk(first);
        }
    };
    walk(QModelIndex());
}

// The room a control's own text needs to be shown whole, by Qt's measures: a label's size hint
// (the height for its width when it wraps), a button's text within the style's margins, a read-only
// field's text within its frame; empty for what shows no text of its own.
QSize TextNeed(QWidget* w) {
    const QFontMetrics fm = w->fontMetrics();
    // The '&' that marks a shortcut letter takes no room: "&Play" is measured as "Play". The text
    // comes by value because remove() changes it.
    auto advance = [&](QString text) { return fm.horizontalAdvance(text.remove('&')); };
    if (auto* l = qobject_cast<QLabel*>(w)) {
        if (l->text().isEmpty())
            return {};
        // A wrapped label is measured at the width it has now, so a need higher than the label
        // means lines are cut off.
        return l->wordWrap() ? QSize(l->width(), l->heightForWidth(l->width())) : l->sizeHint();
    }
    if (qobject_cast<QCheckBox*>(w) != nullptr || qobject_cast<QRadioButton*>(w) != nullptr)
        return static_cast<QAbstractButton*>(w)->text().isEmpty() ? QSize() : w->sizeHint();
    if (auto* b = qobject_cast<QPushButton*>(w)) {
        if (b->text().isEmpty())
            return {};
        // The margin counts on both sides: text 40 wide with a margin of 6 needs 52.
        const int margin = w->style()->pixelMetric(QStyle::PM_ButtonMargin, nullptr, w);
        return {advance(b->text()) + 2 * margin, fm.height()};
    }
    if (auto* e = qobject_cast<QLineEdit*>(w)) {
        // A field the user types into scrolls with the typing; one that shows a value must
        // hold it.
        if (e->text().isEmpty() || !e->isReadOnly())
            return {};
        // The hint is for 17 'x'; the text takes their place within the same frame.
        const QSize hint = e->sizeHint();
        // With a hint of 150 and an 'x' of 7, the frame's share is 150 - 119 = 31; a text 60 wide
        // then needs 31 + 60 + 1 = 92.
        return {hint.width() - 17 * fm.horizontalAdvance(QLatin1Char('x')) +
                    advance(e->displayText()) + 1,
                fm.height()};
    }
    if (auto* c = qobject_cast<QComboBox*>(w)) {
        if (c->currentText().isEmpty())
            return {};
        QStyleOptionComboBox opt;
        opt.initFrom(c);
        opt.editable = c->isEditable();
        opt.currentText = c->currentText();
        // The style adds its frame and arrow around the current text alone; longer entries in the
        // list do not count.
        return w->style()->sizeFromContents(QStyle::CT_ComboBox, &opt,
                                            QSize(advance(c->currentText()), fm.height()), w);
    }
    if (auto* g = qobject_cast<QGroupBox*>(w)) {
        if (g->title().isEmpty())
            return {};
        QStyleOptionGroupBox opt;
        opt.initFrom(g);
        opt.text = g->title();
        opt.subControls = QStyle::SC_GroupBoxLabel | QStyle::SC_GroupBoxFrame;
        const QRect label =
            w->style()->subControlRect(QStyle::CC_GroupBox, &opt, QStyle::SC_GroupBoxLabel, w);
        // QRect::right() is the last pixel inside, so 1 is added: a label at x 9, 50 wide, ends at
        // 58 and gives 59 plus a space. The height stays 0 because only the width is measured.
        return {label.right() + 1 + fm.horizontalAdvance(QLatin1Char(' ')), 0};
    }
    // A default QSize is -1 by -1; Dump() turns that into "0 0".
    return {};
}

// The geometry comes as a function because QMenu and QMenuBar each have their own
// actionGeometry(); its result must be in the coordinates of `w`.
void Entries(QString& out, const QString& menu, QWidget* w, const QList<QAction*>& actions,
             const std::function<QRect(QAction*)>& geometry) {
    for (QAction* a : actions)
        if (a->isVisible() && !a->isSeparator())
            out += "M\t" + menu + "\t" + Flat(a->text()) + "\t" + Global(w, geometry(a)) + "\t" +
                   (a->isEnabled() ? "e" : "") + (a->isChecked() ? "c" : "") + "\n";
}

QString Dump() {
    QString out;
    for (QWidget* top : QApplication::topLevelWidgets()) {
        if (!top->isVisible())
            continue;
        // An open menu is a top-level widget too, but gets M lines only, with no W or C line.
        if (auto* menu = qobject_cast<QMenu*>(top)) {
            Entries(out, Flat(menu->title()), menu, menu->actions(),
                    [menu](QAction* a) { return menu->actionGeometry(a); });
            continue;
        }
        const QString title = Flat(top->windowTitle());
        // rect() is local and needs mapping, while frameGeometry() of a window is already in
        // screen coordinates.
        out += "W\t" + title + "\t" + Global(top, top->rect()) + "\t" + Rect(top->frameGeometry()) +
               "\n";
        for (QWidget* w : top->findChildren<QWidget*>()) {
            // A dialog owned by this window is found among its children, but is a window itself
            // and gets its W line from the outer loop.
            if (!w->isVisibleTo(top) || w->isWindow())
                continue;
            if (auto* bar = qobject_cast<QMenuBar*>(w)) {
                Entries(out, "menubar", bar, bar->actions(),
                        [bar](QAction* a) { return bar->actionGeometry(a); });
                continue;
            }
            // No `continue` here: the view's own C line follows its cells.
            if (auto* view = qobject_cast<QAbstractItemView*>(w))
                Rows(out, title, view);
            const QString name =
                w->objectName().isEmpty() ? w->metaObject()->className() : w->objectName();
            QString flags = w->isEnabled() ? "e" : "";
            if (auto* b = qobject_cast<QAbstractButton*>(w); b != nullptr && b->isChecked())
                flags += "c";
            if (auto* l = qobject_cast<QLabel*>(w); l != nullptr && l->wordWrap())
                flags += "w";
            const QSize hint = w->sizeHint();
            const QSize need = TextNeed(w);
            out += "C\t" + title + "\t" + name + "\t" + Global(w, w->rect()) + "\t" + flags + "\t" +
                   Flat(TextOf(w)) + "\t" + QString("%1 %2").arg(hint.width()).arg(hint.height()) +
                   "\t" + w->metaObject()->className() + "\t" +
                   QString("%1 %2").arg(std::max(need.width(), 0)).arg(std::max(need.height(), 0)) +
                   "\n";
        }
    }
    return out;
}

} // namespace

void StartGeometryDump() {
    // Unset and empty both mean off: no timer is made.
    const char* file = std::getenv("VZ_TAVRIN_GEOMETRY");
    if (file == nullptr || *file == '\0')
        return;
    // The application owns the timer, so qApp must exist by now.
    auto* timer = new QTimer(qApp);
    // Shared, because the lambda's captures are const while the string behind the pointer can
    // still change between ticks.
    auto last = std::make_shared<QString>();
    QObject::connect(timer, &QTimer::timeout, [path = QString::fromLocal8Bit(file), last] {
        const QString now = Dump();
        // An unchanged layout leaves the file alone. `last` starts empty, so no file is written
        // until some window shows.
        if (now == *last)
            return;
        QSaveFile out(path);
        // QSaveFile replaces the file at commit(), so a reader never meets half a dump. `last`
        // moves on only after that, and a failed write is tried again at the next tick.
        if (out.open(QIODevice::WriteOnly) && out.write(now.toUtf8()) >= 0 && out.commit())
            *last = now;
    });
    timer->start(100);
}

} // namespace tavrin_program
