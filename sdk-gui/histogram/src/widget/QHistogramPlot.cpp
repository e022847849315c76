// The plot's mouse tracking: positions reported in axis coordinates, and leaving the plot told.
#include "QHistogramPlot.h"

QHistogramPlot::QHistogramPlot(QWidget* parent) : QCustomPlot(parent) {
    setMouseTracking(true);
}

void QHistogramPlot::mouseMoveEvent(QMouseEvent* event) {
    mouseX_ = event->pos().x();
    mouseY_ = event->pos().y();
    emit positionChanged(static_cast<int>(xAxis->pixelToCoord(mouseX_)),
                         static_cast<int>(yAxis->pixelToCoord(mouseY_)));
}

void QHistogramPlot::leaveEvent(QEvent* event) {
    mouseX_ = -1;
    mouseY_ = -1;
    emit leavePlot();
    QCustomPlot::leaveEvent(event);
}
