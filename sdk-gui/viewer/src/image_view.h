// The image area: a scroll area with the painted image, zoom by the mouse wheel in powers of two
// around the point under the wheel, the pixel under the mouse and, at high zoom, each pixel's
// grey value written into its cell. It reports once per image when the image has been painted.
#pragma once

#include "viewer_settings.h"

#include <QImage>
#include <QMutex>
#include <QPixmap>
#include <QPoint>
#include <QRect>
#include <QTransform>
#include <QWidget>

class QScrollArea;

namespace vzviewer {

class VZImageWidget : public QWidget {
    Q_OBJECT
public:
    explicit VZImageWidget(QWidget* parent = nullptr);

    void setImage(const QImage& image, const QRect& viewerRect, double factor,
                  const QRect& subRect);
    void setZoom(double factor, const QRect& subRect);
    void setViewportSize(int width, int height);
    // Back to the empty view of the start: no image, no read-out.
    void clearImage();

    bool hasImage() const { return hasImage_; }
    QPoint anchor() const { return anchor_; }
    const QTransform& lastTransform() const { return transform_; }
    bool hasOverlay() const { return !overlayPixmap_.isNull(); }
    QSize imageSize() const { return image_.size(); }
    // The value text the read-out shows for an image point; empty outside the image.
    QString valueAt(QPoint imagePoint) const;

    QSize sizeHint() const override { return hint_; }
    QSize minimumSizeHint() const override;

signals:
    void imageDisplayed();
    void mouseSceneMove(int x, int y, QString sValue);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void resizeEvent(QResizeEvent*) override {}

private:
    void rebuildOverlay();
    void paintPixelValues(QPainter& painter);

    QPixmap pixmap_;
    QPixmap overlayPixmap_;
    QImage image_; // the pixels the read-out reads
    QTransform transform_;
    QRect subRect_{0, 0, -1, -1};
    mutable QMutex mutex_;
    QRectF paintedRect_;
    int imageFormat_ = QImage::Format_Invalid;
    QSize hint_{800, 800};
    QPoint anchor_;
    QRect viewportRect_;
    bool hasImage_ = false;
    bool displayedReported_ = false;
    double scale_ = 1.0;
};

class VZImageViewer : public QWidget {
    Q_OBJECT
public:
    explicit VZImageViewer(ViewerSettings* settings, QWidget* parent = nullptr);

    void setImage(const QImage& image);
    // Drops the shown image (the camera it came from is gone); the next one sizes the view.
    void clearImage();
    void resetZoom();
    void applyZoom(float factor, QPoint anchor);
    // Re-applies the current zoom (the splitter moved).
    void reapplyZoom() { applyZoom(zoomFactor_, anchor_); }
    // The next image sets the widget's size again (image dimensions changed).
    void resizeToNextImage() { sized_ = false; }
    bool isSized() const { return sized_; }
    QRect visibleImageRect() const;
    QPointF mapToImage(QPoint viewportPoint) const;

    int zoomLevel() const { return zoomLevel_; }
    float zoomFactor() const { return zoomFactor_; }
    int integerZoom() const { return integerZoom_; }
    QRect visibleRect() const { return visibleRect_; }
    VZImageWidget* imageWidget() const { return widget_; }
    QScrollArea* scrollArea() const { return scrollArea_; }

signals:
    void zoomImageView(int zoomLevel);
    void imageDisplayed();
    void imageResized();
    void leaveWidget();
    void mouseSceneMove(int x, int y, QString sValue);

public slots:
    void onImageDisplayed() { emit imageDisplayed(); }
    void onImageResized();
    void onHorizontalScrolled(int);
    void onVerticalScrolled(int);

protected:
    void wheelEvent(QWheelEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void mouseMoveEvent(QMouseEvent*) override {}
    void resizeEvent(QResizeEvent*) override {}

private:
    void followScroll();

    VZImageWidget* widget_;
    QScrollArea* scrollArea_;
    bool resizePending_ = false;
    QMutex mutex_;
    QTransform transform_;
    QRectF mappedRect_;
    QRect visibleRect_{0, 0, -1, -1};
    QPoint anchor_;
    QRect imageRect_;
    ViewerSettings* settings_;
    int scrollBarExtent_ = 0;
    int integerZoom_ = 1;
    int zoomLevel_ = 0;
    float zoomFactor_ = 1.0f;
    bool sized_ = false;
};

} // namespace vzviewer
