// The port controls: displays and histograms, live grabbing, snapshots, sequences, AVI
// recording with its limits and time stamps, and configuration files.
#include "control_display.h"

#include "avi_recording.h"
#include "avi_writer.h"
#include "display.h"
#include "histogram.h"
#include "pixels.h"
#include "prompt.h"
#include "workspace.h"

#include "usb2/board.h"

#include "platform/clock.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QPainter>

#include <cmath>
#include <cstring>

// Presence is tested by opening any board; the handle is closed at once so that the test does not
// keep the board occupied. Returns 1 or 0.
int isBoardPresent() {
    Usb2Handle h = kUsb2NoBoard;
    if (Usb2OpenBoard(&h, kUsb2AnyBoard) != 0)
        return 0;
    Usb2CloseBoard(h);
    return 1;
}

// Adds one zero for each power of ten above the value: 42 with 5 digits is below 10000, 1000 and
// 100 but not below 10, which gives 00042. A longer number is not cut, and 0 becomes 00000.
QString zeroPadded(long value, int digits) {
    QString s = QString::number(value);
    for (int k = digits - 1; k >= 1; --k)
        if (std::pow(10.0, k) > double(value))
            s.prepend('0');
    return s;
}

// The suffix must include the dot and may be in any case; the answer is ".mcf" in lower case, or
// empty for anything else.
QString mcfExtension(const QString& suffix) {
    return suffix.toLower() == ".mcf" ? QString(".mcf") : QString();
}

// Computes in 64 bits, because a few hundred large pictures exceed 32. Four buffers of 640 x 480
// take 3686400 bytes in format 2 and, with one extra byte per buffer, 1228804 in format 30. An
// unknown format gives -1, which the caller must test before allocating.
int64_t portMemoryBytes(int format, int n, int w, int h) {
    const int64_t px = int64_t(w) * h;
    switch (format) {
    case 1:
        return n * px * 2;
    case 2:
        return n * px * 3;
    case 3:
        return n * px;
    case 4:
        return n * px * 4;
    case 30:
        return n * (px + 1);
    default:
        return -1;
    }
}

// The unsigned difference stays right when the stamp counter wraps round between the two pictures.
// Stamps count microseconds: 40000 over 2 frames is 20000 per frame, so 50 frames per second. An
// interval of 600 or less, or no new frame, gives 0 for "not measurable".
double framesPerSecond(uint32_t referenceStamp, uint32_t stamp, int32_t frames) {
    const uint32_t dt = stamp - referenceStamp;
    if (dt <= 600 || frames <= 0)
        return 0;
    return 1000000.0 / (double(dt) / frames);
}

int aviSizeLimit(int w, int h) {
    return AviRecording::sizeLimit(w, h);
}

int32_t aviRate(double fps) {
    return static_cast<int32_t>(fps * 100);
}

namespace {

const char* kPortText[2] = {" Display Port A", " Display Port B"};

// The stamp of `mode` as a 0/255 mask of its box, or empty.
std::vector<uint8_t> stampMask(int mode, const QTime& time, int* boxWidth, bool bottomUp) {
    // stampText() also sets the box width, so the pixmap can be made only after this call.
    const QString text = stampText(mode, time, boxWidth);
    if (text.isEmpty())
        return {};
    QPixmap box(*boxWidth, 20);
    box.fill(Qt::black);
    {
        // The painter has a block of its own, so that it has finished before the pixmap is read as
        // an image.
        QPainter p(&box);
        p.setPen(QPen(Qt::white, 2));
        p.setFont(QFont("Arial", 8));
        p.drawText(QRect(0, 0, *boxWidth, 20), Qt::AlignLeft | Qt::AlignTop, text);
    }
    const QImage img = box.toImage().convertToFormat(QImage::Format_RGB32);
    std::vector<uint8_t> first(size_t(*boxWidth) * 20), mask(first.size());
    // Black and white have equal colour channels, so one byte of each 32-bit pixel is enough for
    // the mask.
    for (int y = 0; y < 20; ++y)
        firstByteOf32(img.constScanLine(y), first.data() + size_t(y) * *boxWidth, *boxWidth, 1);
    if (!bottomUp)
        return first;
    toBottomUp0(first.data(), mask.data(), *boxWidth, 20);
    return mask;
}

} // namespace

ControlDisplay::ControlDisplay(QWidget* workspace) : QWidget(nullptr), workspace_(workspace) {
    setFont(QFont("Arial", 8));
    for (int p = 0; p < 2; ++p) {
        // Each port polls with its own timer, and two slots are needed because timeout carries no
        // port. The timers belong to this widget and go with it.
        ports_[size_t(p)].timer = new QTimer(this);
        connect(ports_[size_t(p)].timer, &QTimer::timeout, this,
                p == 0 ? &ControlDisplay::grabPortA : &ControlDisplay::grabPortB);
    }
}

ControlDisplay::~ControlDisplay() = default;

int ControlDisplay::param(int id, int port) const {
    // Starts at 0, so a query that fails without writing a value reads as 0; this is why widths
    // and heights are raised to at least 1 before they size a window.
    int32_t v = 0;
    fgGetParameter(fg_, id, &v, port);
    return v;
}

// The usual way to a port's window: null for an invalid port or a closed display. Callers ask
// again after events have run, since the user may have closed the window meanwhile.
NewDisplayWidget* ControlDisplay::display(int port) const {
    return valid(port) && ports_[size_t(port)].displayOpen ? ports_[size_t(port)].display : nullptr;
}
HistoWidget* ControlDisplay::histogram(int port) const {
    return valid(port) && ports_[size_t(port)].histoOpen ? ports_[size_t(port)].histo : nullptr;
}

void ControlDisplay::showError(int port) {
    prompt().information(workspace_, tr("Zentavo"),
                         QString::fromStdString(fgLastErrorDescription(fg_)));
    refreshDisplay(port);
}

// The port text is looked up only when a display was found, which also proves that the port is a
// valid index.
void ControlDisplay::setCaption(int port, unsigned long n) {
    if (auto* d = display(port))
        d->setWindowTitle(tr(" Bild # ") + QString::number(n) + tr(kPortText[port]));
}

void ControlDisplay::openDisplay(int port) {
    if (!valid(port))
        return;
    Port& s = ports_[size_t(port)];
    auto* d = new NewDisplayWidget(
        workspace_, port == 0 ? "Framegrabber Display Port A" : "Framegrabber Display Port B",
        Qt::Widget);
    s.display = d;
    s.displayOpen = true;
    addToWorkspace(workspace_, d, port == 0 ? QPoint(40, 20) : QPoint(100, 40));
    connect(d, &NewDisplayWidget::signalKeypressed, this, &ControlDisplay::eventKeypressed);
    connect(d, &NewDisplayWidget::signalDisplayclose, this, &ControlDisplay::eventDisplayClose);
    connect(d, &NewDisplayWidget::signalDisplaygotFocus, this,
            &ControlDisplay::eventDisplaygotFocus);
    connect(d, &NewDisplayWidget::signalLoopPixmap, this, &ControlDisplay::eventLoopPixmap);
    connect(d, &NewDisplayWidget::signalGrabAktiv, this, &ControlDisplay::eventGrabAktiv);
    emit signalDisplayStatus(port, 1);
    emit signalDisplayisInit(port);
    const int32_t one = 1;
    fgSetParameter(fg_, usb2grabber::FG_PORTPARAM3000, &one, port);
    const int w = param(usb2grabber::FG_WIDTH, port), h = param(usb2grabber::FG_HEIGHT, port);
    emit signalresizeDisplayStatus(w, h);
    d->setFixedSize(std::max(w, 1), std::max(h, 1));
    d->setPort(port);
    showInWorkspace(d);
    // Connected last on purpose of order: slots run in the order of connection, so
    // eventDisplayClose() reports the closing and takes down the histogram before
    // setDisplayClosed() forgets the window.
    connect(d, &NewDisplayWidget::signalDisplayclose, this, &ControlDisplay::setDisplayClosed);
}

void ControlDisplay::openHistogram(int port) {
    if (!valid(port) || ports_[size_t(port)].histoOpen)
        return;
    Port& s = ports_[size_t(port)];
    const int format = param(usb2grabber::FG_FORMAT, port), w = param(usb2grabber::FG_WIDTH, port),
              h = param(usb2grabber::FG_HEIGHT, port);
    // Formats 1, 3 and 30 hold one value per pixel and get mode 3; the colour formats get mode 0.
    const int mode = format == 1 || format == 3 || format == 30 ? 3 : 0;
    auto* histo = new HistoWidget(
        port, mode, workspace_, port == 0 ? "Histogramm Port A" : "Histogramm Port B", Qt::Widget);
    connect(histo, &HistoWidget::signalHistoClose, this, &ControlDisplay::eventcloseHisto);
    connect(histo, &HistoWidget::signalKeypressed, this, &ControlDisplay::eventKeypressed);
    s.histo = histo;
    s.histoOpen = true;
    histo->setSize(w, h);
    histo->setstopPaintHistogramm(false);
    // Placed slightly up and left of the display's frame, or near the corner of the workspace when
    // no display exists.
    const QPoint at = s.display ? frameOf(s.display)->pos() : QPoint(0, 0);
    addToWorkspace(workspace_, histo, QPoint(at.x() - 20, at.y() - 5));
    closeOnEscape(histo);
    showInWorkspace(histo);
}

// Returns 0 on success, -1 for a format without a known size and -2 when the library refuses.
// Memory held earlier must have been freed by the caller; the flag set here tells the next caller
// that there is some to free.
int ControlDisplay::allocatePortMemory(int port, int w, int h, int format) {
    const int64_t total = portMemoryBytes(format, framebuffers_, w, h);
    if (total < 0)
        return -1;
    if (!fgAllocPortMemory(fg_, static_cast<int32_t>(total), framebuffers_, port)) {
        if (fgLastErrorNumber(fg_) < 0)
            prompt().information(
                workspace_, tr("Zentavo"),
                tr("Es konnte kein Speicher allokiert werden! \nBitte verkleinern Sie die Anzahl "
                   "der Framebuffer oder erhöhen den freien Arbeitsspeicher."));
        return -2;
    }
    ports_[size_t(port)].memory = true;
    return 0;
}

void ControlDisplay::setup16BitView(int port) {
    // The samples are shifted down to 8 bits, so a parameter value of 12 gives a shift of 4.
    if (auto* d = display(port))
        d->setShift(param(usb2grabber::FG_CAMERALINKTYP, port) - 8);
    ports_[size_t(port)].view16 = true;
}

// Common start of grabbing, snapshots and sequence recording: sizes the window to the port's
// current picture and renews the port memory. False means that the port has no memory and must not
// be started.
bool ControlDisplay::prepare(int port) {
    Port& s = ports_[size_t(port)];
    if (s.display)
        s.display->setAttribute(Qt::WA_OpaquePaintEvent);
    // The status values as sent here: 0 when a display closes, 1 when it opens or a run ends, 2
    // while a run is being set up or is going on.
    emit signalDisplayStatus(port, 2);
    const int w = param(usb2grabber::FG_WIDTH, port), h = param(usb2grabber::FG_HEIGHT, port),
              format = param(usb2grabber::FG_FORMAT, port);
    if (auto* d = display(port)) {
        d->setFixedSize(std::max(w, 1), std::max(h, 1));
        fitInWorkspace(d);
        d->initImages(w, h);
        d->setPixelFormat(format);
    }
    // The old memory was sized for the previous format and picture size, so it is given back
    // before the new block is requested.
    if (s.memory) {
        fgFreePortMemory(fg_, port);
        s.memory = false;
    }
    return allocatePortMemory(port, w, h, format) == 0;
}

// Only format 1 has 16-bit samples and needs an 8-bit copy for the histogram. The buffer is sized
// once per start, so it must be renewed whenever the picture size can have changed, before
// shift16To8() writes into it.
void ControlDisplay::prepareView(int port) {
    Port& s = ports_[size_t(port)];
    if (param(usb2grabber::FG_FORMAT, port) == 1) {
        s.view.assign(
            size_t(param(usb2grabber::FG_WIDTH, port)) * param(usb2grabber::FG_HEIGHT, port), 0);
        setup16BitView(port);
    } else {
        s.view.clear();
        s.view16 = false;
    }
}

void ControlDisplay::startGrab(int port) {
    if (!valid(port))
        return;
    Port& s = ports_[size_t(port)];
    // Makes the first picture the reference for the frame rate; with lastShown at 0, picture 1
    // already counts as new.
    s.referenceNeeded = true;
    s.lastShown = 0;
    if (!prepare(port)) {
        emit signalDisplayStatus(port, 1);
        emit signalAbruchGrab(port, true);
        return;
    }
    prepareView(port);
    // A count of -1 keeps the port running until it is stopped, where recordSequence() passes a
    // real number of pictures.
    const int rc = fgStartPort(fg_, port, -1);
    if (rc < 0 && rc != -2090)
        showError(port);
    // Polls every 15 ms. A camera that is faster has several pictures per tick, of which the
    // newest alone is shown.
    s.timer->start(15);
    s.grabbing = true;
    if (s.display)
        s.display->setGrabAktiv(true);
}

void ControlDisplay::grabPortA() {
    tick(0);
}
void ControlDisplay::grabPortB() {
    tick(1);
}

// One poll of a live port: reads the newest picture number, updates the frame rate, shows the
// picture if it is new and sets the caption. It does not wait for a picture, so the window stays
// responsive.
void ControlDisplay::tick(int port) {
    Port& s = ports_[size_t(port)];
    const int32_t n = fgLastPictureNumber(fg_, port);
    s.lastPolled = static_cast<uint32_t>(n);
    const QTime now = QTime::currentTime();
    // The library's time-out ends the live run. The port is stopped before the signal goes out, so
    // receivers find it idle.
    if (n == kFgTimeout) {
        stopGrab(port);
        emit signalAbruchGrab(port, false);
        return;
    }
    // Any other failure is no picture either.
    if (n <= 0 || !s.grabbing)
        return;
    // Goes in as the picture number and comes back as that picture's time stamp.
    int32_t stamp = n;
    fgGetParameter(fg_, usb2grabber::FG_PICTURETIMESTAMP, &stamp, port);
    if (s.referenceNeeded) {
        s.referencePicture = static_cast<uint32_t>(n);
        s.referenceStamp = static_cast<uint32_t>(stamp);
        s.referenceNeeded = false;
    }
    // On the tick that sets the reference this is 0, so a rate can come from a later tick at the
    // earliest.
    const uint32_t dt = static_cast<uint32_t>(stamp) - s.referenceStamp;
    if (dt > 600) {
        // Example: reference picture 10 at 1000000 and now picture 12 at 1040000 give 2 frames in
        // 40000 microseconds, so 50 per second. The reference is then renewed, so each value
        // covers a fresh interval; without a new frame it stays and the interval grows.
        const int32_t frames = n - static_cast<int32_t>(s.referencePicture);
        if (frames > 0) {
            emit signalFramePerSecond(framesPerSecond(s.referenceStamp, uint32_t(stamp), frames),
                                      port);
            s.referenceNeeded = true;
        }
    }
    // Several ticks can see the same number; the picture is drawn once per number.
    if (static_cast<uint32_t>(n) > s.lastShown) {
        void* image = fgPortImagePointer(fg_, n, port);
        s.lastShown = static_cast<uint32_t>(n);
        if (auto* d = display(port)) {
            d->setFrozen(false);
            d->showPicture(image, static_cast<unsigned long>(n), now, s.stamp);
        }
        // Only picture numbers divisible by 4 reach the histogram. As ticks can jump over numbers,
        // the updates need not be evenly spaced.
        if (auto* h = histogram(port); h && image && n % 4 == 0) {
            const uint8_t* picture = static_cast<const uint8_t*>(image);
            // 16-bit pictures are reduced into the port's view buffer first, with the size and
            // shift of the display, so this needs an open display. The histogram gets the 8-bit
            // copy.
            if (s.view16 && display(port)) {
                shift16To8(static_cast<const uint16_t*>(image), s.view.data(),
                           display(port)->width(), display(port)->height(), display(port)->shift());
                picture = s.view.data();
            }
            h->setPicture(picture, n);
            h->setstopPaintHistogramm(false);
        }
    }
    setCaption(port, static_cast<unsigned long>(n));
}

// Ends a live run and resets what startGrab() set. It is also called from tick(), from the closing
// of a display and before a recording or a load, so it copes with a display or histogram that is
// already gone.
void ControlDisplay::stopGrab(int port) {
    if (!valid(port))
        return;
    Port& s = ports_[size_t(port)];
    const int rc = fgStopPort(fg_, port);
    // Code -3010 is passed over without a message; other negative codes are shown, and the
    // clean-up below runs in either case.
    if (rc < 0 && rc != -3010)
        showError(port);
    if (auto* d = display(port))
        d->setFrozen(true);
    if (auto* h = histogram(port))
        h->setstopPaintHistogramm(true);
    s.grabbing = false;
    if (s.display)
        s.display->setGrabAktiv(false);
    s.timer->stop();
    emit signalDisplayStatus(port, 1);
    s.lastShown = 0;
    if (auto* d = display(port))
        d->setWindowTitle(port == 0 ? tr(" Bild # 0 Display Port A")
                                    : tr(" Bild # 0 Display Port B"));
}

void ControlDisplay::snapshot(int port) {
    // The wait below handles events, so a second request can arrive while the first is still
    // running; the flag turns it away.
    if (!valid(port) || ports_[size_t(port)].snapshot)
        return;
    Port& s = ports_[size_t(port)];
    s.snapshot = true;
    if (auto* d = display(port))
        d->invalidatePicture();
    if (!prepare(port)) {
        blackenDisplay(port);
        refreshDisplay(port);
    } else {
        prepareView(port);
        // Port 0 is asked for a single picture. Port 1 runs without a limit and is stopped below
        // once the first picture is there.
        int rc = fgStartPort(fg_, port, port == 0 ? 1 : -1);
        if (rc < 0 && rc != -2090)
            showError(port);
        // Bounded by the port's time-out; events keep coming meanwhile.
        const uint64_t limit = uint64_t(std::max(param(usb2grabber::FG_TIMEOUT, port), 1)) * 1000;
        const uint64_t start = platform::clock::now_ms();
        int32_t n = 0;
        QTime now;
        // Ends with the first picture, with a negative code, or when the limit has passed. The
        // limit is the time-out in seconds times 1000, and at least one second: a value of 5 waits
        // up to 5000 ms. Without a picture n is 0 or negative, and the abort signal follows below.
        while (true) {
            n = fgLastPictureNumber(fg_, port);
            now = QTime::currentTime();
            if (n != 0 || platform::clock::now_ms() - start >= limit)
                break;
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        }
        if (n > 0) {
            setCaption(port, static_cast<unsigned long>(n));
            void* image = fgPortImagePointer(fg_, n, port);
            // The display is looked up again, because the events handled in the wait may have
            // closed it.
            if (auto* d = display(port)) {
                d->setFrozen(false);
                d->showPicture(image, static_cast<unsigned long>(n), now, s.stamp);
            }
            if (auto* h = histogram(port)) {
                if (image) {
                    const uint8_t* picture = static_cast<const uint8_t*>(image);
                    if (s.view16 && display(port)) {
                        shift16To8(static_cast<const uint16_t*>(image), s.view.data(),
                                   display(port)->width(), display(port)->height(),
                                   display(port)->shift());
                        picture = s.view.data();
                    }
                    h->setPicture(picture, n);
                    h->setstopPaintHistogramm(false);
                }
                // Set again after the picture has been handed over, since a snapshot leaves a
                // still histogram behind.
                h->setstopPaintHistogramm(true);
            }
        }
        if (auto* d = display(port))
            d->setFrozen(true);
        rc = fgStopPort(fg_, port);
        if (rc < 0 && rc != -3010)
            showError(port);
        if (n <= 0)
            emit signalAbruchGrab(port, false);
    }
    s.snapshot = false;
    emit signalDisplayStatus(port, 1);
}

void ControlDisplay::setStampMode(int mode, int port) {
    if (valid(port))
        ports_[size_t(port)].stamp = mode;
}
int ControlDisplay::stampMode(int port) const {
    return valid(port) ? ports_[size_t(port)].stamp : 0;
}
bool ControlDisplay::isDisplayOpen(int port) const {
    return valid(port) && ports_[size_t(port)].displayOpen;
}
bool ControlDisplay::isHistogramOpen(int port) const {
    return valid(port) && ports_[size_t(port)].histoOpen;
}
bool ControlDisplay::isGrabbing(int port) const {
    return valid(port) && ports_[size_t(port)].grabbing;
}
bool ControlDisplay::isSnapshotRunning(int port) const {
    return valid(port) && ports_[size_t(port)].snapshot;
}
bool ControlDisplay::isRecording(int port) const {
    return valid(port) && ports_[size_t(port)].recording;
}
bool ControlDisplay::isPortMemoryAllocated(int port) const {
    return valid(port) && ports_[size_t(port)].memory;
}
// Drops the flag and frees nothing: the next prepare() will then not call fgFreePortMemory for
// this port.
void ControlDisplay::clearPortMemoryAllocated(int port) {
    if (valid(port))
        ports_[size_t(port)].memory = false;
}
bool ControlDisplay::isLoadingSequence(int port) const {
    return valid(port) && ports_[size_t(port)].loading;
}
bool ControlDisplay::isPlaying(int port) const {
    return valid(port) && ports_[size_t(port)].playing;
}
bool ControlDisplay::isLooping(int port) const {
    return valid(port) && ports_[size_t(port)].looping;
}

void ControlDisplay::focusDisplay(int port) {
    if (auto* d = display(port)) {
        frameOf(d)->raise();
        d->setFocus();
    }
}

void ControlDisplay::closeDisplay(int port) {
    // Only asks the window to close. The port's state changes later through the close signal, in
    // eventDisplayClose() and setDisplayClosed().
    if (auto* d = display(port))
        closeInWorkspace(d);
}

// Changes the palette alone; callers follow it with refreshDisplay() to have it painted.
void ControlDisplay::blackenDisplay(int port) {
    if (auto* d = display(port)) {
        QPalette p = d->palette();
        p.setColor(QPalette::Window, Qt::black);
        p.setBrush(QPalette::Window, Qt::black);
        d->setPalette(p);
    }
}

void ControlDisplay::refreshDisplay(int port) {
    if (auto* d = display(port))
        d->repaint();
}

int ControlDisplay::displayWidth(int port) const {
    return display(port) ? display(port)->width() : 0;
}
int ControlDisplay::displayHeight(int port) const {
    return display(port) ? display(port)->height() : 0;
}
int ControlDisplay::displayPixelFormat(int port) const {
    return display(port) ? display(port)->pixelFormat() : 0;
}
QPixmap ControlDisplay::selectionPixmap(int port) const {
    return display(port) ? display(port)->selectionPixmap() : QPixmap();
}
void ControlDisplay::setDisplayIcon(const QPixmap& icon, int port) {
    if (auto* d = display(port))
        d->setWindowIcon(QIcon(icon));
}

void ControlDisplay::setDisplayClosed(int port) {
    if (!valid(port))
        return;
    // Stopped while the pointer is still set, because stopGrab() freezes the display and clears
    // its grab flag. Only then is the window forgotten; it is not deleted here.
    if (ports_[size_t(port)].grabbing)
        stopGrab(port);
    ports_[size_t(port)].displayOpen = false;
    ports_[size_t(port)].display = nullptr;
}

void ControlDisplay::eventDisplayClose(int port) {
    emit signalDisplayclose(port);
    emit signalDisplayStatus(port, 0);
    eventcloseHisto(port);
}

void ControlDisplay::eventDisplaygotFocus(int port) {
    emit signalDisplaygotFocus(port);
}

void ControlDisplay::eventKeypressed(int key) {
    emit signalDisplayKeypressed(key);
}

void ControlDisplay::eventLoopPixmap(int port, int x, int y) {
    if (valid(port))
        emit signalDisplayLoopPixmap(port, QPoint(x, y));
}

// Reached both when the histogram closes itself and when its display closes. The test of histoOpen
// makes a second call do nothing.
void ControlDisplay::eventcloseHisto(int port) {
    if (!valid(port) || !ports_[size_t(port)].histoOpen)
        return;
    Port& s = ports_[size_t(port)];
    s.histo->setstopPaintHistogramm(true);
    s.histoOpen = false;
    // Deleted later rather than at once, because this can run inside a signal sent by the
    // histogram itself.
    s.histo->deleteLater();
    s.histo = nullptr;
}

void ControlDisplay::eventGrabAktiv() {
    prompt().information(workspace_, tr("Zentavo"),
                         tr("Display konnte nicht geschlossen werden,\nbitte beenden Sie die "
                            "Aufnahme !!"));
}

std::optional<QString> ControlDisplay::saveDisplay(int port, QString name) {
    if (auto* d = display(port))
        return d->saveDisplay(name);
    return std::nullopt;
}

// Sequences ------------------------------------------------------------------------------------

void ControlDisplay::setSequenceLength(int length, int port) {
    if (valid(port))
        ports_[size_t(port)].length = length;
}
void ControlDisplay::setPlaybackInterval(int ms, int port) {
    if (valid(port))
        ports_[size_t(port)].interval = ms;
}
int ControlDisplay::sequenceLength(int port) const {
    return valid(port) ? ports_[size_t(port)].length : 0;
}
int ControlDisplay::playbackInterval(int port) const {
    return valid(port) ? ports_[size_t(port)].interval : 0;
}

// Pictures count from 1, so picture 1 has entry 0. A number outside the list gives a null time.
// The list is shared by both ports and holds the times of the sequence recorded last.
QTime ControlDisplay::pictureTime(int n) const {
    return n >= 1 && size_t(n) <= times_.size() ? times_[size_t(n - 1)] : QTime();
}

// Passes two separate flags to the window: one for being in use, one for a running capture. The
// port must be valid; it is not checked here.
void ControlDisplay::setBusy(int port, bool busy, bool grab) {
    if (ports_[size_t(port)].display) {
        ports_[size_t(port)].display->setDisplayaktiv(busy);
        ports_[size_t(port)].display->setGrabAktiv(grab);
    }
}

// Shows picture n of the port memory in the display and the histogram; recording, loading and
// playback all go through it. With reduce false the histogram gets the picture as it stands:
// loading does not run prepareView(), so the view buffer need not fit the loaded pictures.
void ControlDisplay::handOff(int port, unsigned long n, const QTime& time, int stamp, bool reduce) {
    Port& s = ports_[size_t(port)];
    void* image = fgPortImagePointer(fg_, static_cast<int32_t>(n), port);
    if (auto* d = display(port)) {
        d->setFrozen(false);
        d->showPicture(image, n, time, stamp);
    }
    if (auto* h = histogram(port); h && image) {
        const uint8_t* picture = static_cast<const uint8_t*>(image);
        if (reduce && s.view16 && display(port)) {
            shift16To8(static_cast<const uint16_t*>(image), s.view.data(), display(port)->width(),
                       display(port)->height(), display(port)->shift());
            picture = s.view.data();
        }
        h->setPicture(picture, static_cast<int>(n));
        h->setstopPaintHistogramm(false);
    }
}

void ControlDisplay::recordSequence(int port) {
    // The loop below handles events, so the record command can come in again while it runs.
    if (!valid(port) || ports_[size_t(port)].recording)
        return;
    Port& s = ports_[size_t(port)];
    if (s.grabbing)
        stopGrab(port);
    // Filled with the start time beforehand, so a picture that is missed between two polls still
    // has a time. At least one entry exists even for a length of 0.
    times_.assign(size_t(std::max(s.length, 1)), QTime::currentTime());
    s.recording = true;
    s.recordStop = false;
    uint32_t lastStamped = 0, lastShown = 0;
    setBusy(port, true, true);
    if (!prepare(port)) {
        s.recordStop = true;
        blackenDisplay(port);
        refreshDisplay(port);
        emit signalSequenceRecordAborted(port);
    } else {
        prepareView(port);
        int rc = fgStartPort(fg_, port, s.length);
        if (rc < 0 && rc != -2090) {
            showError(port);
        } else {
            int32_t n = 0;
            do {
                // Here a click on stop gets through: it calls abortSequenceRecording(), and the
                // loop sees recordStop later in the same pass.
                QCoreApplication::processEvents();
                n = fgLastPictureNumber(fg_, port);
                if (n == kFgTimeout) {
                    emit signalAbruchGrab(port, false);
                    break;
                }
                if (n < 0)
                    n = 0;
                // Only the newest number gets a time: after polls of 3 and then 5, entry 4 is set
                // and entry 3 keeps the start time. The test against the length keeps the index
                // inside the list.
                if (uint32_t(n) > lastStamped && n <= s.length) {
                    times_[size_t(n - 1)] = QTime::currentTime();
                    lastStamped = uint32_t(n);
                }
                if (uint32_t(n) > lastShown) {
                    lastShown = uint32_t(n);
                    handOff(port, uint32_t(n), pictureTime(n), s.stamp, true);
                }
                if (s.recordStop)
                    break;
                emit signalPicRecorded(port, static_cast<unsigned long>(n));
                setCaption(port, static_cast<unsigned long>(n));
            } while (uint32_t(n) < uint32_t(s.length));
            rc = fgStopPort(fg_, port);
            if (rc < 0) {
                showError(port);
            } else {
                if (auto* d = display(port))
                    d->setFrozen(true);
                if (auto* h = histogram(port))
                    h->setstopPaintHistogramm(true);
                // Tells playback that the memory now holds recorded pictures, so it uses their
                // times and the port's time stamp.
                from_files_ = false;
                if (s.recordStop)
                    emit signalSequenceRecordAborted(port);
                else
                    emit signalSequenceRecordFinish(port);
            }
        }
    }
    s.recording = false;
    setBusy(port, false, false);
    emit signalDisplayStatus(port, 1);
}

// Fills the port memory from numbered bitmaps, so that playback can fetch loaded pictures in the
// same way as recorded ones.
void ControlDisplay::loadSequence(int port, int count, const QString& prefix) {
    if (!valid(port) || ports_[size_t(port)].loading)
        return;
    Port& s = ports_[size_t(port)];
    if (s.grabbing)
        stopGrab(port);
    s.loading = true;
    s.loadStop = false;
    setBusy(port, true, true);
    if (s.display)
        s.display->setAttribute(Qt::WA_OpaquePaintEvent);
    emit signalDisplayStatus(port, 2);
    const int w = param(usb2grabber::FG_WIDTH, port), h = param(usb2grabber::FG_HEIGHT, port),
              format = param(usb2grabber::FG_FORMAT, port);
    if (auto* d = display(port)) {
        d->setFixedSize(std::max(w, 1), std::max(h, 1));
        d->initImages(w, h);
        d->setPixelFormat(format);
    }
    if (s.memory) {
        fgFreePortMemory(fg_, port);
        s.memory = false;
    }
    // Loaded pictures carry no extra byte, so format 30 is allocated as format 3: 307200 instead
    // of 307201 bytes per buffer at 640 x 480.
    if (allocatePortMemory(port, w, h, format == 30 ? 3 : format) != 0) {
        s.loadStop = true;
        blackenDisplay(port);
        refreshDisplay(port);
        emit signalSequenceLoadFromAborted(port);
    } else {
        for (int i = 1; i <= count; ++i) {
            auto* image = static_cast<uint8_t*>(fgPortImagePointer(fg_, i, port));
            // Files count from 1 with five digits, so a prefix of "run" begins with run00001.bmp.
            const QString file = prefix + zeroPadded(i, 5) + ".bmp";
            const QImage loaded(file);
            // A file that does not load, or that is not this port's picture, ends the load.
            if (loaded.isNull() || loaded.width() != w || loaded.height() != h || !image) {
                s.loadStop = true;
                break;
            }
            if (format == 2) {
                const QImage rgb = loaded.convertToFormat(QImage::Format_RGB32);
                for (int y = 0; y < h; ++y)
                    rgb32ToRgb24(rgb.constScanLine(y), image + size_t(y) * w * 3, w, 1);
            } else if (format == 3 || format == 30) {
                // An 8-bit port takes 8-bit bitmaps only; a different depth ends the load rather
                // than being converted.
                if (loaded.depth() != 8) {
                    s.loadStop = true;
                    break;
                }
                // Row by row: the image pads its rows, the buffer does not.
                for (int y = 0; y < h; ++y)
                    std::memcpy(image + size_t(y) * w, loaded.constScanLine(y), size_t(w));
            } else if (format == 4) {
                const QImage rgb = loaded.convertToFormat(QImage::Format_RGB32);
                for (int y = 0; y < h; ++y)
                    std::memcpy(image + size_t(y) * w * 4, rgb.constScanLine(y), size_t(w) * 4);
            }
            // A null time and stamp mode 0, because the time of recording is not known for a
            // picture from a file.
            handOff(port, uint32_t(i), QTime(), 0, false);
            if (s.loadStop)
                break;
            emit signalPicLoadFormFile(port, static_cast<unsigned long>(i));
            setCaption(port, static_cast<unsigned long>(i));
        }
        // Set after an early end as well: pictures from files may already have replaced recorded
        // ones in the memory.
        from_files_ = true;
        if (auto* d = display(port))
            d->setFrozen(true);
        if (auto* hw = histogram(port))
            hw->setstopPaintHistogramm(true);
        if (s.loadStop)
            emit signalSequenceLoadFromAborted(port);
        else
            emit signalSequenceLoadFromFinish(port);
    }
    s.loading = false;
    setBusy(port, false, false);
    emit signalDisplayStatus(port, 1);
}

void ControlDisplay::waitEvents(int ms) {
    QElapsedTimer clock;
    clock.start();
    // Events are handled at least once, even with a wait of 0 ms.
    do
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    while (clock.elapsed() < ms);
}

// Shared by single playback and looping. The two references pick the matching pair of flags, so
// stopPlay() ends only a playback and stopLoop() only a loop.
void ControlDisplay::runPlayback(int port, int first, int last, bool loop) {
    Port& s = ports_[size_t(port)];
    bool& flag = loop ? s.looping : s.playing;
    bool& stop = loop ? s.loopStop : s.playStop;
    if (flag)
        return;
    setBusy(port, true, false);
    emit signalDisplayStatus(port, 2);
    // A live timer would otherwise draw its own pictures between those of the sequence.
    s.timer->stop();
    flag = true;
    stop = false;
    setBusy(port, true, true);
    int from = first;
    do {
        for (int i = from; i <= last && !stop; ++i) {
            QElapsedTimer clock;
            // Started before the drawing, so the interval covers it: with 40 ms set and 15 ms
            // spent on the picture, about 25 ms of waiting are left. Drawing that takes longer
            // than the interval simply slows the playback.
            clock.start();
            const QTime t = from_files_ ? QTime() : pictureTime(i);
            QCoreApplication::processEvents();
            // The events just handled may have asked for a stop; then this picture is not drawn
            // any more.
            if (stop)
                break;
            handOff(port, uint32_t(i), t, from_files_ ? 0 : s.stamp, !from_files_);
            emit signalPicDraw(port, static_cast<unsigned long>(i));
            setCaption(port, static_cast<unsigned long>(i));
            while (clock.elapsed() < s.interval && !stop)
                QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        }
        // Only the first round begins at the chosen picture: from 4 to 10 plays 4 to 10 and then 1
        // to 10 again and again.
        from = 1;
    } while (loop && !stop);
    if (auto* h = histogram(port))
        h->setstopPaintHistogramm(true);
    flag = false;
    setBusy(port, false, false);
    // Sent both when the last picture has been shown and after a stop, so receivers need just one
    // way to reset their buttons.
    emit loop ? signalSequenceLoopstop(port) : signalSequencePlaystop(port);
    emit signalDisplayStatus(port, 1);
}

void ControlDisplay::playSequence(int port, int first, int last) {
    if (valid(port))
        runPlayback(port, first, last, false);
}

void ControlDisplay::loopSequence(int port, int first, int last) {
    if (valid(port))
        runPlayback(port, first, last, true);
}

void ControlDisplay::showSequencePicture(int port, int n) {
    if (!valid(port))
        return;
    Port& s = ports_[size_t(port)];
    // Keeps the window's present grab flag, since showing a single picture should not alter it;
    // below, only the other flag is cleared.
    setBusy(port, true, s.display && s.display->grabAktiv());
    emit signalDisplayStatus(port, 2);
    const QTime t = from_files_ ? QTime() : pictureTime(n);
    QCoreApplication::processEvents();
    handOff(port, uint32_t(n), t, from_files_ ? 0 : s.stamp, !from_files_);
    setCaption(port, static_cast<unsigned long>(n));
    if (s.display)
        s.display->setDisplayaktiv(false);
    if (auto* h = histogram(port))
        h->setstopPaintHistogramm(true);
    emit signalDisplayStatus(port, 1);
}

void ControlDisplay::abortSequenceRecording(int port) {
    if (!valid(port))
        return;
    // Sets flags and returns at once. The loop in recordSequence() is still on the stack below
    // this call and does the clean-up itself when it sees recordStop.
    ports_[size_t(port)].recordStop = true;
    ports_[size_t(port)].recording = false;
    if (ports_[size_t(port)].display)
        ports_[size_t(port)].display->setDisplayaktiv(false);
}
void ControlDisplay::abortSequenceLoading(int port) {
    if (!valid(port))
        return;
    ports_[size_t(port)].loadStop = true;
    if (ports_[size_t(port)].display)
        ports_[size_t(port)].display->setDisplayaktiv(false);
}
void ControlDisplay::stopPlay(int port) {
    if (!valid(port))
        return;
    // Read by runPlayback() through its reference; it ends there and sends the stop signal.
    ports_[size_t(port)].playStop = true;
    ports_[size_t(port)].playing = false;
    if (ports_[size_t(port)].display)
        ports_[size_t(port)].display->setDisplayaktiv(false);
}
void ControlDisplay::stopLoop(int port) {
    if (!valid(port))
        return;
    ports_[size_t(port)].loopStop = true;
    ports_[size_t(port)].looping = false;
    if (ports_[size_t(port)].display)
        ports_[size_t(port)].display->setDisplayaktiv(false);
}

// AVI recording --------------------------------------------------------------------------------

void ControlDisplay::setAviThresholdRoi(const QRect& r) {
    // A negative corner moves to 0, and a side outside 0 to 128 becomes 0 instead of being cut to
    // 128: (-5, 10) with 200 x 64 turns into (0, 10) with 0 x 64.
    avi_roi_ = QRect(std::max(r.x(), 0), std::max(r.y(), 0),
                     r.width() >= 0 && r.width() <= 128 ? r.width() : 0,
                     r.height() >= 0 && r.height() <= 128 ? r.height() : 0);
}

void ControlDisplay::stopAviRecording() {
    // Stops both ports, whichever is recording; a port without a recording just gets its flags
    // set, and recordAvi() clears aviStop at its start.
    for (Port& s : ports_) {
        s.aviStop = true;
        s.recording = false;
    }
}

// Asks all the nested loops of both ports to end. They are not finished on return: each one leaves
// after control has come back to it.
void ControlDisplay::endLoops() {
    stopAviRecording();
    for (int port : {0, 1}) {
        abortSequenceRecording(port);
        abortSequenceLoading(port);
        stopPlay(port);
        stopLoop(port);
    }
}

// The recording's reads and writes on a port: the library's ring, the AVI writer, the display
// and histogram windows and the toolkit's events.
class AviRecordingPort : public AviRecording::Port {
public:
    AviRecordingPort(ControlDisplay& c, int port, int rotation)
        : c_(c), port_(port), rotation_(rotation), w_(c.param(usb2grabber::FG_WIDTH, port)),
          h_(c.param(usb2grabber::FG_HEIGHT, port)) {}

    int32_t lastPictureNumber() override { return fgLastPictureNumber(c_.fg_, port_); }
    const uint8_t* picture(int32_t number) override {
        return static_cast<const uint8_t*>(fgPortImagePointer(c_.fg_, number, port_));
    }
    void prepareFrame(const uint8_t* picture, uint8_t* frame, const QTime& now) override {
        // Turns the picture and stores it bottom row first in one pass. The functions take the
        // size of the unturned picture.
        switch (rotation_) {
        case 90:
            toBottomUp90(picture, frame, w_, h_);
            break;
        case 180:
            toBottomUp180(picture, frame, w_, h_);
            break;
        case 270:
            toBottomUp270(picture, frame, w_, h_);
            break;
        default:
            toBottomUp0(picture, frame, w_, h_);
        }
        const int stamp = c_.ports_[size_t(port_)].stamp;
        // The time stamp goes in after the turning, so its text is upright in the finished film
        // whatever the rotation. The mask is requested bottom-up to match the frame, and the
        // turned width and height apply here.
        if (stamp > 0) {
            int box = 0;
            const std::vector<uint8_t> mask = stampMask(stamp, now, &box, true);
            burnStampBottomUp(mask.data(), box, 20, frame, frameWidth(), frameHeight());
        }
    }
    bool writeFrame(int32_t index, const uint8_t* frame) override {
        return aviWriteFrame(index, frame, frameWidth(), frameHeight()) == 0;
    }
    void frameWritten() override { emit c_.signalAVIgestartet(); }
    void overflowed() override { ++c_.overflows_; }
    void showNewest(const uint8_t* picture, uint32_t handled, const QTime& now) override {
        if (auto* d = c_.display(port_)) {
            d->setFrozen(false);
            d->showPicture(picture, handled, now, c_.ports_[size_t(port_)].stamp);
        }
        if (auto* hw = c_.histogram(port_); hw && picture) {
            hw->setPicture(picture, int(handled));
            hw->setstopPaintHistogramm(false);
        }
    }
    void polled(uint32_t handled) override { c_.setCaption(port_, handled); }
    void sizeLimitReached() override {
        // Uses the same flag as a stop by the user, so that stopRequested() then ends the
        // recording.
        c_.ports_[size_t(port_)].aviStop = true;
        emit c_.signalAbruchAVIMaxDiskspace(port_);
    }
    bool stopRequested() override { return c_.ports_[size_t(port_)].aviStop; }
    void processEvents(bool briefly) override {
        if (briefly)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        else
            QCoreApplication::processEvents();
    }
    QTime timeOfDay() override { return QTime::currentTime(); }

private:
    // A quarter turn exchanges the sides: a 640 x 480 picture makes a 480 x 640 frame. Files and
    // frames must use these sizes, pictures w_ and h_.
    bool turned() const { return rotation_ == 90 || rotation_ == 270; }
    int frameWidth() const { return turned() ? h_ : w_; }
    int frameHeight() const { return turned() ? w_ : h_; }

    ControlDisplay& c_;
    const int port_, rotation_, w_, h_;
};

// Records a port to an AVI file in a fixed order: open the file, allocate the port memory, start
// the port, run the recording, close the file, stop the port. Every way out after the flags are
// set goes through end(), so the port does not stay marked as recording.
void ControlDisplay::recordAvi(int port, int rotation) {
    if (!valid(port) || ports_[size_t(port)].recording)
        return;
    Port& s = ports_[size_t(port)];
    const int trigger = param(usb2grabber::FG_TRIGGERMODE, port);
    // Asks the library for the rate when none is known yet, and in trigger modes 1 and 3 even when
    // one is. Written as a negation, the test also catches a rate that is not a number.
    if (!(avi_rate_ > 0) || trigger == 1 || trigger == 3) {
        double fps = 0;
        fgGetParameter(fg_, usb2grabber::FG_FRAMESPERSEC, &fps, port);
        avi_rate_ = fps;
    }
    // Fixed before the first frame, from a rate measured earlier or given by the library. The rate
    // measured in this run is stored at the end and serves the next recording.
    int32_t rate = aviRate(avi_rate_);
    if (s.grabbing)
        stopGrab(port);
    overflows_ = 0;
    double pending = avi_threshold_;
    // A file of that name (or the one its link leads to) stays until the new one has a frame:
    // the writer puts the new one in its place when it closes it complete.
    const QString kept =
        QFileInfo::exists(avi_name_)
            ? "\n" + tr("Die vorhandene Datei %1 bleibt unverändert.").arg(avi_name_)
            : QString();
    s.recording = true;
    s.aviStop = false;
    setBusy(port, true, true);
    if (s.display)
        s.display->setAttribute(Qt::WA_OpaquePaintEvent);
    emit signalDisplayStatus(port, 2);
    const int w = param(usb2grabber::FG_WIDTH, port), h = param(usb2grabber::FG_HEIGHT, port),
              format = param(usb2grabber::FG_FORMAT, port);
    const bool turned = rotation == 90 || rotation == 270;
    auto end = [&] {
        aviDiscard(); // a recording that ends before its first frame keeps no file
        s.recording = false;
        setBusy(port, false, false);
    };
    if (aviOpen(QFile::encodeName(avi_name_).toStdString(), turned ? h : w, turned ? w : h, rate,
                100) != 0) {
        // While the program is exiting, a refused open brings no message box; the signal and the
        // clean-up still follow.
        if (!aviRefusedAtExit())
            prompt().critical(workspace_, tr("Zentavo"),
                              tr("Datei konnte nicht geöffnet werden !") + "\n" +
                                  QString::fromStdString(aviError()) + kept);
        refreshDisplay(port);
        emit signalCantopenFile();
        end();
        return;
    }
    if (auto* d = display(port)) {
        d->setFixedSize(std::max(w, 1), std::max(h, 1));
        d->initImages(w, h);
        d->setPixelFormat(format);
    }
    if (s.memory) {
        fgFreePortMemory(fg_, port);
        s.memory = false;
    }
    // Only the 8-bit formats 3 and 30 can be written. The file is already open at this point, so
    // end() has to discard it.
    if (format != 3 && format != 30) {
        prompt().information(workspace_, tr("Zentavo"),
                             tr("Es werden zur Zeit nur Schwarz-Weiss Kameras und 8 Bit Ausgabe "
                                "unterstützt !!") +
                                 kept);
        refreshDisplay(port);
        emit signalAbruchGrab(port, true);
        end();
        return;
    }
    if (allocatePortMemory(port, w, h, format) != 0) {
        refreshDisplay(port);
        emit signalAbruchGrab(port, false);
        end();
        return;
    }
    const int limit = aviSizeLimit(w, h);
    s.view.clear();
    s.view16 = false;
    // With a threshold of 0 or more the port runs without a limit, since the number of pictures
    // before the threshold is reached cannot be known. Without one, the library is asked for no
    // more pictures than the file may hold.
    int rc = fgStartPort(fg_, port, pending >= 0 ? -1 : limit);
    if (rc < 0 && rc != -2090) {
        showError(port);
        emit signalAbruchGrab(port, false);
        end();
        return;
    }
    AviRecordingPort io(*this, port, rotation);
    const AviRecording::Outcome outcome =
        AviRecording({w, h, framebuffers_, avi_threshold_, avi_roi_}).run(io);
    const bool timedOut = outcome.timedOut;
    // Worked out before the file is closed, so that an empty file caused by the threshold gets the
    // one message further down and not two.
    const bool missed = AviRecording::thresholdMissed(avi_threshold_, outcome);
    // Must come before the calls of end() below: closing completes the file, while end() discards
    // one that is still unfinished.
    switch (aviClose()) {
    case AviEnd::kept:
    case AviEnd::refusedAtExit:
        break;
    case AviEnd::failed:
        prompt().critical(workspace_, tr("Zentavo"),
                          tr("Die AVI-Datei konnte nicht geschrieben werden:\n") +
                              QString::fromStdString(aviError()) + kept);
        break;
    case AviEnd::empty:
        // A threshold never reached says so below.
        if (!missed)
            prompt().information(
                workspace_, tr("Zentavo"),
                tr("Die Aufnahme endete vor ihrem ersten Bild: es wurde keine AVI-Datei "
                   "geschrieben.") +
                    kept);
        break;
    }
    if (timedOut) {
        emit signalAbruchGrab(port, false);
        end();
        return;
    }
    rc = fgStopPort(fg_, port);
    if (rc < 0) {
        showError(port);
        emit signalDisplayStatus(port, 1);
        end();
        return;
    }
    if (auto* d = display(port))
        d->setFrozen(true);
    if (auto* hw = histogram(port))
        hw->setstopPaintHistogramm(true);
    emit signalDisplayStatus(port, 1);
    if (missed) {
        prompt().information(
            workspace_, tr("Zentavo"),
            tr("Der maximale Pixel-Unterschied '%1' des ROI, lag unter dem Schwellwert '%2'.\n"
               "Es wurde kein AVI-Stream erzeugt.")
                    .arg(QString::number(outcome.largest, 'g', 5),
                         QString::number(avi_threshold_, 'g', 5)) +
                kept);
        refreshDisplay(port);
    }
    // The rate is kept only when it was measured over a real interval.
    if (const auto measured = AviRecording::measuredRate(outcome))
        avi_rate_ = *measured;
    // Clears the recording flag last, after the messages, so a new recording on this port is
    // refused until all of this has finished.
    end();
}
