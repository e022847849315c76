#pragma once
// The grey-value histogram of one port, drawn into an off-screen pixmap.
#include <QCheckBox>
#include <QPixmap>
#include <QPushButton>
#include <QWidget>

#include <array>
#include <cstdint>
#include <vector>

// The counting and scaling of the histogram, without a window.
struct HistogramCounts {
    std::array<std::array<uint32_t, 256>, 4> tables{}; // red, green, blue, grey
    // Counts `picture` (grey: w x h bytes; colour: w x h x 3, blue green red).
    void count(const uint8_t* picture, int w, int h, bool colour);
    // 1 % of the pixels, at least 1 (so that small pictures draw too).
    static uint32_t onePercent(int w, int h);
    // The share of a bin in percent and its height in pixels for the largest share `M`.
    static double share(uint32_t count, uint32_t d) { return double(count) / d; }
    static double heightOf(double share, double M) { return M > 0 ? share * (100.0 / M) * 2 : 0; }
};

// The legend start after a click or drag at `value`: 0 to 246.
int legendStartFor(int value, bool press);

class HistoWidget : public QWidget {
    Q_OBJECT
public:
    static constexpr int x0 = 30, y0 = 220;
    HistoWidget(int port, int colourMode, QWidget* parent, const QString& name,
                Qt::WindowFlags flags);
    ~HistoWidget() override;
    void setSize(int w, int h);
    void setPicture(const uint8_t* picture, int number);
    int channel() const { return channel_; }
    int legendStart() const { return start_; }
    int highlighted() const { return highlighted_; }
    bool stopped() const { return stopped_; }
    const HistogramCounts& counts() const { return counts_; }
    // The legend row's text for value v.
    QString legendText(int v) const;
    const QPixmap& pixmap() const { return pixmap_; }

public slots:
    void setFarbwerteUp();
    void setFarbwerteDown();
    void setCheckBoxRed();
    void setCheckBoxGreen();
    void setCheckBoxBlue();
    void setCheckBoxGray();
    void setstopPaintHistogramm(bool stop);

signals:
    void signalHistoClose(int port);
    void signalKeypressed(int key);

protected:
    void paintEvent(QPaintEvent*) override;
    void closeEvent(QCloseEvent*) override;
    void keyPressEvent(QKeyEvent*) override;
    void mouseMoveEvent(QMouseEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;

private:
    void draw();
    void redrawIfStopped();
    void setStart(int s);
    bool colour() const { return colour_; }

    int port_;
    bool colour_;
    int channel_;
    int w_ = 0, h_ = 0;
    const uint8_t* live_ = nullptr;
    int number_ = -1, drawn_ = -1;
    std::vector<uint8_t> frozen_;
    bool has_frozen_ = false;
    HistogramCounts counts_;
    uint32_t d_ = 1;
    bool stopped_ = true, dragging_ = false;
    int start_ = 127, highlighted_ = 0;
    QPixmap pixmap_;
    QPushButton *down_, *up_;
    QCheckBox *curve_, *area_, *red_, *green_, *blue_, *grey_;
};
