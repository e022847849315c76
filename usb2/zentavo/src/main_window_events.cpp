// The main window's handlers of what the port control and its dialogs report: displays closed
// or resized, a library bound, grabs and recordings that ended abnormally.
#include "main_window.h"

#include "avi_writer.h"
#include "camera_selection.h"
#include "config_editor.h"
#include "control_display.h"
#include "display.h"
#include "options.h"
#include "prompt.h"
#include "settings_file.h"
#include "viewer_section.h"
#include "workspace.h"

#include "platform/dynload.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDateTime>
#include <QDesktopWidget>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLayout>
#include <QMenuBar>
#include <QMetaMethod>
#include <QPainter>
#include <QScreen>
#include <QScrollBar>
#include <QStatusBar>
#include <QTemporaryFile>
#include <QTextStream>

// With two ports, a display that is not the active one belongs to the other port, so a plain
// toggle reaches it.
void MyWindow::eventDisplaygotFocus(int port) {
    if (port != state_.activePort)
        setNextPort();
}

// Ends what still runs on the port, then recomputes the workspace from the display that remains.
void MyWindow::eventDisplayClose(int port) {
    if (control_->isPlaying(port) || control_->isLooping(port)) {
        control_->stopPlay(port);
        control_->stopLoop(port);
    } else if (control_->isGrabbing(port)) {
        control_->stopGrab(port);
    }
    applyCommandEvent(CommandEvent::DisplayClosed);
    if (action("setSequenceToolbar")->isChecked())
        sequenceIdle(false);
    if (port == 0 || port == 1) {
        const int other = 1 - port;
        if (control_->isDisplayOpen(other)) {
            // largest_ otherwise only grows, so the closed display's share is dropped by starting
            // again from the other display's size.
            largest_ = QSize(control_->displayWidth(other), control_->displayHeight(other));
        } else {
            largest_ = QSize(0, 0);
            action("setDummyWorkspace")->setEnabled(false);
            setNormalWorkSpace();
        }
        QLabel* pic = labels_[port == 0 ? "PixmapLabeDisplayAStatus" : "PixmapLabeDisplayBStatus"];
        pic->setPixmap(statePicture(0));
        pic->setToolTip(port == 0 ? tr("Display Port A geschlossen")
                                  : tr("Display Port B geschlossen"));
    }
    updateWorkspace();
    // The closing display still counts as open until its close has finished.
    const bool otherOpen = (port == 0 || port == 1) && control_->isDisplayOpen(1 - port);
    // Asks about the other port alone; the closing one would still answer that it is open. A port
    // other than 0 or 1 counts as having no open neighbour.
    if (!otherOpen)
        applyCommandEvent(CommandEvent::DisplayClosedNoneOpen);
}

void MyWindow::eventresizeDisplay(int w, int h) {
    // Width and height grow independently: 640 x 480 followed by 480 x 640 gives 640 x 640.
    // Shrinking happens in eventDisplayClose.
    largest_ = QSize(std::max(largest_.width(), w), std::max(largest_.height(), h));
    updateWorkspace();
}

void MyWindow::eventDisplayisInit(int) {
    action("setDummyWorkspace")->setEnabled(true);
}

void MyWindow::eventOpenLoopWidegt(int port, QPoint topLeft) {
    loop_ = new LoopWidget(topLeft.x(), topLeft.y(), control_->selectionPixmap(port), workspace_,
                           "", Qt::Widget);
    addToWorkspace(workspace_, loop_, QPoint(10, 10));
    closeOnEscape(loop_);
    showInWorkspace(loop_);
}

void MyWindow::eventFramgrabberIsConfig(int board) {
    // The clamp keeps the index inside the ten entries 0 to 9; board 12 would mark entry 9.
    state_.configured[size_t(std::clamp(board, 0, 9))] = true;
    setAktivPortdecTimer(true);
    // AVI writing was accepted for the picture format of the earlier binding, so a new library
    // switches it off and the user has to enable it again, which repeats the format check.
    if (action("setSequenceToolbar")->isChecked() && seq_actions_[AAvi] &&
        seq_actions_[AAvi]->isChecked()) {
        // setChecked does not emit triggered, so setSquenceWriteToAVI does not run here; the flag
        // and the file name have to be cleared by hand.
        seq_actions_[AAvi]->setChecked(false);
        write_avi_ = false;
        control_->setAviFileName({});
    }
    applyCommandEvent(CommandEvent::LibraryBound);
}

void MyWindow::eventApplyConnfig(QString folder) {
    state_.setCameraLibraryFolder(folder);
    // The selection dialog is built on first use, so there may be no list to refill yet.
    if (selection_)
        selection_->fillMakerList();
    control_->setStampMode(state_.stampSetting(), 0);
    control_->setStampMode(state_.stampSetting(), 1);
    if (seq_mode_ && seq_actions_[AAvi] && seq_actions_[AAvi]->isChecked()) {
        seq_actions_[AAvi]->setChecked(false);
        write_avi_ = false;
        control_->setAviFileName({});
        setSeqButtons({ALoad, ASave}, true);
    }
}

// Cleans up after a grab that was broken off. It works on the active port, not on the reported
// one, and silent suppresses only the timeout message.
void MyWindow::eventAbruchGrab(int, bool silent) {
    const int p = state_.activePort;
    if (!silent)
        message(tr("Aktion abgebrochen, da timeout"));
    repaintDisplay();
    control_->blackenDisplay(p);
    // Closed here, ahead of DisplaySequenceStop, so that a write error reaches the user as a
    // message.
    if (write_avi_ && aviClose() == AviEnd::failed)
        message(tr("Die AVI-Datei konnte nicht geschrieben werden:\n") +
                QString::fromStdString(aviError()));
    DisplaySequenceStop();
    DisplayStop();
}

void MyWindow::eventAbruchAVIMaxDiskspace(int) {
    const int p = state_.activePort;
    message(
        tr("AVI Aufnahme wurde abgebrochen,\nda die Maximalgrösse 2 GByte erreicht wurde !\nBei "
           "aufgetretenen Bufferoverflows kann die tatsächlich geschrieben Datenmenge weit "
           "unterhalb der 2GByte liegen."));
    repaintDisplay();
    control_->blackenDisplay(p);
    // The recording is ended before the grab; DisplayStop comes last and leaves the commands in
    // the stopped state.
    DisplaySequenceStop();
    DisplayStop();
}

// AAvi stays usable so that another file can be chosen; ARecord and ALoad keep the state they had.
void MyWindow::eventCantopenFile() {
    setSeqButtons({AStop, APlay, APause, ALoop, AFirst, ABack, ANext, ALast, ASave}, false);
    setSeqButtons({AAvi}, true);
}

// With a configured board the toolbar returns to its idle state, and sequenceIdle itself returns
// outside sequence mode. Without one, all buttons but AAvi are locked.
void MyWindow::eventHardwareInfoClose() {
    if (configured()) {
        applyCommandEvent(CommandEvent::HardwareInfoCloseConfigured);
        sequenceIdle(true);
    } else {
        applyCommandEvent(CommandEvent::HardwareInfoCloseNone);
        if (seq_mode_) {
            setSeqButtons(
                {APlay, APause, AStop, ARecord, ALoop, AFirst, ABack, ANext, ALast, ALoad, ASave},
                false);
            seq_length_->setEnabled(true);
        }
    }
}
