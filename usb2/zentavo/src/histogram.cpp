// The histogram window: counts drawn per channel with its legend, the scale start, and stopping.
#include "histogram.h"

#include "pixels.h"

#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>

#include <algorithm>
#include <cstring>

// A run fills the tables of its own mode, 0 to 2 for colour or 3 for grey, and leaves the others
// with their old counts, so readers have to pick channels by mode.
void HistogramCounts::count(const uint8_t* picture, int w, int h, bool colour) {
    if (colour) {
        for (int c = 0; c < 3; ++c) {
            tables[size_t(c)].fill(0);
            countHistogram(picture, w, h, tables[size_t(c)].data(), c);
        }
    } else {
        tables[3].fill(0);
        countHistogram(picture, w, h, tables[3].data(), 3);
    }
}

// The divisor handed to share() for the percentages: 640 x 480 gives 3072. Below 100 pixels the
// division yields 0, which is raised to 1.
uint32_t HistogramCounts::onePercent(int w, int h) {
    return std::max<uint32_t>(1, static_cast<uint32_t>(w) * static_cast<uint32_t>(h) / 100);
}

// Gives the first of the ten legend values; 246 is the ceiling because 246 + 9 = 255. A press on
// 100 starts the list at 95, a drag over 100 at 100 itself. Starts below 5 snap to 0, so a press
// on 9 gives 4 and then 0.
int legendStartFor(int value, bool press) {
    const int s = press ? value - 5 : value;
    if (s >= 246)
        return 246;
    if (s < 5)
        return 0;
    return s;
}

namespace {

QColor channelColour(int channel, int v) {
    switch (channel) {
    case 0:
        return QColor(v, 0, 0);
    case 1:
        return QColor(0, v, 0);
    case 2:
        return QColor(0, 0, v);
    default:
        return QColor(v, v, v);
    }
}

QIcon arrow(QWidget* w, bool up) {
    return w->style()->standardIcon(up ? QStyle::SP_ArrowUp : QStyle::SP_ArrowDown);
}

} // namespace

HistoWidget::HistoWidget(int port, int colourMode, QWidget* parent, const QString& name,
                         Qt::WindowFlags flags)
    : QWidget(parent, flags), port_(port), colour_(colourMode != 3),
      channel_(colourMode == 3 ? 3 : 0) {
    setObjectName(name);
    setWindowTitle(port == 0 ? tr("Histogramm Port A") : tr("Histogramm Port B"));
    setFixedSize(470, 320);
    setFont(QFont("Arial", 8));
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMouseTracking(true);
    pixmap_ = QPixmap(470, 320);
    // The legend's values rise downwards, so the upper button, with the up arrow, moves to smaller
    // values and the lower one to larger.
    down_ = new QPushButton(this);
    down_->setObjectName("PushButtonFarbwerteDown");
    down_->setIcon(arrow(this, true));
    down_->setGeometry(300, 5, 20, 14);
    up_ = new QPushButton(this);
    up_->setObjectName("PushButtonFarbwerteUp");
    up_->setIcon(arrow(this, false));
    up_->setGeometry(300, 222, 20, 14);
    connect(down_, &QPushButton::clicked, this, &HistoWidget::setFarbwerteDown);
    connect(up_, &QPushButton::clicked, this, &HistoWidget::setFarbwerteUp);
    auto box = [&](const char* object, const QString& text, int x, int y, bool on) {
        auto* b = new QCheckBox(text, this);
        b->setObjectName(object);
        b->setGeometry(x, y, 125, 20);
        b->setChecked(on);
        return b;
    };
    curve_ = box("CheckBoxDrawWithKurve", tr("Kurve einblenden"), 10, 250, true);
    area_ = box("CheckBoxDrawWithArea", tr("Fläche einblenden"), 10, 275, true);
    red_ = box("CheckBoxDrawRed", tr("Rot"), 150, 250, colour_);
    green_ = box("CheckBoxDrawGreen", tr("Grün"), 150, 275, false);
    blue_ = box("CheckBoxDrawBlue", tr("Blau"), 280, 250, false);
    grey_ = box("CheckBoxDrawGray", tr("Graustufen"), 280, 275, !colour_);
    red_->setVisible(colour_);
    green_->setVisible(colour_);
    blue_->setVisible(colour_);
    grey_->setVisible(!colour_);
    // clicked, unlike toggled, is not emitted by setChecked(), so setCheckBoxGray() can set the
    // boxes without starting the other slots.
    connect(red_, &QCheckBox::clicked, this, &HistoWidget::setCheckBoxRed);
    connect(green_, &QCheckBox::clicked, this, &HistoWidget::setCheckBoxGreen);
    connect(blue_, &QCheckBox::clicked, this, &HistoWidget::setCheckBoxBlue);
    connect(grey_, &QCheckBox::clicked, this, &HistoWidget::setCheckBoxGray);
}

HistoWidget::~HistoWidget() = default;

// Has to come before the pictures: draw() copies nothing while frozen_ is empty, and its size,
// three bytes per pixel in colour and one in grey, decides how much is read from the picture. An
// older copy is dropped.
void HistoWidget::setSize(int w, int h) {
    w_ = w;
    h_ = h;
    frozen_.assign(size_t(w) * h * (colour_ ? 3 : 1), 0);
    has_frozen_ = false;
    d_ = HistogramCounts::onePercent(w, h);
}

// The pointer is kept even while stopped, and resuming copies from it at once, so the buffer must
// still be valid then.
void HistoWidget::setPicture(const uint8_t* picture, int number) {
    if (number < 0)
        return;
    live_ = picture;
    number_ = number;
    if (!stopped_)
        draw();
}

void HistoWidget::setstopPaintHistogramm(bool stop) {
    stopped_ = stop;
    if (stop) {
        // With -1 the title stays as it is, even after resuming, until a picture brings a new
        // number.
        number_ = drawn_ = -1;
        return;
    }
    draw();
}

// While running, a changed setting shows up with the next picture; a stopped window draws none, so
// it has to be redrawn here.
void HistoWidget::redrawIfStopped() {
    if (stopped_)
        draw();
}

void HistoWidget::draw() {
    const uint8_t* picture = nullptr;
    // Counting works on a copy, so once stopped, the curves and legend can be rebuilt from the
    // same picture although the live buffer may have moved on.
    if (!stopped_ && live_ && !frozen_.empty()) {
        std::memcpy(frozen_.data(), live_, frozen_.size());
        has_frozen_ = true;
        drawn_ = number_;
    }
    if (has_frozen_)
        picture = frozen_.data();
    QPainter p(&pixmap_);
    p.setFont(font());
    p.fillRect(pixmap_.rect(), QApplication::palette().color(QPalette::Window));
    p.fillRect(QRect(x0 + 1, y0 - 200, 256, 199), Qt::white);
    p.setPen(Qt::black);
    p.drawLine(x0, y0 - 200, x0, y0 + 10);
    p.drawLine(x0 - 5, y0, x0 + 256, y0);
    p.drawLine(x0 + 128, y0 - 200, x0 + 128, y0 + 5);
    p.drawLine(x0, y0 - 100, x0 + 256, y0 - 100);
    p.drawLine(x0 + 256, y0, x0 + 256, y0 + 10);
    const auto& t = counts_.tables;
    if (picture) {
        // t refers to the tables themselves, so it sees the counts made here.
        counts_.count(picture, w_, h_, colour_);
        const std::array<QCheckBox*, 4> boxes = {red_, green_, blue_, grey_};
        // One maximum over the shown channels gives the curves a common scale; in grey mode
        // channel 3 sets it whether or not its box is checked.
        double M = 0;
        for (int c = 0; c < 4; ++c) {
            const bool shown = colour_ ? c < 3 && boxes[size_t(c)]->isChecked() : c == 3;
            if (!shown)
                continue;
            for (uint32_t v : t[size_t(c)])
                M = std::max(M, HistogramCounts::share(v, d_));
        }
        auto height = [&](int c, int i) {
            return int(
                HistogramCounts::heightOf(HistogramCounts::share(t[size_t(c)][size_t(i)], d_), M));
        };
        static const QColor kCurve[4] = {Qt::red, Qt::green, Qt::blue, Qt::blue};
        const bool any =
            red_->isChecked() || green_->isChecked() || blue_->isChecked() || grey_->isChecked();
        for (int i = 0; i < 256; ++i) {
            if (curve_->isChecked())
                for (int c = 0; c < 4; ++c) {
                    const bool shown = colour_ ? c < 3 && boxes[size_t(c)]->isChecked()
                                               : c == 3 && grey_->isChecked();
                    if (!shown)
                        continue;
                    p.setPen(QPen(kCurve[c], 1));
                    // Each step is a vertical line in the new value's column: heights 20 and 50
                    // for values 7 and 8 give a line at x0 + 9 from y0 - 20 to y0 - 50.
                    if (i == 0)
                        p.drawPoint(x0 + 1, y0 - height(c, 0));
                    else
                        p.drawLine(x0 + i + 1, y0 - height(c, i - 1), x0 + i + 1,
                                   y0 - height(c, i));
                }
            // The area belongs to channel_ alone, shaded by value. Drawn after the curves, it
            // covers what lies below its top in this column.
            if (any && area_->isChecked()) {
                p.setPen(channelColour(channel_, i));
                p.drawLine(x0 + i + 1, y0 - 1, x0 + i + 1, y0 - height(channel_, i));
            }
        }
    }
    // start_ may be at most 246, or legendText() would index past the 256 entries.
    for (int r = 0; r < 10; ++r) {
        const int v = start_ + r;
        const QRect square(x0 + 265, 25 + 20 * r, 20, 20);
        p.fillRect(square, picture ? channelColour(channel_, v) : QColor(Qt::white));
        // The marked value gets a red frame, or a blue one in the red channel, where red would
        // hardly stand out.
        p.setPen(!picture            ? Qt::black
                 : v == highlighted_ ? (channel_ == 0 ? Qt::blue : Qt::red)
                                     : Qt::black);
        p.drawRect(square);
        p.setPen(Qt::black);
        p.drawText(QRect(x0 + 290, 25 + 20 * r, picture ? 150 : 80, 20),
                   Qt::AlignLeft | Qt::AlignVCenter,
                   picture ? legendText(v) : QString::number(v) + " = 0.000 %");
    }
    p.drawText(QRect(x0 - 9, y0 + 7, 20, 20), Qt::AlignCenter, "0");
    p.drawText(QRect(x0 + 118, y0 + 7, 20, 20), Qt::AlignCenter, "127");
    p.drawText(QRect(x0 + 246, y0 + 7, 20, 20), Qt::AlignCenter, "255");
    p.end();
    if (!stopped_ && number_ >= 0)
        setWindowTitle(
            (port_ == 0 ? tr("Histogramm Port A Bild # ") : tr("Histogramm Port B Bild # ")) +
            QString::number(number_));
    update();
}

QString HistoWidget::legendText(int v) const {
    const uint32_t n = counts_.tables[size_t(channel_)][size_t(v)];
    return QString::number(v) + " = " + QString::number(HistogramCounts::share(n, d_), 'f', 3) +
           " %" + " (" + QString::number(n) + ")";
}

void HistoWidget::paintEvent(QPaintEvent*) {
    QPainter(this).drawPixmap(0, 0, pixmap_);
}

void HistoWidget::closeEvent(QCloseEvent* e) {
    stopped_ = true;
    emit signalHistoClose(port_);
    e->accept();
}

void HistoWidget::keyPressEvent(QKeyEvent* e) {
    emit signalKeypressed(e->key());
}

// s must lie in 0 to 246; each button is switched off at its end of that range.
void HistoWidget::setStart(int s) {
    start_ = s;
    down_->setEnabled(s > 0);
    up_->setEnabled(s < 246);
}

void HistoWidget::setFarbwerteUp() {
    if (start_ > 245) {
        up_->setEnabled(false);
        return;
    }
    setStart(start_ + 1);
    redrawIfStopped();
}

void HistoWidget::setFarbwerteDown() {
    if (start_ == 0)
        return;
    setStart(start_ - 1);
    redrawIfStopped();
}

// The channel of legend and area follows the box just checked. When it is unchecked, another
// checked one takes over, and with none left the current channel stays, whereas the green and blue
// slots fall back to red.
void HistoWidget::setCheckBoxRed() {
    channel_ = red_->isChecked() ? 0 : green_->isChecked() ? 1 : blue_->isChecked() ? 2 : channel_;
    redrawIfStopped();
}
void HistoWidget::setCheckBoxGreen() {
    channel_ = green_->isChecked() ? 1 : blue_->isChecked() ? 2 : 0;
    redrawIfStopped();
}
void HistoWidget::setCheckBoxBlue() {
    channel_ = blue_->isChecked() ? 2 : green_->isChecked() ? 1 : 0;
    redrawIfStopped();
}
void HistoWidget::setCheckBoxGray() {
    red_->setChecked(false);
    green_->setChecked(false);
    blue_->setChecked(false);
    grey_->setChecked(true);
    channel_ = 3;
    redrawIfStopped();
}

void HistoWidget::mouseMoveEvent(QMouseEvent* e) {
    const int x = e->pos().x(), y = e->pos().y();
    // Column x0 + 1 stands for value 0 and x0 + 256 for 255, which keeps highlighted_ within the
    // tables' range.
    const bool inPlot = x > x0 && x <= x0 + 256 && y >= y0 - 200 && y <= y0;
    setCursor(inPlot ? Qt::CrossCursor : Qt::ArrowCursor);
    if (!inPlot)
        return;
    highlighted_ = x - x0 - 1;
    if (dragging_)
        setStart(legendStartFor(highlighted_, false));
    redrawIfStopped();
}

void HistoWidget::mousePressEvent(QMouseEvent* e) {
    // Left of the axis the value comes out negative; the legend then starts at 0 and no row is
    // marked.
    if (e->button() != Qt::LeftButton || e->pos().x() > x0 + 256)
        return;
    dragging_ = true;
    highlighted_ = e->pos().x() - x0 - 1;
    setStart(legendStartFor(highlighted_, true));
    redrawIfStopped();
}

void HistoWidget::mouseReleaseEvent(QMouseEvent*) {
    dragging_ = false;
}
