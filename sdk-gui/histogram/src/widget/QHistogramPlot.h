// The histogram plot: QCustomPlot that reports the mouse position in axis coordinates instead
// of dragging or zooming.
#pragma once

#include <qcustomplot.h>

class QHistogramPlot : public QCustomPlot {
    Q_OBJECT
public:
    explicit QHistogramPlot(QWidget* parent = nullptr);
    int mouseX() const { return mouseX_; }
    int mouseY() const { return mouseY_; }
    bool mouseInside() const { return mouseX_ >= 0 && mouseY_ >= 0; }

signals:
    void positionChanged(int x, int y);
    void leavePlot();

protected:
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    int mouseX_ = -1, mouseY_ = -1;
};
