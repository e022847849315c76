// The "Image Histogram" window: up to three curves, the position read-out, the statistics of the
// last curve, the grid toggle and the screenshot command.
#pragma once

#include "VZHistogramWorkerThread.h"

#include <QDialog>
#include <QSharedPointer>
#include <QVector>

#include <cstdint>
#include <functional>
#include <vector>

class QAction;
class QCPAxisTickerFixed;
class QCPRange;
class QHistogramPlot;
class QLabel;

class VZHistogramDialog : public QDialog {
    Q_OBJECT
public:
    explicit VZHistogramDialog(QWidget* parent = nullptr);
    ~VZHistogramDialog() override;

    // Asks for the screenshot's file name; the default shows the save-file dialog.
    using FilePrompt = std::function<QString(QWidget* parent)>;
    void setFilePrompt(FilePrompt prompt) { prompt_ = std::move(prompt); }
    // Saves the plot as JPG, PNG or BMP by the name's suffix; false when nothing was saved.
    bool saveScreenshot(const QString& fileName);

    void resetAxes(std::uint32_t binCount);
    void showSerie(int iSerie, const QVector<double>& xc, const QVector<double>& yc,
                   double maxLevel, const HistogramStatistics& statistics);

    QHistogramPlot* plot() const { return plot_; }
    QLabel* positionLabel() const { return positionLabel_; }
    QLabel* statisticsLabel() const { return statisticsLabel_; }
    double xTickStep() const;
    double yTickStep() const;

signals:
    void histogramIsClosed();
    void fitPlot(bool bFitPlot);

public slots:
    void onCloseDialog();
    void onFitPlot();
    void onToggleGrid();
    void onSaveScreenshot();
    void onPositionChanged(int x, int y);
    void xAxisChanged(const QCPRange& range);
    void yAxisChanged(const QCPRange& range);
    void onSetOverlay();
    void onLeavePlot();

private:
    QHistogramPlot* plot_;
    QLabel* positionLabel_;
    QLabel* statisticsLabel_;
    QAction* overlayAction_ = nullptr;
    double xMax_ = 255, yMax_ = 1000;
    double lastXLower_ = 0, lastXUpper_ = 0, lastYLower_ = 0, lastYUpper_ = 0;
    QSharedPointer<QCPAxisTickerFixed> xTicker_, yTicker_;
    QVector<double> lastX_, lastY_;
    std::vector<std::uint32_t> yStepTable_;
    bool fit_ = true, ticks_ = true;
    FilePrompt prompt_;
};
