// The image widget and its scroll area: zoom by wheel around the pointer, the pixel read-out, and
// grey values drawn into the cells at high zoom.
#include "image_view.h"

#include "zoom_rules.h"

#include <QEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOption>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <cmath>

namespace vzviewer {

// ---- VZImageWidget ----

VZImageWidget::VZImageWidget(QWidget* parent) : QWidget(parent) {
    // Moves without a pressed button are reported only while an image is shown: paintEvent() turns
    // tracking on, clearImage() off again.
    setMouseTracking(false);
    setStyleSheet("background-color:rgb(180,180,180);");
}

// A quarter of the hint size, rounded: an image of 1920 x 1080 gives 480 x 270.
QSize VZImageWidget::minimumSizeHint() const {
    return {static_cast<int>(std::lround(hint_.width() / 4.0)),
            static_cast<int>(std::lround(hint_.height() / 4.0))};
}

void VZImageWidget::setImage(const QImage& image, const QRect& viewerRect, double factor,
                             const QRect& subRect) {
    {
        QMutexLocker lock(&mutex_);
        viewportRect_ = viewerRect;
        // Must come before hasImage_ is set: the hint is taken from the first image after a start
        // or a clear, and later images leave it alone.
        if (!hasImage_)
            hint_ = image.size();
        hasImage_ = true;
        // Arms one imageDisplayed for the next paint. Images that replace each other before that
        // paint are reported once.
        displayedReported_ = false;
        pixmap_ = QPixmap::fromImage(image);
        image_ = image;
        imageFormat_ = image.format();
        scale_ = factor;
        subRect_ = subRect;
        // Cuts from pixmap_ by subRect_, so both must be set by now.
        rebuildOverlay();
    }
    update();
}

void VZImageWidget::clearImage() {
    {
        QMutexLocker lock(&mutex_);
        hasImage_ = false;
        // Marked as reported, so a dropped image that was never painted raises no imageDisplayed.
        displayedReported_ = true;
        pixmap_ = QPixmap();
        overlayPixmap_ = QPixmap();
        image_ = QImage();
    }
    setMouseTracking(false);
    update();
}

void VZImageWidget::setZoom(double factor, const QRect& subRect) {
    {
        QMutexLocker lock(&mutex_);
        scale_ = factor;
        subRect_ = subRect;
        rebuildOverlay();
    }
    update();
}

void VZImageWidget::setViewportSize(int width, int height) {
    QMutexLocker lock(&mutex_);
    viewportRect_ = QRect(0, 0, width - 1, height - 1);
}

void VZImageWidget::rebuildOverlay() {
    // A null rectangle means no values; copy() of one would copy the whole pixmap.
    overlayPixmap_ = subRect_.isEmpty() ? QPixmap() : pixmap_.copy(subRect_);
}

// Takes image pixels, not widget positions. Outside the image, without one, or for a format not
// listed, the text is empty.
QString VZImageWidget::valueAt(QPoint p) const {
    QMutexLocker lock(&mutex_);
    if (!hasImage_ || p.x() < 0 || p.y() < 0 || p.x() > image_.width() - 1 ||
        p.y() > image_.height() - 1)
        return {};
    const QRgb rgb = image_.pixel(p);
    switch (imageFormat_) {
    case QImage::Format_Indexed8:
    case QImage::Format_Grayscale8:
        // pixel() gives an RGB value for these formats too, with indexed ones resolved through the
        // colour table; red stands for the grey value.
        return QString::number(qRed(rgb));
    case QImage::Format_RGB888:
    case QImage::Format_RGB32:
        return QString("(%1,%2,%3)").arg(qRed(rgb)).arg(qGreen(rgb)).arg(qBlue(rgb));
    default:
        return {};
    }
}

void VZImageWidget::paintEvent(QPaintEvent* event) {
    bool report = false;
    {
        QMutexLocker lock(&mutex_);
        if (!hasImage_) {
            // The empty widget is drawn without the lock. A QWidget subclass that overrides
            // paintEvent() has to draw PE_Widget itself for its style sheet background to appear.
            lock.unlock();
            QStyleOption option;
            option.initFrom(this);
            QPainter painter(this);
            style()->drawPrimitive(QStyle::PE_Widget, &option, &painter, this);
            QWidget::paintEvent(event);
            return;
        }
        setMouseTracking(true);
        QPainter painter(this);
        painter.resetTransform();
        painter.scale(scale_, scale_);
        // Kept from the paint, so it describes what is on the screen even when a newer zoom has
        // been set since.
        transform_ = painter.transform();
        paintedRect_ = transform_.mapRect(QRectF(rect()));
        painter.drawPixmap(0, 0, pixmap_);
        if (!overlayPixmap_.isNull())
            paintPixelValues(painter);
        // Read and cleared under the lock but emitted after it, so a slot may call back into
        // methods that take the mutex.
        report = !displayedReported_;
        displayedReported_ = true;
    }
    if (report)
        emit imageDisplayed();
}

// Draws each copied pixel's value into its cell. The painter already carries the image zoom, so
// the cells are placed in image coordinates times 20.
void VZImageWidget::paintPixelValues(QPainter& painter) {
    painter.save();
    painter.scale(0.05, 0.05); // one image pixel is 20 x 20 units
    QFont font("Times", 6);
    font.setStyleStrategy(QFont::ForceOutline);
    painter.setFont(font);
    const QImage cells = overlayPixmap_.toImage();
    const int w = cells.width(), h = cells.height();
    auto cell = [&](int col, int row) {
        // For a copied part that starts at x 100, column 3 begins at 103 * 20 = 2060. A width of
        // 19 leaves one unit before the next cell at 2080.
        return QRect((subRect_.x() + col) * 20, (subRect_.y() + row) * 20, 19, 19);
    };
    for (int i = 0; i < h; ++i) {
        for (int j = 0; j < w; ++j) {
            const int r = qRed(cells.pixel(j, i));
            // Keeps outline and number 75 steps away from the pixel's own grey and within 0 to
            // 255: 179 becomes 254, 180 becomes 105, 0 becomes 75.
            const int grey = r >= 180 ? r - 75 : r + 75;
            painter.setPen(QPen(QColor(grey, grey, grey), 0, Qt::SolidLine));
            const QRect c = cell(j, i);
            painter.drawRect(c);
            painter.drawText(c, Qt::AlignCenter, QString::number(r));
        }
    }
    // The cells just outside the copied part, outlined only.
    for (int i = -1; i <= h; ++i) {
        // These two columns run from -1 to h and so include the four corners. They use the pen
        // left by the last cell.
        painter.drawRect(cell(-1, i));
        painter.drawRect(cell(w, i));
    }
    // Starts at 0 and ends before w, as the corners are already drawn.
    for (int j = 0; j < w; ++j) {
        painter.drawRect(cell(j, -1));
        painter.drawRect(cell(j, h));
    }
    painter.restore();
}

void VZImageWidget::mouseMoveEvent(QMouseEvent* event) {
    if (!hasImage_)
        return;
    // Undoes the zoom: position 10 at scale 4 is image pixel 2.
    const int x = static_cast<int>(event->pos().x() / scale_);
    const int y = static_cast<int>(event->pos().y() / scale_);
    // Needed when zoomed out, where the widget keeps the full image size: in an image 1000 wide at
    // scale 0.5, position 800 maps to 1600 and is not reported.
    if (x >= 0 && y >= 0 && x < image_.width() && y < image_.height())
        emit mouseSceneMove(x, y, valueAt({x, y}));
}

void VZImageWidget::wheelEvent(QWheelEvent* event) {
    // Noted in image pixels before the event moves on, because the viewer's wheelEvent() reads it
    // as the point to keep in view.
    anchor_ = QPoint(static_cast<int>(event->position().x() / scale_),
                     static_cast<int>(event->position().y() / scale_));
    event->ignore(); // on to the viewer
}

// ---- VZImageViewer ----

VZImageViewer::VZImageViewer(ViewerSettings* settings, QWidget* parent)
    : QWidget(parent), widget_(new VZImageWidget), scrollArea_(new QScrollArea),
      settings_(settings) {
    scrollArea_->setSizeAdjustPolicy(QAbstractScrollArea::AdjustToContents);
    scrollArea_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    scrollArea_->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    scrollArea_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    scrollArea_->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
    scrollArea_->setStyleSheet(" QScrollArea  {  background-color: rgb(180, 180, 180); }");
    connect(scrollArea_->horizontalScrollBar(), &QScrollBar::valueChanged, this,
            &VZImageViewer::onHorizontalScrolled);
    connect(scrollArea_->verticalScrollBar(), &QScrollBar::valueChanged, this,
            &VZImageViewer::onVerticalScrolled);
    // The viewer sets the widget's size itself with resize(), so size hints are to have no say.
    widget_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
    scrollArea_->setWidget(widget_);
    connect(widget_, &VZImageWidget::imageDisplayed, this, &VZImageViewer::onImageDisplayed);
    connect(widget_, &VZImageWidget::mouseSceneMove, this, &VZImageViewer::mouseSceneMove);
    // Queued because imageResized is emitted from paintEvent(): the scroll bars are then moved
    // after that paint and not within it.
    connect(this, &VZImageViewer::imageResized, this, &VZImageViewer::onImageResized,
            Qt::QueuedConnection);
    // Brings the viewport's wheel and leave events to eventFilter().
    scrollArea_->viewport()->installEventFilter(this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(scrollArea_);
}

void VZImageViewer::setImage(const QImage& image) {
    bool first = false;
    {
        QMutexLocker lock(&mutex_);
        imageRect_ = image.rect();
        // True for the first image after a start, clearImage() or resetZoom(). Later images leave
        // the size to paintEvent().
        if (!sized_) {
            sized_ = true;
            first = true;
            widget_->resize(image.size());
        }
        widget_->setImage(image, rect(), zoomFactor_, visibleRect_);
        widget_->setViewportSize(scrollArea_->viewport()->width(),
                                 scrollArea_->viewport()->height());
    }
    // Signalled after the lock is released, so that slots may call the viewer again.
    if (first) {
        emit zoomImageView(zoomLevel_);
        update();
    }
}

void VZImageViewer::clearImage() {
    {
        QMutexLocker lock(&mutex_);
        // Zoom level and factor stay, so the next image appears at the same zoom; resetZoom() is
        // what drops them.
        sized_ = false;
    }
    widget_->clearImage();
    update();
}

// Starts the chain that follows a zoom step: the flag set here makes the next paintEvent() resize
// the widget and emit imageResized, after which onImageResized() scrolls to the anchor.
void VZImageViewer::applyZoom(float factor, QPoint anchor) {
    {
        QMutexLocker lock(&mutex_);
        anchor_ = anchor;
        resizePending_ = true;
    }
    widget_->setZoom(factor, visibleRect_);
    update();
}

void VZImageViewer::resetZoom() {
    {
        QMutexLocker lock(&mutex_);
        visibleRect_ = QRect();
        zoomFactor_ = 1.0f;
        zoomLevel_ = 0;
        integerZoom_ = 1;
        anchor_ = QPoint();
        // Makes the next setImage() size the widget and announce the zoom again.
        sized_ = false;
    }
    widget_->setZoom(1.0, QRect());
    scrollArea_->horizontalScrollBar()->setValue(0);
    scrollArea_->verticalScrollBar()->setValue(0);
    update();
    emit zoomImageView(0);
}

// Viewport point to image point: the scroll offset is added, then the scale of the last paint
// undone. Point 100 with the bar at 540 and scale 32 gives 640 / 32 = 20.
QPointF VZImageViewer::mapToImage(QPoint p) const {
    const QPointF scrolled(p.x() + scrollArea_->horizontalScrollBar()->value(),
                           p.y() + scrollArea_->verticalScrollBar()->value());
    const QTransform& t = widget_->lastTransform();
    return t.isIdentity() ? scrolled : t.inverted().map(scrolled);
}

QRect VZImageViewer::visibleImageRect() const {
    const QWidget* viewport = scrollArea_->viewport();
    return QRectF(mapToImage({0, 0}), mapToImage({viewport->width(), viewport->height()})).toRect();
}

void VZImageViewer::wheelEvent(QWheelEvent* event) {
    if (!widget_->hasImage()) {
        event->ignore();
        return;
    }
    // Stays null below the levels that show pixel values, which drops the widget's overlay.
    visibleRect_ = QRect();
    const bool zoomIn = wheelZoomsIn(event->angleDelta().y(), settings_->Zoom_WheelDown);
    zoomLevel_ = stepZoomLevel(zoomLevel_, zoomIn);
    // Each level doubles or halves: level 3 gives 8, level -2 gives 0.25.
    zoomFactor_ = std::ldexp(1.0f, zoomLevel_);
    // The same factor as a whole number, 8 for level 3; 0 marks a zoom below 1.
    integerZoom_ = zoomLevel_ >= 0 ? 1 << zoomLevel_ : 0;
    // Measured with the transform of the last paint, thus still at the old zoom. When scrolling to
    // the anchor moves a bar, followScroll() measures again.
    if (showsPixelValues(zoomLevel_))
        visibleRect_ = visibleImageRect();
    applyZoom(zoomFactor_, widget_->anchor());
    event->accept();
    emit zoomImageView(zoomLevel_);
}

void VZImageViewer::paintEvent(QPaintEvent*) {
    if (!widget_->hasImage())
        return;
    bool resized = false;
    {
        QMutexLocker lock(&mutex_);
        scrollBarExtent_ = style()->pixelMetric(QStyle::PM_ScrollBarExtent);
        // Above 1 the widget grows with the zoom, so 640 x 480 at 4 becomes 2560 x 1920. At 1 and
        // below it keeps the image's size and the picture is just painted smaller.
        if (zoomFactor_ > 1.0f) {
            transform_ = QTransform::fromScale(zoomFactor_, zoomFactor_);
            mappedRect_ = transform_.mapRect(QRectF(imageRect_));
            widget_->resize(mappedRect_.size().toSize());
        } else {
            transform_ = QTransform();
            mappedRect_ = QRectF(imageRect_);
            widget_->resize(imageRect_.size());
        }
        // Taken and cleared together, so zoom steps made before one paint lead to a single
        // imageResized.
        resized = resizePending_;
        resizePending_ = false;
    }
    if (resized)
        emit imageResized();
}

void VZImageViewer::onImageResized() {
    QScrollBar* h = scrollArea_->horizontalScrollBar();
    QScrollBar* v = scrollArea_->verticalScrollBar();
    // The zoomed-out picture sits in the top left corner of a full-size widget; with the bars off
    // and at 0 it cannot be scrolled out of sight.
    if (zoomFactor_ < 1.0f) {
        scrollArea_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        scrollArea_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        h->setValue(0);
        v->setValue(0);
        return;
    }
    scrollArea_->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    scrollArea_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // Turns the anchor from image pixels into widget positions at the scale last painted.
    const QPointF anchor = widget_->lastTransform().map(QPointF(anchor_));
    scrollArea_->ensureVisible(static_cast<int>(anchor.x()), static_cast<int>(anchor.y()), 50, 50);
    // Places the bar in proportion to the anchor: 1280 of a width of 2560 with a range of 1920
    // gives 960. The check avoids dividing by an empty size.
    if (mappedRect_.width() > 0)
        h->setValue(
            static_cast<int>((h->maximum() - h->minimum()) * (anchor.x() / mappedRect_.width())));
    if (mappedRect_.height() > 0)
        v->setValue(
            static_cast<int>((v->maximum() - v->minimum()) * (anchor.y() / mappedRect_.height())));
}

// The values are drawn for the visible part alone, so that part is cut anew when a bar moves. At
// other levels there is nothing to refresh.
void VZImageViewer::followScroll() {
    if (!showsPixelValues(zoomLevel_))
        return;
    visibleRect_ = visibleImageRect();
    widget_->setZoom(zoomFactor_, visibleRect_);
}

void VZImageViewer::onHorizontalScrolled(int) {
    followScroll();
}

void VZImageViewer::onVerticalScrolled(int) {
    followScroll();
}

// A wheel turn over the image arrives here after the widget has noted the anchor and ignored the
// event.
bool VZImageViewer::eventFilter(QObject* watched, QEvent* event) {
    if (watched == scrollArea_->viewport()) {
        if (event->type() == QEvent::Wheel) {
            // The viewport does not scroll with the wheel: the wheel zooms.
            wheelEvent(static_cast<QWheelEvent*>(event));
            // Consumes the event, so the viewport does not handle it as well.
            return true;
        }
        // Leaving is reported but not consumed; the event goes on to its normal handling.
        if (event->type() == QEvent::Leave)
            emit leaveWidget();
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace vzviewer
