// Opening, closing and querying the setup dialog. The dialog lives on the thread of the
// client's QApplication; a client without one gets the process's own GUI thread.
#include "../board_state.h"
#include "../fg_exports.h"
#include "qtcall/qtcall.h"
#include "setup_dialog.h"
#include "setup_icon.h"

#include <QGuiApplication>
#include <QScreen>
#include <QThread>
#include <QWidget>

#include <algorithm>

using namespace usb2grabber;

namespace {

// Detaches the dialog from the grabber at once. On the GUI thread the call may come from inside
// one of the dialog's handlers (its close, a key it passed on), so the dialog goes once that
// handler is done; from another thread it goes at once.
void close_dialog(FgBoardState& s) {
    s.dialogOpen = false;
    if (auto* d = static_cast<Fg_QuillnetCameraLinkBW_singleQtDialog*>(s.dialog)) {
        s.dialog = nullptr;
        const bool fromGuiThread = d->thread() == QThread::currentThread();
        vzqt::invokeOnGuiThread([d, fromGuiThread] {
            d->detach();
            d->hide();
            if (fromGuiThread)
                d->deleteLater();
            else
                delete d;
        });
    }
}

} // namespace

int32_t Fg_doDialog(FgStruct* fg, int32_t, void* parent, int32_t, int32_t y, int32_t x) {
    FgBoardState* s = state_of(fg);
    if (!s || s->dialogOpen)
        return kFgOk;
    s->dialogOpen = true;
    s->closeDialog = close_dialog;
    vzqt::invokeOnGuiThread([&] {
        // A dialog window of the client's: the window manager keeps it above the client's
        // window, also when a message box or a reopened display gives that window the focus.
        auto* d = new Fg_QuillnetCameraLinkBW_singleQtDialog(s, static_cast<QWidget*>(parent),
                                                             "AppletDialog", Qt::Dialog);
        d->setAttribute(Qt::WA_DeleteOnClose);
        s->dialog = d;
        d->setWindowIcon(dialog::setup_icon());
        d->readBackSettings();
        d->setFocus();
        // (x, y) is a place in the client's window; the whole frame stays on its screen.
        QWidget* owner = static_cast<QWidget*>(parent);
        QPoint at = owner ? owner->mapToGlobal(QPoint(x, y)) : QPoint(x, y);
        if (QScreen* screen = owner ? owner->screen() : QGuiApplication::primaryScreen()) {
            const QRect free = screen->availableGeometry();
            // Before it is shown the window manager's frame is not known: room for a title bar
            // and borders is kept.
            const QSize frame = d->frameGeometry().size().expandedTo(d->size() + QSize(8, 34));
            at.setX(std::clamp(at.x(), free.left(),
                               std::max(free.left(), free.right() - frame.width())));
            at.setY(std::clamp(at.y(), free.top(),
                               std::max(free.top(), free.bottom() - frame.height())));
        }
        d->move(at);
        d->show();
        d->activateWindow();
    });
    return kFgOk;
}

int32_t Fg_closeDialog(FgStruct* fg) {
    FgBoardState* s = state_of(fg);
    if (s && s->dialogOpen)
        close_dialog(*s);
    return kFgOk;
}

int32_t Fg_isOpenDialog(FgStruct* fg) {
    const FgBoardState* s = state_of(fg);
    return s && s->dialogOpen ? 1 : 0;
}
