#include "geometry_dump.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QSaveFile>
#include <QTimer>
#include <QTreeView>

#include <cstdlib>
#include <functional>

namespace tavrin_program {

namespace {

QString Rect(const QRect& r) {
    return QString("%1 %2 %3 %4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
}

QString Global(const QWidget* w, const QRect& local) {
    return Rect(QRect(w->mapToGlobal(local.topLeft()), local.size()));
}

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
    if (auto* p = qobject_cast<const QPlainTextEdit*>(w))
        return p->toPlainText().right(200);
    return {};
}

void Rows(QString& out, const QString& window, QAbstractItemView* view) {
    QAbstractItemModel* model = view->model();
    if (model == nullptr)
        return;
    auto* tree = qobject_cast<QTreeView*>(view);
    std::function<void(const QModelIndex&)> walk = [&](const QModelIndex& parent) {
        for (int r = 0; r < model->rowCount(parent) && r < 200; ++r) {
            const QModelIndex i = model->index(r, 0, parent);
            const QRect rect = view->visualRect(i);
            if (rect.isValid() && view->viewport()->rect().intersects(rect))
                out += "I\t" + window + "\t" + Flat(i.data().toString()) + "\t" +
                       Global(view->viewport(), rect) + "\n";
            if (tree != nullptr && tree->isExpanded(i))
                walk(i);
        }
    };
    walk(QModelIndex());
}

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
        if (auto* menu = qobject_cast<QMenu*>(top)) {
            Entries(out, Flat(menu->title()), menu, menu->actions(),
                    [menu](QAction* a) { return menu->actionGeometry(a); });
            continue;
        }
        const QString title = Flat(top->windowTitle());
        out += "W\t" + title + "\t" + Global(top, top->rect()) + "\t" + Rect(top->frameGeometry()) +
               "\n";
        for (QWidget* w : top->findChildren<QWidget*>()) {
            if (!w->isVisibleTo(top) || w->isWindow())
                continue;
            if (auto* bar = qobject_cast<QMenuBar*>(w)) {
                Entries(out, "menubar", bar, bar->actions(),
                        [bar](QAction* a) { return bar->actionGeometry(a); });
                continue;
            }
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
            out += "C\t" + title + "\t" + name + "\t" + Global(w, w->rect()) + "\t" + flags + "\t" +
                   Flat(TextOf(w)) + "\t" + QString("%1 %2").arg(hint.width()).arg(hint.height()) +
                   "\t" + w->metaObject()->className() + "\n";
        }
    }
    return out;
}

} // namespace

void StartGeometryDump() {
    const char* file = std::getenv("VZ_TAVRIN_GEOMETRY");
    if (file == nullptr || *file == '\0')
        return;
    auto* timer = new QTimer(qApp);
    auto last = std::make_shared<QString>();
    QObject::connect(timer, &QTimer::timeout, [path = QString::fromLocal8Bit(file), last] {
        const QString now = Dump();
        if (now == *last)
            return;
        QSaveFile out(path);
        if (out.open(QIODevice::WriteOnly) && out.write(now.toUtf8()) >= 0 && out.commit())
            *last = now;
    });
    timer->start(100);
}

} // namespace tavrin_program
