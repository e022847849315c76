// The picture window: rendering, freezing, selection by mouse, keys, saving, and the magnifier.
#include "display.h"

#include "settings_file.h"

#include <QBuffer>

#include "pixels.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDate>
#include <QKeyEvent>
#include <QLocale>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>

#include <cstring>

QString zeroPadded(long value, int digits);

// The date comes from the clock at the call, the time of day from the picture, so a picture
// rendered after midnight carries the new day. boxWidth is written in each branch and must not be
// null.
QString stampText(int mode, const QTime& time, int* boxWidth) {
    const QString t = time.toString("hh:mm:ss") + "." + zeroPadded(time.msec(), 3);
    const QString d = QDate::currentDate().toString();
    switch (mode) {
    case 1:
        *boxWidth = 100;
        return t;
    case 2:
        *boxWidth = 120;
        return d;
    case 3:
        *boxWidth = 180;
        return d + "  " + t;
    default:
        *boxWidth = 0;
        return {};
    }
}

namespace {

QVector<QRgb> greyTable() {
    QVector<QRgb> t(256);
    for (int i = 0; i < 256; ++i)
        t[i] = qRgb(i, i, i);
    return t;
}

} // namespace

NewDisplayWidget::NewDisplayWidget(QWidget* parent, const QString& caption, Qt::WindowFlags flags)
    : QWidget(parent, flags) {
    setObjectName(caption);
    setWindowTitle(caption);
    setAttribute(Qt::WA_DeleteOnClose);
    setFont(QFont("Arial", 8));
    QPalette p = palette();
    p.setColor(QPalette::Window, Qt::black);
    setPalette(p);
    setAutoFillBackground(true);
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    // The window starts frozen and then paints this pixmap, so it needs a black one before the
    // first picture is rendered; the lower bound of 1 avoids a null pixmap.
    pixmap_ = QPixmap(std::max(width(), 1), std::max(height(), 1));
    pixmap_.fill(Qt::black);
    time_ = QTime::currentTime();
}

// w and h have to match the window's size: render() gives up when the image for the format differs
// from it. Resetting rendered_ makes the next unfrozen paint convert the picture again.
void NewDisplayWidget::initImages(int w, int h) {
    grey_ = QImage(w, h, QImage::Format_Indexed8);
    grey_.setColorTable(greyTable());
    rgb_ = QImage(w, h, QImage::Format_RGB32);
    rgba_ = QImage(w, h, QImage::Format_RGB32);
    rendered_ = 0;
}

// The pixels are not copied, so the buffer has to stay valid as long as an unfrozen paint may read
// it. On a visible window repaint() paints before it returns; while frozen that redraws the old
// pixmap, and the new picture waits.
void NewDisplayWidget::showPicture(const void* picture, unsigned long number, const QTime& time,
                                   int stampMode) {
    picture_ = static_cast<const uint8_t*>(picture);
    number_ = number;
    time_ = time;
    stamp_ = stampMode;
    repaint();
}

void NewDisplayWidget::setFrozen(bool f) {
    if (f) {
        QPalette p = palette();
        p.setBrush(QPalette::Window, QBrush(pixmap_));
        setPalette(p);
    }
    frozen_ = f;
}

void NewDisplayWidget::render() {
    const int w = width(), h = height();
    QImage* image = nullptr;
    switch (format_) {
    case 1:
        if (grey_.width() != w || grey_.height() != h)
            return;
        for (int y = 0; y < h; ++y)
            shift16To8(reinterpret_cast<const uint16_t*>(picture_) + size_t(y) * w,
                       grey_.scanLine(y), w, 1, shift_);
        image = &grey_;
        break;
    case 2:
        if (rgb_.width() != w || rgb_.height() != h)
            return;
        rgb24ToRgb32(picture_, rgb_.bits(), w, h);
        image = &rgb_;
        break;
    case 3:
    case 30:
        if (grey_.width() != w || grey_.height() != h)
            return;
        // The image's rows are padded to four bytes; the picture's are not.
        for (int y = 0; y < h; ++y)
            std::memcpy(grey_.scanLine(y), picture_ + size_t(y) * w, size_t(w));
        image = &grey_;
        break;
    case 4:
        if (rgba_.width() != w || rgba_.height() != h)
            return;
        std::memcpy(rgba_.bits(), picture_, size_t(w) * h * 4);
        image = &rgba_;
        break;
    default:
        return;
    }
    pixmap_ = QPixmap::fromImage(*image);
    int box = 0;
    const QString text = stampText(stamp_, time_, &box);
    if (!text.isEmpty()) {
        QPainter p(&pixmap_);
        p.setPen(Qt::yellow);
        p.setFont(font());
        // The stamp is painted into the pixmap itself, so selections and saved files contain it.
        // In mode 1 a 640 x 480 picture gets its box at x = 540, y = 450.
        p.drawText(QRect(w - box, h - 30, box, 20), Qt::AlignLeft | Qt::AlignTop, text);
    }
    // The early returns above skip this line, so after a size mismatch the next unfrozen paint
    // tries the same picture again.
    rendered_ = number_;
}

void NewDisplayWidget::paintEvent(QPaintEvent*) {
    if (frozen_) {
        // The window shows the last rendered picture by itself.
        QPainter p(this);
        p.drawPixmap(0, 0, pixmap_);
        // The rectangle goes on the window, not into pixmap_, so it does not end up in the copied
        // selection.
        if (selecting_) {
            p.setPen(QPen(Qt::blue, 1, Qt::DashLine));
            const QPoint a(std::clamp(start_.x(), 0, width()), std::clamp(start_.y(), 0, height()));
            const QPoint b(std::clamp(end_.x(), 0, width()), std::clamp(end_.y(), 0, height()));
            p.drawRect(QRect(a, b).normalized());
        }
        return;
    }
    // guard_ turns away a paint that arrives while another is still rendering.
    if (guard_ || !picture_ || format_ == 0)
        return;
    if (format_ != 1 && format_ != 2 && format_ != 3 && format_ != 30 && format_ != 4)
        return;
    guard_ = true;
    // A repaint of the same picture, such as after the window was uncovered, reuses the pixmap and
    // spares the conversion.
    if (number_ != rendered_)
        render();
    QPainter(this).drawPixmap(0, 0, pixmap_);
    painted_ = true;
    guard_ = false;
}

void NewDisplayWidget::mousePressEvent(QMouseEvent* e) {
    // painted_ is set by the first unfrozen paint, so no selection can start on a window that has
    // shown just its black start pixmap. Grabbing blocks it too.
    if (e->button() == Qt::RightButton && painted_ && !grab_) {
        start_ = end_ = e->pos();
        selecting_ = true;
        setCursor(Qt::CrossCursor);
    }
}

void NewDisplayWidget::mouseMoveEvent(QMouseEvent* e) {
    if (!selecting_)
        return;
    end_ = e->pos();
    update();
}

void NewDisplayWidget::mouseReleaseEvent(QMouseEvent* e) {
    if (e->button() != Qt::RightButton || !selecting_)
        return;
    end_ = e->pos();
    auto clampX = [&](int v) { return std::clamp(v, 0, width()); };
    auto clampY = [&](int v) { return std::clamp(v, 0, height()); };
    // The drag may run in either direction and leave the window, hence clamping before ordering:
    // from (50, 40) to (-10, 100) gives l = 0, r = 50, t = 40, b = 100, a 50 x 60 copy.
    const int l = std::min(clampX(start_.x()), clampX(end_.x()));
    const int r = std::max(clampX(start_.x()), clampX(end_.x()));
    const int t = std::min(clampY(start_.y()), clampY(end_.y()));
    const int b = std::max(clampY(start_.y()), clampY(end_.y()));
    selection_ = pixmap_.copy(l, t, r - l, b - t);
    selecting_ = false;
    setCursor(Qt::ArrowCursor);
    // Sent after selection_ is set, so a receiver can fetch it with selectionPixmap(); l and t
    // give its place in the picture.
    emit signalLoopPixmap(port_, l, t);
}

void NewDisplayWidget::keyPressEvent(QKeyEvent* e) {
    emit signalKeypressed(e->key());
}

void NewDisplayWidget::focusInEvent(QFocusEvent*) {
    emit signalDisplaygotFocus(port_);
}

void NewDisplayWidget::closeEvent(QCloseEvent* e) {
    // Ignoring the event keeps the window, which WA_DeleteOnClose would otherwise destroy while it
    // is still in use.
    if (busy_ || grab_) {
        emit signalGrabAktiv();
        e->ignore();
        return;
    }
    emit signalDisplayclose(port_);
    e->accept();
}

// The source is the rendered pixmap, not the raw picture, so 16-bit pictures are saved as their
// 8-bit view. An unsupported format returns nothing, just as success does.
std::optional<QString> NewDisplayWidget::saveDisplay(QString name) {
    const QString file = name + ".bmp";
    QImage picture;
    if (format_ == 2 || format_ == 4) {
        picture = pixmap_.toImage();
    } else if (format_ == 1 || format_ == 3 || format_ == 30) {
        // The pixmap's own depth depends on the platform, so it is brought to 32 bits first; a
        // grey pixel has equal channels, so one byte gives its level.
        const QImage rgb = pixmap_.toImage().convertToFormat(QImage::Format_RGB32);
        picture = QImage(rgb.width(), rgb.height(), QImage::Format_Indexed8);
        picture.setColorTable(greyTable());
        for (int y = 0; y < rgb.height(); ++y)
            firstByteOf32(rgb.constScanLine(y), picture.scanLine(y), rgb.width(), 1);
    } else {
        return std::nullopt;
    }
    // Encoded whole, then written through a temporary file: a full disk leaves no cut picture.
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (!picture.save(&buffer, "BMP", 100))
        return file + ": the picture could not be encoded";
    return saveFileAtomically(file, bytes);
}

ZoomDisplay::ZoomDisplay(LoopWidget* loop, QWidget* parent) : QWidget(parent), loop_(loop) {
    setFont(QFont("Arial", 8));
    setMouseTracking(true);
    setAttribute(Qt::WA_OpaquePaintEvent);
    label_ = new QLabel(this);
    label_->setObjectName("RGBLabel");
    label_->setGeometry(0, 0, 40, 40);
    label_->setAutoFillBackground(true);
    QPalette p = label_->palette();
    p.setColor(QPalette::Window, QColor(255, 255, 225));
    label_->setPalette(p);
    label_->setFrameStyle(QFrame::Panel | QFrame::Plain);
    label_->setFont(QFont("Arial", 8));
    label_->hide();
}

void ZoomDisplay::setZoomPixmap(const QPixmap& p, int zoom) {
    pixmap_ = p;
    zoom_ = zoom;
    update();
}

void ZoomDisplay::paintEvent(QPaintEvent*) {
    QPainter(this).drawPixmap(0, 0, pixmap_);
}

void ZoomDisplay::mouseMoveEvent(QMouseEvent* e) {
    const int x = e->pos().x(), y = e->pos().y();
    if (x < 0 || y < 0 || x >= loop_->enlarged().width() || y >= loop_->enlarged().height())
        return;
    setFocus();
    const QRgb c = loop_->enlarged().pixel(x, y);
    if (qRed(c) != r_ || qGreen(c) != g_ || qBlue(c) != b_) {
        r_ = qRed(c);
        g_ = qGreen(c);
        b_ = qBlue(c);
        label_->setText(QString::asprintf("R: %d\nG: %d\nB: %d", r_, g_, b_));
    }
    // Whole division leads back to the source pixel: with zoom_ 10 and origin (120, 80), the mouse
    // at (37, 52) shows 123, 85.
    loop_->setWindowTitle(tr("Abs.Pos.(") + QString::number(x / zoom_ + origin_.x()) + "," +
                          QString::number(y / zoom_ + origin_.y()) + ")");
    const int V = loop_->view()->width() - 1, U = loop_->view()->height() - 1;
    const int mx = width() > 400 ? 56 : 41, my = height() > 400 ? 56 : 41;
    // Near the right edge the label goes to the left of the mouse. With a picture enlarged to 400
    // x 400, V is 399 and mx 41, so this starts at x = 350, where the label spans 300 to 339.
    if (x > V - mx - 9)
        label_->move(x - 50, y > U - 50 ? y - 50 : y + 10);
    else if (y <= U - my - 9)
        label_->move(x + 10, y + 10);
    label_->show();
}

void ZoomDisplay::leaveEvent(QEvent*) {
    label_->hide();
    loop_->showZoomCaption();
}

LoopWidget::LoopWidget(int x, int y, const QPixmap& selection, QWidget* parent, const QString& name,
                       Qt::WindowFlags flags)
    : QWidget(parent, flags) {
    setObjectName(name);
    setAttribute(Qt::WA_DeleteOnClose);
    setFont(QFont("Arial", 8));
    setCursor(Qt::CrossCursor);
    showZoomCaption();
    // A null selection counts as 1 x 1, so that no buffer, image or widget gets size zero.
    const int w = std::max(selection.width(), 1), h = std::max(selection.height(), 1);
    view_ = new QScrollArea(this);
    // At zoom 10 a selection 40 wide fills the 400 limit exactly and needs no bar; one 41 wide
    // gives 410 and gets it.
    view_->setHorizontalScrollBarPolicy(zoom_ * w <= 400 ? Qt::ScrollBarAlwaysOff
                                                         : Qt::ScrollBarAlwaysOn);
    view_->setVerticalScrollBarPolicy(zoom_ * h <= 400 ? Qt::ScrollBarAlwaysOff
                                                       : Qt::ScrollBarAlwaysOn);
    view_->setFrameStyle(QFrame::NoFrame);
    const QSize size(std::min(zoom_ * w, 400), std::min(zoom_ * h, 400));
    view_->setFixedSize(size);
    setFixedSize(size);
    display_ = new ZoomDisplay(this, nullptr);
    display_->setFixedSize(zoom_ * w, zoom_ * h);
    display_->setCursor(Qt::CrossCursor);
    display_->setOrigin(x, y);
    view_->setWidget(display_);
    const QImage src = selection.isNull()
                           ? QImage(w, h, QImage::Format_RGB32)
                           : selection.toImage().convertToFormat(QImage::Format_RGB32);
    source_.resize(size_t(w) * h);
    for (int r = 0; r < h; ++r)
        std::memcpy(source_.data() + size_t(r) * w, src.constScanLine(r), size_t(w) * 4);
    copy_.resize(source_.size() * size_t(zoom_) * zoom_);
    replicatePixels(source_.data(), copy_.data(), w, h, zoom_);
    // This image does not own its pixels but reads copy_, which must be neither resized nor freed
    // while enlarged_ is in use. The mouse readout takes its colours from it, while the pixmap
    // below is a separate copy.
    enlarged_ = QImage(reinterpret_cast<const uchar*>(copy_.data()), zoom_ * w, zoom_ * h,
                       QImage::Format_RGB32);
    display_->setZoomPixmap(QPixmap::fromImage(enlarged_), zoom_);
}

void LoopWidget::showZoomCaption() {
    setWindowTitle(tr("Zoom ") + QString::number(zoom_) + ":1");
}
