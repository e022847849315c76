// Showing, hiding, closing and fitting the viewer's windows in the workspace.
#include "workspace.h"

#include <QMdiArea>
#include <QMdiSubWindow>
#include <QShortcut>

// Wraps a widget in a QMdiSubWindow and directs showing, hiding and closing to that frame, found
// through the widget's parent, so that a widget outside a workspace is handled by the same calls
// as its own frame.
void addToWorkspace(QWidget* workspace, QWidget* w, QPoint at) {
    auto* mdi = qobject_cast<QMdiArea*>(workspace);
    if (!mdi) {
        w->move(at);
        return;
    }
    QMdiSubWindow* sub = mdi->addSubWindow(w);
    // Closing destroys the frame and the widget in it; hideInWorkspace keeps both.
    sub->setAttribute(Qt::WA_DeleteOnClose);
    sub->setWindowIcon(w->windowIcon());
    sub->move(at);
    fitInWorkspace(w);
}

QWidget* frameOf(QWidget* w) {
    auto* sub = qobject_cast<QMdiSubWindow*>(w->parentWidget());
    return sub ? static_cast<QWidget*>(sub) : w;
}

void showInWorkspace(QWidget* w) {
    w->show();
    frameOf(w)->show();
    fitInWorkspace(w);
}

void hideInWorkspace(QWidget* w) {
    frameOf(w)->hide();
}

bool closeInWorkspace(QWidget* w) {
    return frameOf(w)->close();
}

void fitInWorkspace(QWidget* w) {
    if (auto* sub = qobject_cast<QMdiSubWindow*>(w->parentWidget())) {
        // A minimum left from before would keep adjustSize from shrinking the frame.
        sub->setMinimumSize(0, 0);
        sub->adjustSize();
    }
}

void closeOnEscape(QWidget* w) {
    QWidget* frame = frameOf(w);
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), frame);
    escape->setContext(Qt::WidgetWithChildrenShortcut);
    QObject::connect(escape, &QShortcut::activated, frame, [frame] { frame->close(); });
}
