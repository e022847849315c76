/*
 * Shows a port's pictures in a window and enlarges a region that the user drags out with the right
 * mouse button. A picture handed in is merely pointed at; the next unfrozen paint converts it into
 * an off-screen pixmap, from which repainting, selecting and saving all work. Pixel format and
 * image buffers of the window's exact size have to be set before a picture can be rendered. The
 * magnifier gets the selected pixmap and its corner, replicates the pixels and reports colour and
 * source position under the mouse. Both windows delete themselves once closed, but the picture
 * window refuses to close while busy or grabbing.
 */
#pragma once
// A port's picture window, and the magnifier over a selection of it.
#include <optional>

#include <QImage>
#include <QLabel>
#include <QPixmap>
#include <QPoint>
#include <QScrollArea>
#include <QTime>
#include <QWidget>

// Stamp text and box width of a stamp mode (1 time, 2 date, 3 both); empty for none.
QString stampText(int mode, const QTime& time, int* boxWidth);

class NewDisplayWidget : public QWidget {
    Q_OBJECT
public:
    NewDisplayWidget(QWidget* parent, const QString& caption, Qt::WindowFlags flags);

    void initImages(int w, int h);
    void setPixelFormat(int f) { format_ = f; }
    int pixelFormat() const { return format_; }
    void setPort(int p) { port_ = p; }
    int port() const { return port_; }
    void setShift(int s) { shift_ = s; }
    int shift() const { return shift_; }
    void showPicture(const void* picture, unsigned long number, const QTime& time, int stampMode);
    void setFrozen(bool f);
    bool frozen() const { return frozen_; }
    // Needed when the buffer's contents change under an unchanged picture number, since painting
    // converts a picture again just when its number differs from rendered_.
    void invalidatePicture() { rendered_ = 0; }
    void setDisplayaktiv(bool b) { busy_ = b; }
    bool grabAktiv() const { return grab_; }
    QPixmap selectionPixmap() const { return selection_; }
    const QPixmap& offscreen() const { return pixmap_; }
    bool painted() const { return painted_; }

public slots:
    bool isDisplayaktiv() const { return busy_; }
    void setGrabAktiv(bool b) { grab_ = b; }
    // Nothing when saved (or nothing to save), else the file and why it was not.
    std::optional<QString> saveDisplay(QString name);

signals:
    void signalDisplayclose(int port);
    void signalDisplaygotFocus(int port);
    void signalKeypressed(int key);
    void signalLoopPixmap(int port, int x, int y);
    void signalGrabAktiv();

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void mouseMoveEvent(QMouseEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;
    void keyPressEvent(QKeyEvent*) override;
    void focusInEvent(QFocusEvent*) override;
    void closeEvent(QCloseEvent*) override;

private:
    void render();

    // Borrowed from the caller of showPicture(); the window neither copies nor frees it.
    const uint8_t* picture_ = nullptr;
    unsigned long number_ = 0, rendered_ = 0;
    QTime time_;
    int stamp_ = 0;
    int format_ = 0, port_ = 0, shift_ = 0;
    // Conversion targets by format: grey_ for 1, 3 and 30, rgb_ for 2, rgba_ for 4.
    QImage grey_, rgb_, rgba_;
    QPixmap pixmap_, selection_;
    // With frozen_ true at the start, pictures are not rendered until setFrozen(false).
    bool frozen_ = true, grab_ = false, busy_ = false, painted_ = false, guard_ = false;
    bool selecting_ = false;
    QPoint start_, end_;
};

class LoopWidget;

class ZoomDisplay : public QWidget {
    Q_OBJECT
public:
    ZoomDisplay(LoopWidget* loop, QWidget* parent);
    void setOrigin(int x, int y) { origin_ = QPoint(x, y); }
    void setZoomPixmap(const QPixmap& p, int zoom);
    QLabel* rgbLabel() const { return label_; }

protected:
    void paintEvent(QPaintEvent*) override;
    void mouseMoveEvent(QMouseEvent*) override;
    void leaveEvent(QEvent*) override;

private:
    LoopWidget* loop_;
    QPixmap pixmap_;
    int zoom_ = 10;
    QPoint origin_;
    int r_ = 0, g_ = 0, b_ = 0;
    QLabel* label_;
};

class LoopWidget : public QWidget {
    Q_OBJECT
public:
    LoopWidget(int x, int y, const QPixmap& selection, QWidget* parent, const QString& name,
               Qt::WindowFlags flags);
    const QImage& enlarged() const { return enlarged_; }
    int zoom() const { return zoom_; }
    QScrollArea* view() const { return view_; }
    ZoomDisplay* zoomDisplay() const { return display_; }
    void showZoomCaption();

private:
    int zoom_ = 10;
    std::vector<uint32_t> source_, copy_;
    QImage enlarged_;
    QScrollArea* view_;
    ZoomDisplay* display_;
};
