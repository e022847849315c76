// The sequence mode of the main window: its toolbar, recording, playback, stepping, BMP series
// and AVI writing.
#include "main_window.h"

#include "control_display.h"
#include "display.h"
#include "pixels.h"
#include "prompt.h"
#include "settings_file.h"

#include "platform/clock.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QProgressDialog>
#include <QWindow>
#include <cstring>

namespace {

// SeqButton columns of the state table to toolbar actions.
const std::vector<int> kButtonActions[10] = {
    {APlay}, {APause}, {AStop}, {ARecord}, {ALoop}, {AFirst, ABack, ANext, ALast},
    {ASave}, {ALoad},  {AAvi},  {}};

// Spreads the twelve actions around the colour circle: i = 0 gives hue 0 and i = 11 gives 330,
// still below the limit of 359. The label is i + 1.
QIcon seqIcon(int i) {
    QPixmap p(16, 16);
    p.fill(QColor::fromHsv(30 * i, 90, 230));
    QPainter painter(&p);
    painter.setPen(Qt::black);
    painter.setFont(QFont("Arial", 7, QFont::Bold));
    painter.drawText(p.rect(), Qt::AlignCenter, QString::number(i + 1));
    return QIcon(p);
}

// Shows a modal progress dialog and waits (two seconds at most) until the window system has
// mapped it: the toolkit gives a modal window the focus once its map arrives, and would give it
// to a window that a short load or save had closed again by then.
void showMapped(QProgressDialog* dialog) {
    dialog->show();
    // Read after show, because a widget has no window handle before its native window exists. A
    // null handle skips the wait.
    const QWindow* window = dialog->windowHandle();
    for (const platform::clock::Deadline limit(2000);
         window && !window->isExposed() && !limit.expired(); platform::clock::sleep_ms(1))
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

} // namespace

// Looks the event up in kSequenceEvents and applies it to the toolbar and the main commands. A
// negative entry leaves a control as it is, 1 enables it and 0 disables it.
void MyWindow::applySequenceEvent(SeqEvent e) {
    for (const SeqEventRow& row : kSequenceEvents) {
        if (row.event != e)
            continue;
        for (size_t b = 0; b < row.buttons.size(); ++b) {
            if (row.buttons[b] < 0)
                continue;
            // This column drives the length field, which is a spin box and not an action, so it is
            // handled apart from kButtonActions.
            if (b == LengthSpin) {
                if (seq_length_)
                    seq_length_->setEnabled(row.buttons[b] == 1);
                continue;
            }
            for (int a : kButtonActions[b])
                if (seq_actions_[size_t(a)])
                    seq_actions_[size_t(a)]->setEnabled(row.buttons[b] == 1);
        }
        // The four main columns of a row belong to these command numbers, in this order.
        const int numbers[4] = {10, 11, 12, 15};
        for (int i = 0; i < 4; ++i)
            if (row.main[size_t(i)] >= 0)
                setCommandEnabled(numbers[i], row.main[size_t(i)] == 1);
    }
}

// Works as a toggle: in sequence mode it closes the mode, otherwise it builds the toolbar anew.
void MyWindow::setSequenceToolbar() {
    if (seq_mode_) {
        DisplaySequenceModusBeenden();
        return;
    }
    seq_current_ = 0;
    setCommandEnabled(10, true);
    setCommandEnabled(11, true);
    menu_items_[14]->setChecked(true);
    action("setSequenceToolbar")->setChecked(true);
    action("savePic")->setEnabled(false);
    seq_mode_ = true;
    seq_bar_ = new QToolBar(tr("Bildsequenzkontroll"), this);
    seq_bar_->setObjectName("Bildsequenzkontroll");
    // Its pictures are drawn 16 x 16: at that size, not the style's larger one, the whole bar
    // fits the default window.
    seq_bar_->setIconSize(QSize(16, 16));
    // A row of its own below the two main toolbars: beside them, its slider, length and file
    // commands went behind the toolbar's extension button in the default window.
    addToolBarBreak(Qt::TopToolBarArea);
    addToolBar(Qt::TopToolBarArea, seq_bar_);
    void (MyWindow::*handlers[12])() = {
        &MyWindow::DisplaySequencePlay,    &MyWindow::DisplaySequencePause,
        &MyWindow::DisplaySequenceStop,    &MyWindow::DisplaySequenceRecord,
        &MyWindow::DisplaySequenceLoop,    &MyWindow::DisplaySequenceFirstPic,
        &MyWindow::DisplaySequenceBackPic, &MyWindow::DisplaySequenceNextPic,
        &MyWindow::DisplaySequenceLastPic, &MyWindow::LoadSequenceFromFiles,
        &MyWindow::saveSequenceAsFiles,    &MyWindow::setSquenceWriteToAVI};
    // The index i picks the icon, text, handler and slot in seq_actions_, so handlers, kSeqTexts
    // and the A... constants must keep the same order.
    for (int i = 0; i < 12; ++i) {
        auto* a = new QAction(seqIcon(i), tr(kSeqTexts[i]), seq_bar_);
        a->setObjectName(tr(kSeqTexts[i]));
        // Only the AVI action holds a state. Its slot hangs on triggered, which a click emits and
        // setChecked does not.
        a->setCheckable(i == AAvi);
        connect(a, &QAction::triggered, this, handlers[i]);
        seq_actions_[size_t(i)] = a;
    }
    // The order on the bar is set by these calls, not by the index, which allows the slider to sit
    // between ABack and ANext.
    auto add = [&](int i) { seq_bar_->addAction(seq_actions_[size_t(i)]); };
    add(APlay);
    add(APause);
    add(AStop);
    seq_bar_->addSeparator();
    add(ARecord);
    seq_bar_->addSeparator();
    add(ALoop);
    seq_bar_->addSeparator();
    add(AFirst);
    add(ABack);
    seq_slider_ = new QSlider(Qt::Horizontal, seq_bar_);
    seq_slider_->setObjectName("SliderPicnr");
    // Pictures are counted from 1. The maximum is raised once a recording or a load knows its
    // length.
    seq_slider_->setRange(1, 1);
    seq_slider_->setPageStep(1);
    seq_slider_->setTracking(true);
    seq_slider_->setTickPosition(QSlider::NoTicks);
    seq_slider_->setFixedWidth(120);
    seq_bar_->addWidget(seq_slider_);
    // Connected after the range is set: setRange moves the value from 0 to 1, and that change
    // would otherwise already call the slot.
    connect(seq_slider_, &QSlider::valueChanged, this, &MyWindow::setSequenceSliderPicnr);
    add(ANext);
    add(ALast);
    seq_bar_->addSeparator();
    auto* lengthLabel = new QLabel(tr("Länge der Sequenz"), seq_bar_);
    lengthLabel->setObjectName("txtSequenzNumber");
    seq_bar_->addWidget(lengthLabel);
    seq_length_ = new QSpinBox(seq_bar_);
    seq_length_->setObjectName("SpinSequenzNumber");
    seq_length_->setRange(1, 1000000);
    seq_length_->setValue(state_.framebuffers);
    // The field is not connected yet when it gets its value, so seq_len_ has to be set here as
    // well.
    seq_len_ = state_.framebuffers;
    seq_bar_->addWidget(seq_length_);
    connect(seq_length_, qOverload<int>(&QSpinBox::valueChanged), this,
            &MyWindow::setSpinSequenzNumber);
    auto* intervalLabel = new QLabel(tr("Verzögerung"), seq_bar_);
    intervalLabel->setObjectName("txtAbspielGeschwindigkeit");
    seq_bar_->addWidget(intervalLabel);
    seq_interval_ = new QSpinBox(seq_bar_);
    seq_interval_->setObjectName("SpinAnzFramebuffer");
    seq_interval_->setRange(0, 10000);
    seq_interval_->setSingleStep(10);
    seq_interval_->setValue(100);
    seq_bar_->addWidget(seq_interval_);
    connect(seq_interval_, qOverload<int>(&QSpinBox::valueChanged), this,
            &MyWindow::setSpinAbspielGeschwindigkeit);
    // The starting value of the interval field, 100, was also set before its connection and is
    // passed on by hand.
    control_->setPlaybackInterval(100, state_.activePort);
    seq_bar_->addSeparator();
    add(ALoad);
    add(ASave);
    add(AAvi);
    // Needs the complete toolbar, since actions and fields that are still null are skipped.
    applySequenceEvent(SeqEvent::ToolbarOpened);
    seq_bar_->show();
}

// Ends the mode and takes down the toolbar, along with any recording, playback or AVI writing on
// the active port.
void MyWindow::DisplaySequenceModusBeenden() {
    const int p = state_.activePort;
    // Cleared before the stops below, so that the reports they cause, an aborted recording or an
    // ended playback, are dropped by handlers that test seq_mode_.
    seq_mode_ = false;
    if (control_->isRecording(p))
        control_->abortSequenceRecording(p);
    control_->stopPlay(p);
    control_->stopLoop(p);
    if (seq_bar_) {
        removeToolBarBreak(seq_bar_);
        removeToolBar(seq_bar_);
        // The actions, slider and fields are children of the bar and are deleted with it.
        // deleteLater puts that off until control is back in the event loop.
        seq_bar_->deleteLater();
        seq_bar_ = nullptr;
    }
    // These pointers would dangle once the bar is gone. The null values are what setSeqButtons and
    // applySequenceEvent test for.
    seq_actions_.fill(nullptr);
    seq_slider_ = nullptr;
    seq_length_ = seq_interval_ = nullptr;
    // Command 12 stays available only while a grab is still running.
    setCommandEnabled(12, control_->isGrabbing(p));
    menu_items_[14]->setChecked(false);
    action("setSequenceToolbar")->setChecked(false);
    action("savePic")->setEnabled(true);
    control_->stopAviRecording();
    write_avi_ = false;
    control_->setAviFileName({});
    grab_bar_->show();
}

// Records either into the frame buffers or, with write_avi_ set, into an AVI file. All checks come
// before the first change of state, so a refusal leaves the toolbar as it was.
void MyWindow::DisplaySequenceRecord() {
    if (!fg_)
        return;
    const int p = state_.activePort;
    if (param(usb2grabber::FG_CAMERACLOCK, p) != 1) {
        message(p == 0 ? tr("Es ist keine Kameraclock an Port A aktiv !")
                       : tr("Es ist keine Kameraclock an Port B aktiv !"));
        return;
    }
    if (!write_avi_) {
        // Each picture of a sequence takes one frame buffer, so a length of 200 with 100 buffers
        // is refused. The field itself is checked, because setSpinSequenzNumber does not take over
        // values that are too large.
        if (seq_length_->value() > state_.framebuffers) {
            message(tr("Die größe des Framebuffer reicht nicht für die Länge der Sequenz aus! "
                       "\nBitte vergrößern Sie den Framebuffer oder kürzen Sie die Sequenz."));
            return;
        }
        seq_len_ = seq_length_->value();
        seq_slider_->setMaximum(seq_len_);
    } else if (state_.framebuffers < 16) {
        // Only a warning: the AVI recording goes on with fewer buffers.
        message(
            tr("Für eine optimale AVI-Aufnahme sollte mindestens 16 Framebuffer allokiert sein."));
    }
    applySequenceEvent(SeqEvent::RecordingStarted);
    if (control_->isDisplayOpen(p)) {
        if (control_->isGrabbing(p))
            control_->stopGrab(p);
    } else {
        control_->openDisplay(p);
    }
    // For an AVI recording seq_len_ still has its earlier value, as only the branch without AVI
    // takes it from the field.
    control_->setSequenceLength(seq_len_, p);
    control_->stopPlay(p);
    control_->stopLoop(p);
    paused_ = false;
    control_->setStampMode(state_.stampSetting(), 0);
    control_->setStampMode(state_.stampSetting(), 1);
    if (write_avi_) {
        // Built anew for each recording, because the pattern may use the current time. An empty
        // result keeps the name chosen when AVI was switched on.
        const QString name =
            aviFileNameFor(state_.aviFileNamePattern(), state_.dialogFolder(ViewerState::Avi),
                           QDateTime::currentDateTime());
        if (!name.isEmpty())
            control_->setAviFileName(name);
        control_->recordAvi(p, state_.aviRotation());
    } else {
        control_->recordSequence(p);
    }
}

void MyWindow::DisplaySequencePlay() {
    const int p = state_.activePort;
    setCommandEnabled(10, false);
    setCommandEnabled(11, false);
    setCommandEnabled(12, false);
    setCommandEnabled(15, false);
    control_->stopLoop(p);
    // Continues a paused sequence at its current picture: paused at 40 of 100 it starts at 40.
    // Paused at 100, or not paused at all, it starts at 1; the maximum turns a current picture of
    // 0 into 1.
    const int first = paused_ && seq_current_ < seq_len_ ? std::max(seq_current_, 1) : 1;
    // Cleared only after the start picture has been worked out from it.
    paused_ = false;
    applySequenceEvent(SeqEvent::Playing);
    control_->playSequence(p, first, seq_len_);
}

void MyWindow::DisplaySequenceLoop() {
    const int p = state_.activePort;
    setCommandEnabled(10, false);
    setCommandEnabled(11, false);
    setCommandEnabled(12, false);
    setCommandEnabled(15, false);
    control_->stopPlay(p);
    // Same rule as in DisplaySequencePlay, so a paused playback can go on as a loop from the same
    // picture.
    const int first = paused_ && seq_current_ < seq_len_ ? std::max(seq_current_, 1) : 1;
    paused_ = false;
    applySequenceEvent(SeqEvent::Looping);
    control_->loopSequence(p, first, seq_len_);
}

void MyWindow::DisplaySequencePause() {
    const int p = state_.activePort;
    // Set before the stops: eventSequencePlaystop tests it, and would otherwise put the toolbar
    // into the ended state instead of the paused one.
    paused_ = true;
    control_->stopPlay(p);
    control_->stopLoop(p);
    applySequenceEvent(SeqEvent::Paused);
}

// Ends whichever of the three is running: an AVI recording, a sequence recording or a playback. On
// an idle port it only forgets the pause.
void MyWindow::DisplaySequenceStop() {
    const int p = state_.activePort;
    paused_ = false;
    if (control_->isRecording(p) && write_avi_) {
        control_->stopAviRecording();
        labels_["txtstatusBarStatus"]->setText({});
        // A count of 0 or 1 is not reported.
        if (control_->overflowCount() > 1)
            message(tr("Beim Schreiben der AVI-Datei traten ") +
                    QString::number(control_->overflowCount()) + tr(" Bufferoverflows auf !\n"));
        applySequenceEvent(SeqEvent::AviStoppedByStop);
        // Applied after the event, so the stop button ends up disabled whatever the table row
        // says.
        setSeqButtons({AStop}, false);
    } else if (control_->isRecording(p)) {
        control_->abortSequenceRecording(p);
        if (seq_slider_) {
            // The slider's range starts at 1, so asking for 0 puts it on picture 1.
            seq_slider_->setValue(0);
            seq_slider_->setEnabled(false);
        }
        applySequenceEvent(SeqEvent::SequenceStoppedByStop);
    } else if (control_->isPlaying(p) || control_->isLooping(p)) {
        control_->stopPlay(p);
        control_->stopLoop(p);
        applySequenceEvent(SeqEvent::PlaybackEnded);
    }
}

void MyWindow::DisplaySequenceFirstPic() {
    // Covers picture 1 and also 0, the value before there is a sequence.
    if (seq_current_ < 2)
        return;
    control_->showSequencePicture(state_.activePort, 1);
    // Set before the slider moves, so that setSequenceSliderPicnr finds the number unchanged and
    // does not show the picture again.
    seq_current_ = 1;
    seq_slider_->setValue(1);
    setSeqButtons({AFirst, ABack}, false);
    setSeqButtons({ALast, ANext}, true);
}

void MyWindow::DisplaySequenceLastPic() {
    // Already on the last picture, or there is no sequence beyond it.
    if (seq_current_ >= seq_len_)
        return;
    control_->showSequencePicture(state_.activePort, seq_len_);
    seq_current_ = seq_len_;
    seq_slider_->setValue(seq_len_);
    setSeqButtons({ALast, ANext}, false);
    setSeqButtons({AFirst, ABack}, true);
}

// Steps forward by one and stops at the end without wrapping around.
void MyWindow::DisplaySequenceNextPic() {
    if (seq_current_ >= seq_len_)
        return;
    const int n = seq_current_ + 1;
    control_->showSequencePicture(state_.activePort, n);
    seq_slider_->setValue(n);
    seq_current_ = n;
    // With a length of 5, the step from 4 to 5 lands here and disables the forward buttons; the
    // backward ones are enabled after each step.
    if (n == seq_len_)
        setSeqButtons({ALast, ANext}, false);
    setSeqButtons({AFirst, ABack}, true);
}

void MyWindow::DisplaySequenceBackPic() {
    if (seq_current_ < 2)
        return;
    const int n = seq_current_ - 1;
    control_->showSequencePicture(state_.activePort, n);
    seq_slider_->setValue(n);
    seq_current_ = n;
    // Stepping from 2 to 1 reaches the start, so only the forward buttons remain.
    if (n == 1)
        setSeqButtons({AFirst, ABack}, false);
    setSeqButtons({ALast, ANext}, true);
}

// Reacts to the slider, whether moved by the user or by a setValue with signals on. Only on an
// idle port does it fetch the picture itself.
void MyWindow::setSequenceSliderPicnr(int n) {
    const int p = state_.activePort;
    if (n == seq_current_ || control_->isRecording(p) || control_->isLooping(p))
        return;
    // loading_ is already set while the files are still being checked. Until the control really
    // loads, slider changes are ignored.
    if (loading_ && !control_->isLoadingSequence(p))
        return;
    // During playback or loading the position is only noted; the control shows the pictures.
    if (control_->isPlaying(p) || control_->isLoadingSequence(p)) {
        seq_current_ = n;
        return;
    }
    control_->showSequencePicture(p, n);
    seq_current_ = n;
}

void MyWindow::setSpinSequenzNumber(int n) {
    // A value above the number of frame buffers is not taken over and seq_len_ keeps the last
    // accepted one: with 100 buffers, typing 150 after 80 leaves 80.
    if (n <= state_.framebuffers)
        seq_len_ = n;
}

void MyWindow::setSpinAbspielGeschwindigkeit(int ms) {
    control_->setPlaybackInterval(ms, state_.activePort);
}

// Follows the picture number reported by the control. Reports that arrive after the toolbar is
// gone are dropped.
void MyWindow::eventCurrentSequencePic(int, unsigned long n) {
    if (!seq_mode_ || !seq_slider_)
        return;
    seq_current_ = int(n);
    // Keeps a reported position from coming back through setSequenceSliderPicnr as if the slider
    // had been dragged.
    const QSignalBlocker block(seq_slider_);
    seq_slider_->setValue(int(n));
}

void MyWindow::eventCurrentLoadPicFromFile(int port, unsigned long n) {
    eventCurrentSequencePic(port, n);
    if (progress_) {
        // One step for each picture loaded. A modal progress dialog processes events inside
        // setValue, so a click on its cancel button is noticed by the next line.
        progress_->setValue(progress_->value() + 1);
        if (progress_->wasCanceled()) {
            progress_->close();
            // Only asks the control to abort; the dialog and loading_ are cleared in abortLoad,
            // once the abort is reported.
            control_->abortSequenceLoading(port);
        }
    }
}

void MyWindow::eventSequenceRecorded(int) {
    if (!seq_mode_)
        return;
    // The position is now the last picture, so stepping can go backwards only.
    seq_current_ = seq_len_;
    applySequenceEvent(SeqEvent::SequenceReady);
}

void MyWindow::eventSequenceRecordAborted(int) {
    if (seq_mode_)
        applySequenceEvent(SeqEvent::RecordingAborted);
}

// The dialog and the flag are cleared even if the sequence mode was left meanwhile; only the
// toolbar part depends on the mode.
void MyWindow::eventlSequenceLoadFromFinish(int) {
    if (progress_) {
        progress_->close();
        progress_->deleteLater();
        progress_ = nullptr;
    }
    loading_ = false;
    if (!seq_mode_)
        return;
    seq_current_ = seq_len_;
    applySequenceEvent(SeqEvent::SequenceReady);
}

void MyWindow::eventlSequenceLoadFromAborted(int) {
    abortLoad();
}

// Common end of a load that failed, reached both from the control's report and from the checks in
// LoadSequenceFromFiles. progress_ may be null, and a second call finds no dialog left to close.
void MyWindow::abortLoad() {
    if (progress_) {
        progress_->close();
        progress_->deleteLater();
        progress_ = nullptr;
    }
    loading_ = false;
    if (!seq_mode_)
        return;
    applySequenceEvent(SeqEvent::LoadAborted);
    if (seq_slider_) {
        seq_slider_->setValue(1);
        seq_slider_->setEnabled(false);
    }
    repaintDisplay();
}

void MyWindow::eventSequencePlaystop(int) {
    // A pause also stops the playback, but its toolbar state has been set by DisplaySequencePause
    // and must stay.
    if (seq_mode_ && !paused_)
        applySequenceEvent(SeqEvent::PlaybackEnded);
}

// Runs after a click has already changed the check mark, so it either completes the switch or
// takes the mark back through off.
void MyWindow::setSquenceWriteToAVI() {
    const int p = state_.activePort;
    control_->setAviThreshold(state_.aviStartThreshold());
    control_->setAviThresholdRoi(state_.aviThresholdRegion());
    QAction* toggle = seq_actions_[AAvi];
    // Undoes the switch in every refused case. Its setChecked does not emit triggered, so the slot
    // is not entered again.
    auto off = [&] {
        toggle->setChecked(false);
        write_avi_ = false;
        control_->setAviFileName({});
        applySequenceEvent(SeqEvent::AviOff);
    };
    if (!toggle->isChecked()) {
        off();
        return;
    }
    int32_t format = 0;
    // A negative result means failure; the library's own description is then shown and AVI stays
    // off.
    if (fgGetParameter(fg_, usb2grabber::FG_FORMAT, &format, p) < 0) {
        message(QString::fromStdString(fgLastErrorDescription(fg_)));
        off();
        return;
    }
    if (format == 2) {
        message(tr("Es werden zur Zeit nur Schwarz-Weiss Kameras unterstützt !!"));
        off();
        return;
    }
    QString name =
        aviFileNameFor(state_.aviFileNamePattern(), state_.dialogFolder(ViewerState::Avi),
                       QDateTime::currentDateTime());
    // The user is asked only if the pattern gives no name. Cancelling that dialog switches AVI off
    // again.
    if (name.isEmpty()) {
        name = prompt().saveFileName(fileDialogOwner(), tr("AVI-Datei speichern unter ..."),
                                     state_.dialogFolder(ViewerState::Avi), " (*.avi)");
        if (name.isEmpty()) {
            off();
            return;
        }
        if (!name.endsWith(".avi"))
            name += ".avi";
    }
    state_.setFolder(ViewerState::Avi, folderOf(name), 1);
    control_->setAviFileName(name);
    write_avi_ = true;
    applySequenceEvent(SeqEvent::AviOn);
}

QString MyWindow::cutExtension(const QString& name) const {
    // Cuts only an ending of exactly three characters after the dot, in the last path component:
    // "/tmp/pic.bmp" becomes "/tmp/pic". "a.jpeg" stays, and so does "/x.dir/pic", whose dot comes
    // before the slash.
    const int dot = name.lastIndexOf('.'), slash = name.lastIndexOf('/');
    return dot > slash && dot == name.size() - 4 ? name.left(dot) : name;
}

// Loads a numbered BMP series in two passes: every file is first read and checked here, then the
// control loads them into the frame buffers. On success this returns with progress_ still open,
// and the control's reports finish or abort the load.
void MyWindow::LoadSequenceFromFiles() {
    const int p = state_.activePort;
    if (control_->isPlaying(p) || control_->isLooping(p)) {
        control_->setPlaybackInterval(100, p);
        control_->stopPlay(p);
        control_->stopLoop(p);
    }
    if (control_->isRecording(p))
        control_->abortSequenceRecording(p);
    if (control_->isGrabbing(p))
        control_->stopGrab(p);
    if (control_->isHistogramOpen(p))
        control_->eventcloseHisto(p);
    QString name =
        prompt().openFileName(fileDialogOwner(), tr("Sequenz laden..."),
                              state_.dialogFolder(ViewerState::Sequence), "Bitmap (*.bmp)");
    if (name.isEmpty())
        return;
    if (!name.endsWith(".bmp"))
        name += ".bmp";
    state_.setFolder(ViewerState::Sequence, folderOf(name), 1);
    applySequenceEvent(SeqEvent::LoadStarted);
    // Set before the slider is touched, so setSequenceSliderPicnr shows nothing while the files
    // are checked.
    loading_ = true;
    // Closed because the picture size is about to change; it is opened again once the sequence has
    // passed its checks.
    if (control_->isDisplayOpen(p))
        control_->closeDisplay(p);
    progress_ = new QProgressDialog(tr("Bitte warten ..."), tr("Abrechen"), 0, 1, this);
    progress_->setWindowTitle(tr("Analysiere Sequenz "));
    progress_->setModal(true);
    // Without these two settings the dialog would hide and reset itself on reaching its maximum,
    // before the control has reported the end.
    progress_->setAutoClose(false);
    progress_->setAutoReset(false);
    const QImage chosen(name);
    // Each early return from here on goes through this, so that abortLoad removes the dialog and
    // resets the toolbar. An empty text, used after a cancel, shows no message.
    auto fail = [&](const QString& text, bool critical = false) {
        if (critical)
            prompt().critical(this, tr("Zentavo"), text);
        else if (!text.isEmpty())
            message(text);
        abortLoad();
    };
    if (chosen.isNull()) {
        fail(tr("Datei nicht geladen"), true);
        return;
    }
    // The chosen picture sets the size for the board, and the other pictures have to match it.
    const int32_t w = chosen.width(), h = chosen.height();
    fgSetParameter(fg_, usb2grabber::FG_WIDTH, &w, p);
    fgSetParameter(fg_, usb2grabber::FG_HEIGHT, &h, p);
    // The last nine characters are five digits and ".bmp": "/d/run00007.bmp" gives "/d/run".
    // Whichever picture was chosen, the series is loaded from 00001 on.
    const QString prefix = name.left(name.size() - 9);
    int count = 0;
    // Counts up to the first gap: with 00001 to 00003 and 00005 present, count is 3.
    while (QFile::exists(prefix + zeroPadded(count + 1, 5) + ".bmp"))
        ++count;
    if (count == 0) {
        fail(tr("Sequenz konnte nicht geladen werden"));
        return;
    }
    // Three steps of preparation, then one per picture for the check and one for the load: 10
    // pictures give 23.
    progress_->setMaximum(2 * count + 3);
    progress_->setValue(1);
    showMapped(progress_);
    int32_t format = 0;
    if (fgGetParameter(fg_, usb2grabber::FG_FORMAT, &format, p) < 0) {
        fail(QString::fromStdString(fgLastErrorDescription(fg_)));
        return;
    }
    if (progress_->wasCanceled()) {
        fail({});
        return;
    }
    progress_->setValue(2);
    // Bits per pixel for the board's format. An unlisted format gives 0, which passes both depth
    // checks below and is turned away after openDisplay.
    const int bits = format == 1 || format == 10   ? 16
                     : format == 2                 ? 24
                     : format == 3 || format == 30 ? 8
                     : format == 4                 ? 32
                                                   : 0;
    const int depth = chosen.depth();
    if (bits == 16 && depth != 16) {
        fail(tr("Es wird zur Zeit keine 16 Bit Ausgabe unterstützt !!"));
        return;
    }
    // Eight bits must match exactly, while the colour formats also accept deeper files: a 32-bit
    // BMP is fine for 24 bits.
    if ((bits == 8 && depth != 8) || (bits == 24 && depth < 24) || (bits == 32 && depth < 32)) {
        fail(tr(
            "Die Farbtiefe der Sequenz entspricht nicht der der Kammera! \n Bitte wählen sie eine "
            "entsprechende Kamera"));
        return;
    }
    progress_->setValue(3);
    int loaded = 0;
    // Decodes each file to check it; the pictures are not kept. The first one that is missing or
    // unreadable ends the series.
    for (int i = 1;; ++i) {
        const QImage img(prefix + zeroPadded(i, 5) + ".bmp");
        if (img.isNull())
            break;
        if (img.width() != w || img.height() != h || img.depth() != depth) {
            fail(tr("Fehlerhafte Sequenz"));
            return;
        }
        progress_->setValue(progress_->value() + 1);
        // The setValue above processes events for this modal dialog, so a cancel is seen after
        // each picture.
        if (progress_->wasCanceled()) {
            fail({});
            return;
        }
        loaded = i;
    }
    if (loaded == 0) {
        fail(tr("Sequenz konnte nicht geladen werden"));
        return;
    }
    // One frame buffer is needed per picture.
    if (loaded > state_.framebuffers) {
        fail(tr("Bitte erhöhen sie die Anzahl der Framebuffer"));
        return;
    }
    setSpinSequenzNumber(loaded);
    seq_len_ = loaded;
    if (seq_length_) {
        // Signals are blocked here and on the slider, so neither setSpinSequenzNumber nor
        // setSequenceSliderPicnr runs while the new length is entered.
        const QSignalBlocker block(seq_length_);
        seq_length_->setValue(loaded);
    }
    if (seq_slider_) {
        const QSignalBlocker block(seq_slider_);
        seq_slider_->setMaximum(loaded);
        seq_slider_->setValue(1);
    }
    if (fg_) {
        control_->openDisplay(p);
        // Only these four formats can be loaded. The others, 16 bits among them, end here without
        // a message.
        if (format != 2 && format != 3 && format != 4 && format != 30) {
            fail({});
            return;
        }
        progress_->setLabelText(tr("Lade Sequenz"));
        control_->setSequenceLength(loaded, p);
        // From here on eventCurrentLoadPicFromFile advances the dialog, and
        // eventlSequenceLoadFromFinish or eventlSequenceLoadFromAborted closes it.
        control_->loadSequence(p, loaded, prefix);
    } else {
        fail({});
    }
}

// Writes picture n as prefix plus five digits plus ".bmp", with the stamp burnt in if one is set.
// A returned text is the reason for a failure; an empty optional lets the series go on.
std::optional<QString> MyWindow::saveSequencePicture(int n, const QString& prefix, int format,
                                                     int w, int h) {
    const auto* data = static_cast<const uint8_t*>(fgPortImagePointer(fg_, n, state_.activePort));
    // A buffer without data is passed over and does not count as a failure.
    if (!data)
        return std::nullopt;
    QImage target;
    if (format == 2) {
        target = QImage(w, h, QImage::Format_RGB32);
        target.fill(Qt::black);
        // Source rows are packed at three bytes per pixel, the target has four, so each row is
        // converted on its own. The size_t cast keeps the offset from overflowing int in large
        // pictures.
        for (int y = 0; y < h; ++y)
            rgb24ToRgb32(data + size_t(y) * w * 3, target.scanLine(y), w, 1);
    } else {
        target = QImage(w, h, QImage::Format_Indexed8);
        // Entry i is the grey (i, i, i), so the sample bytes can be copied unchanged as palette
        // indices.
        QVector<QRgb> grey(256);
        for (int i = 0; i < 256; ++i)
            grey[i] = qRgb(i, i, i);
        target.setColorTable(grey);
        // Row by row: the image pads its rows to four bytes.
        for (int y = 0; y < h; ++y)
            std::memcpy(target.scanLine(y), data + size_t(y) * w, size_t(w));
    }
    const int stamp = control_->stampMode(state_.activePort);
    if (stamp > 0) {
        int box = 0;
        const QTime t = control_->pictureTime(n);
        // stampText also sets box, the width of the strip in pixels. A picture without a valid
        // time is stamped with midnight.
        const QString text = stampText(stamp, t.isValid() ? t : QTime(0, 0), &box);
        QPixmap pm(box, 20);
        pm.fill(Qt::black);
        {
            // The inner block ends the painter before the pixmap is turned into an image, so the
            // drawing is complete by then.
            QPainter painter(&pm);
            painter.setPen(QPen(format == 2 ? Qt::yellow : Qt::white, 2));
            painter.setFont(QFont("Arial", 8));
            painter.drawText(QRect(0, 0, box, 20), Qt::AlignLeft | Qt::AlignTop, text);
        }
        const QImage m = pm.toImage().convertToFormat(QImage::Format_RGB32);
        if (format == 2) {
            // Packed copy of the strip, four bytes per pixel and 20 rows.
            std::vector<uint8_t> mask(size_t(box) * 4 * 20);
            for (int y = 0; y < 20; ++y)
                std::memcpy(mask.data() + size_t(y) * box * 4, m.constScanLine(y), size_t(box) * 4);
            // A picture narrower than the strip or lower than 20 rows gets no stamp. Otherwise it
            // covers the bottom rows: 460 to 479 at a height of 480.
            if (w >= box && h >= 20)
                for (int y = 0; y < 20; ++y)
                    burnStamp32(mask.data() + size_t(y) * box * 4, box, 1,
                                target.scanLine(h - 20 + y), w, 1);
        } else if (w >= box && h >= 20) {
            // The grey target has one byte per pixel, so the strip is reduced to one as well; its
            // text is white on black.
            std::vector<uint8_t> mask(size_t(box) * 20);
            for (int y = 0; y < 20; ++y)
                firstByteOf32(m.constScanLine(y), mask.data() + size_t(y) * box, box, 1);
            for (int y = 0; y < 20; ++y)
                burnStamp8(mask.data() + size_t(y) * box, box, 1, target.scanLine(h - 20 + y), w,
                           1);
        }
    }
    // Encoded whole, then written through a temporary file: a full disk leaves no cut picture.
    const QString file = prefix + zeroPadded(n, 5) + ".bmp";
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (!target.save(&buffer, "BMP"))
        return file + ": " + tr("nicht gelungen");
    return saveFileAtomically(file, bytes);
}

// Writes pictures 1 to seq_len_ of the stopped sequence as a numbered BMP series that
// LoadSequenceFromFiles can read back.
void MyWindow::saveSequenceAsFiles() {
    const int p = state_.activePort;
    control_->stopPlay(p);
    control_->stopLoop(p);
    const int w = control_->displayWidth(p), h = control_->displayHeight(p);
    if (param(usb2grabber::FG_FORMAT, p) == 1) {
        message(tr("Es wird zur Zeit keine 16 Bit Ausgabe unterstützt !!"));
        return;
    }
    // Refusing 16 bits depends on the board's format; how the pictures are converted depends on
    // the display's format.
    const int format = control_->displayPixelFormat(p);
    QProgressDialog progress(tr("Bitte warten ..."), tr("Abrechen"), 0, seq_len_, this);
    progress.setWindowTitle(tr("Sequenz speichern"));
    progress.setModal(true);
    progress.setAutoClose(false);
    progress.setAutoReset(false);
    progress.setMinimumDuration(0);
    // Kept out of sight until a file name has been chosen.
    progress.hide();
    QString name =
        prompt().saveFileName(fileDialogOwner(), tr("Speichern unter ..."),
                              state_.dialogFolder(ViewerState::Sequence), "Bitmap (*.bmp)");
    // A cancelled dialog changes nothing on the toolbar, apart from the playback already stopped
    // above.
    if (name.isEmpty())
        return;
    // "/d/run.bmp" becomes "/d/run", and the first picture is then "/d/run00001.bmp".
    const QString prefix = cutExtension(name);
    state_.setFolder(ViewerState::Sequence, folderOf(name), 1);
    progress.setValue(0);
    // The labels are found by the object names given in setSequenceToolbar, so both places must
    // agree. Everything hidden here is shown again after the loop.
    for (const char* n : {"txtSequenzNumber", "txtAbspielGeschwindigkeit"})
        if (auto* l = seq_bar_ ? seq_bar_->findChild<QLabel*>(n) : nullptr)
            l->hide();
    if (seq_length_)
        seq_length_->hide();
    if (seq_interval_)
        seq_interval_->hide();
    showMapped(&progress);
    std::optional<QString> failed;
    // Other formats write no file but still reach the clean-up below. The loop ends at the first
    // failure or a cancel, and pictures already written stay on disk.
    if (format == 2 || format == 3 || format == 30)
        for (int n = 1; n <= seq_len_ && !progress.wasCanceled() && !failed; ++n) {
            failed = saveSequencePicture(n, prefix, format, w, h);
            progress.setValue(n);
        }
    for (const char* n : {"txtSequenzNumber", "txtAbspielGeschwindigkeit"})
        if (auto* l = seq_bar_ ? seq_bar_->findChild<QLabel*>(n) : nullptr)
            l->show();
    if (seq_length_)
        seq_length_->show();
    if (seq_interval_)
        seq_interval_->show();
    progress.close();
    // Evaluated after the toolbar is restored and the dialog closed, so the message does not
    // appear behind a modal dialog.
    if (failed) {
        setWindowTitle(tr("nicht gelungen"));
        message(tr("Die Bildsequenz konnte nicht gespeichert werden:\n") + *failed);
    }
    applySequenceEvent(SeqEvent::SavingFinished);
}

void MyWindow::savePic() {
    const int p = state_.activePort;
    if (start_picture_ || !fg_ || !control_->isDisplayOpen(p))
        return;
    // Stopped before the file dialog opens, so the picture on display does not change while a name
    // is being chosen.
    if (control_->isGrabbing(p))
        control_->stopGrab(p);
    QString name =
        prompt().saveFileName(fileDialogOwner(), tr("Speichern unter ..."),
                              state_.dialogFolder(ViewerState::Picture), "Bitmap (*.bmp)");
    if (!name.isEmpty()) {
        // The ending is removed because saveDisplay is given the bare name.
        name = cutExtension(name);
        state_.setFolder(ViewerState::Picture, folderOf(name), 1);
        if (const auto failed = control_->saveDisplay(p, name))
            message(tr("Die Datei konnte nicht gespeichert werden:\n") + *failed);
    }
    // The grab stays stopped on the picture saved; Grab and Snapshot go on from there.
    setCommandEnabled(10, true);
    setCommandEnabled(11, true);
    setCommandEnabled(12, false);
    setCommandEnabled(15, true);
}
