// The main window's commands: grab, snapshot and stop, the port switch, the camera selection,
// the grabber setup, options, about, histogram, configuration load and save, hardware info and
// the configuration-file editor.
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
#include <QProgressDialog>
#include <QScreen>
#include <QScrollBar>
#include <QStatusBar>
#include <QTemporaryFile>
#include <QTextStream>

// Issues both stops whichever of the two is running and does nothing on an idle port, so callers
// need not ask first.
void MyWindow::stopPlayback(int port) {
    if (control_->isPlaying(port) || control_->isLooping(port)) {
        control_->stopPlay(port);
        control_->stopLoop(port);
    }
}

// The action pointers are null while the sequence toolbar is closed, so a call in that state
// changes nothing. Each number is used as an index into seq_actions_ unchecked and has to be one
// of the A... constants.
void MyWindow::setSeqButtons(std::initializer_list<int> buttons, bool on) {
    for (int b : buttons)
        if (seq_actions_[size_t(b)])
            seq_actions_[size_t(b)]->setEnabled(on);
}

// Puts the toolbar into the state in which only recording or loading can start a sequence. AAvi is
// in neither list and keeps its state; without withSpin the length field does too.
void MyWindow::sequenceIdle(bool withSpin) {
    if (!seq_mode_)
        return;
    setSeqButtons({ARecord, ALoad}, true);
    setSeqButtons({APlay, APause, AStop, ALoop, AFirst, ABack, ANext, ALast, ASave}, false);
    if (withSpin && seq_length_)
        seq_length_->setEnabled(true);
}

void MyWindow::DisplayGrab() {
    const int p = state_.activePort;
    if (!fg_ || !isCamClockExist(p, true))
        return;
    stopPlayback(p);
    applyCommandEvent(CommandEvent::GrabStarted);
    sequenceIdle(true);
    // A grab already running on an open display is only brought to the front, not started a second
    // time.
    if (control_->isDisplayOpen(p) && control_->isGrabbing(p)) {
        control_->focusDisplay(p);
        return;
    }
    if (!control_->isDisplayOpen(p))
        control_->openDisplay(p);
    // The setting is handed over for 0 and 1, not just for the active port, so the stamp is right
    // after a port switch too.
    control_->setStampMode(state_.stampSetting(), 0);
    control_->setStampMode(state_.stampSetting(), 1);
    control_->startGrab(p);
    control_->focusDisplay(p);
}

// Takes one picture with the grab stopped: a running grab is ended first, and a second request
// during a running snapshot is ignored.
void MyWindow::DisplaySnapshot() {
    const int p = state_.activePort;
    if (!fg_ || control_->isSnapshotRunning(p) || !isCamClockExist(p, true))
        return;
    if (control_->isDisplayOpen(p)) {
        if (control_->isGrabbing(p))
            control_->stopGrab(p);
    } else {
        // On a newly opened display stopGrab is called without asking isGrabbing, unlike in the
        // branch above.
        control_->openDisplay(p);
        control_->stopGrab(p);
    }
    control_->setStampMode(state_.stampSetting(), 0);
    control_->setStampMode(state_.stampSetting(), 1);
    control_->snapshot(p);
    control_->focusDisplay(p);
    applyCommandEvent(CommandEvent::SnapshotTaken);
}

// Both the sequence load and the sequence save give their progress dialog this window as parent,
// so findChildren reaches them. Cancelling sets the flag that their loops poll through
// wasCanceled, and they then leave by their own clean-up.
void MyWindow::endRunningCommands() {
    control_->endLoops();
    for (QProgressDialog* progress : findChildren<QProgressDialog*>())
        progress->cancel();
}

// The event is applied even when no grab was running, so the commands also reach their stopped
// state after a grab that ended by itself.
void MyWindow::DisplayStop() {
    const int p = state_.activePort;
    if (control_->isGrabbing(p))
        control_->stopGrab(p);
    applyCommandEvent(CommandEvent::GrabStopped);
}

// Switches between ports 0 and 1. In mode 1 the port being left keeps running; in the other modes
// its playback, grab and recording are ended first.
void MyWindow::setNextPort() {
    if (!fg_)
        return;
    const int p = state_.activePort;
    const int mode = param(usb2grabber::FG_CAMERAPARAM2100, 0);
    if (seq_mode_) {
        applyCommandEvent(CommandEvent::NextPortSequenceMode);
        sequenceIdle(true);
    }
    if (mode == 1) {
        applyCommandEvent(control_->isGrabbing(1 - p) ? CommandEvent::NextPortMode1OtherGrabs
                                                      : CommandEvent::NextPortMode1OtherIdle);
    } else {
        stopPlayback(p);
        if (control_->isGrabbing(p)) {
            control_->stopGrab(p);
            applyCommandEvent(CommandEvent::NextPortOtherModeWasGrabbing);
        }
        if (control_->isRecording(p))
            control_->abortSequenceRecording(p);
    }
    // Only 0 and 1 have a counterpart under 1 - p; a value such as 2 would give port -1.
    if (p != 0 && p != 1)
        return;
    const int q = 1 - p;
    selectPortLabel(q);
    // Must be set before the display calls below: eventDisplaygotFocus compares the reported port
    // with activePort, and with the old value a focus report from port q would switch back again.
    state_.activePort = q;
    const int32_t value = q;
    fgSetParameter(fg_, usb2grabber::FG_PORTPARAM3000, &value, q);
    // The setup dialog was opened for the port being left, as AppletSetup passes the active port
    // to it.
    if (fgIsOpenDialog(fg_))
        fgCloseDialog(fg_);
    if (control_->isDisplayOpen(q))
        control_->focusDisplay(q);
    else
        control_->openDisplay(q);
}

// The dialog is built once and kept. The first call creates it hidden and clears fg_; later calls
// show that same dialog and leave fg_ alone.
void MyWindow::KameraAuswahl() {
    if (start_picture_)
        return;
    if (selection_) {
        showInWorkspace(selection_);
        selection_->setFocus();
        return;
    }
    fg_ = nullptr;
    selection_ = new DialogKameraAuswahl(this, workspace_, "", Qt::Widget);
    connect(selection_, &DialogKameraAuswahl::signalFramgrabberIsConfig, this,
            &MyWindow::eventFramgrabberIsConfig);
    connect(selection_, &DialogKameraAuswahl::signalConfigLoad, this, &MyWindow::ConfigLoadAs);
    connect(selection_, &DialogKameraAuswahl::signalKeypressed, this,
            &MyWindow::eventDisplayKeypressed);
    addToWorkspace(workspace_, selection_, QPoint(20, 20));
    hideInWorkspace(selection_);
}

QWidget* MyWindow::fileDialogOwner() const {
    // The library makes its dialog a window of the workspace, under this name.
    if (fg_ && fgIsOpenDialog(fg_))
        if (auto* setup =
                workspace_->findChild<QWidget*>("frmAppletSetup", Qt::FindDirectChildrenOnly);
            setup && setup->isVisible())
            return setup;
    // The cast is needed because this method is const while a dialog owner has to be a non-const
    // widget.
    return const_cast<MyWindow*>(this);
}

void MyWindow::AppletSetup() {
    if (!fg_)
        return;
    const int p = state_.activePort;
    if (fgIsOpenDialog(fg_))
        fgCloseDialog(fg_);
    if (isCamClockExist(p, false)) {
        // The last argument follows the horizontal scroll position: scrolled by 100 with a width
        // of 1024, it is 100 + 1024 - 420 = 704.
        fgDoDialog(fg_, 0, workspace_, p, 0,
                   scroll_->horizontalScrollBar()->value() + state_.width - 420);
        return;
    }
    message(p == 0 ? tr("Es ist keine Kameraclock an Port A aktiv !")
                   : tr("Es ist keine Kameraclock an Port B aktiv !"));
    if (p == 0)
        repaintDisplay();
    if (control_->isDisplayOpen(p))
        control_->closeDisplay(p);
}

QPoint MyWindow::visibleRightEdge(int frameWidth) const {
    // At the right edge of the part of the workspace the scroll area shows, never left of it.
    const int left = scroll_->horizontalScrollBar()->value();
    // Scrolled to 200 with a viewport of 800, a frame of 300 goes to 200 + 800 - 300 - 10 = 690. A
    // frame of 900 would give 90, so the maximum keeps it at 200.
    return {std::max(left, left + scroll_->viewport()->width() - frameWidth - 10),
            scroll_->verticalScrollBar()->value()};
}

void MyWindow::Grundeinstellung() {
    if (start_picture_ || options_open_)
        return;
    if (control_->isRecording(state_.activePort)) {
        message(tr(
            "Während der Sequenzaufnahme können die Grundeinstellungen nicht geändert werden!!"));
        repaintDisplay();
        return;
    }
    // Set before the dialog is built; while it stays set, further calls return at the top.
    options_open_ = true;
    auto* d = new DialogGrundeinstellungen(this, workspace_, "", Qt::Widget);
    connect(d, &DialogGrundeinstellungen::signalApplyConnfig, this, &MyWindow::eventApplyConnfig);
    connect(d, &DialogGrundeinstellungen::signalKeypressed, this,
            &MyWindow::eventDisplayKeypressed);
    addToWorkspace(workspace_, d, visibleRightEdge(frameOf(d)->width()));
    closeOnEscape(d);
    showInWorkspace(d);
}

void MyWindow::openInfoHalv() {
    if (start_picture_)
        return;
    state_.setLibraryFileName(camera_type_);
    double v = 0.0;
    if (fg_) {
        const int p = state_.activePort;
        // -1 marks a value that was not read. Unless both parts arrive, v stays 0.0, as it does
        // without a board.
        int32_t a = -1, b = -1;
        fgGetParameter(fg_, kFirmwareVersionMajor, &a, p);
        fgGetParameter(fg_, kFirmwareVersionMinor, &b, p);
        // The two parts are joined as text and read as a decimal number: 2 and 5 become 2.5.
        if (a != -1 && b != -1)
            v = (QString::number(a) + "." + QString::number(b)).toDouble();
    }
    auto* box = new DialogInfoHalv(state_.version, this, " ", false, v, state_.libraryFileName());
    connect(box, &DialogInfoHalv::signalKeypressed, this, &MyWindow::eventDisplayKeypressed);
    box->show();
}

// A histogram needs an open display. Without one, just the camera clock check runs, and during a
// recording the command does nothing.
void MyWindow::setHistogramm() {
    const int p = state_.activePort;
    if (control_->isRecording(p))
        return;
    if (control_->isDisplayOpen(p))
        control_->openHistogram(p);
    else
        isCamClockExist(p, true);
}

void MyWindow::ConfigSaveAs() {
    ConfigSave({}, true, !configured());
}

// Ends whatever the sequence mode is doing before the configuration is replaced.
void MyWindow::ConfigLoadAs() {
    if (start_picture_)
        return;
    const int p = state_.activePort;
    if (seq_mode_ && control_->isRecording(p)) {
        control_->abortSequenceRecording(p);
        // The aborted recording leaves nothing to play, so only a new recording or a load is
        // offered.
        setSeqButtons({ARecord, ALoad}, true);
        setSeqButtons({APlay, APause, AStop, ALoop, AFirst, ABack, ANext, ALast, ASave}, false);
    }
    if (seq_mode_ && (control_->isPlaying(p) || control_->isLooping(p))) {
        control_->stopPlay(p);
        control_->stopLoop(p);
        // Stopping playback leaves the sequence in place, so everything but pause and stop is
        // available again.
        setSeqButtons({APause, AStop}, false);
        setSeqButtons({APlay, ARecord, ALoop, AFirst, ABack, ANext, ALast, ALoad, ASave}, true);
    }
    ConfigLoad({}, true, false);
}

// Quiets the active port, then locks the sequence toolbar. eventHardwareInfoClose later chooses
// the state to return to.
void MyWindow::HardwareInfo() {
    if (start_picture_)
        return;
    const int p = state_.activePort;
    if (fg_) {
        stopPlayback(p);
        if (control_->isGrabbing(p))
            control_->stopGrab(p);
        if (control_->isRecording(p))
            control_->abortSequenceRecording(p);
    }
    applyCommandEvent(CommandEvent::HardwareInfo);
    if (seq_mode_) {
        setSeqButtons(
            {APlay, APause, AStop, ARecord, ALoop, AFirst, ABack, ANext, ALast, ALoad, ASave},
            false);
        // Used without a null check: seq_mode_ is cleared before the toolbar and its fields go
        // away.
        seq_length_->setEnabled(true);
    }
}

void MyWindow::openConfigFileEditSwap() {
    if (editor_open_ && editor_) {
        // The open editor is closed and its flag cleared first, because openConfigFileEdit returns
        // at once while editor_open_ is set.
        closeInWorkspace(editor_);
        editor_open_ = false;
    }
    openConfigFileEdit(false);
}

void MyWindow::openConfigFileEditMerge() {
    if (editor_open_ && editor_) {
        closeInWorkspace(editor_);
        editor_open_ = false;
    }
    openConfigFileEdit(true);
}

// Lets in one editor at a time. The Swap and Merge commands differ only in the flag passed on to
// the dialog.
void MyWindow::openConfigFileEdit(bool merge) {
    if (start_picture_ || editor_open_)
        return;
    editor_open_ = true;
    editor_ = new DialogConfigFileEdit(this, merge, workspace_, "", Qt::Widget);
    addToWorkspace(workspace_, editor_, visibleRightEdge(frameOf(editor_)->width()));
    closeOnEscape(editor_);
    showInWorkspace(editor_);
}
