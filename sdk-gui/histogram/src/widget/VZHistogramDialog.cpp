// The Image Histogram window: axes and ticks, curves and statistics, the position read-out, the
// grid toggle, and screenshots.
#include "VZHistogramDialog.h"

#include "QHistogramPlot.h"
#include "axis_rules.h"

#include "platform/atomic_file.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QImage>
#include <QLabel>
#include <QMenuBar>
#include <QVBoxLayout>

namespace rules = histogram_rules;

// Builds the Image Histogram window and fits its axes to the curves it is given. A curve arrives
// through showSerie, which widens the axes where needed, draws it and updates the statistics and
// the position read-out; resetAxes brings the axes back to their starting extent. Each change of
// an axis range, from the code or otherwise, passes through xAxisChanged or yAxisChanged, which
// check it against limits derived from xMax_ and yMax_, so those maxima have to be set before the
// range. Any way of finishing the dialog ends in histogramIsClosed.
VZHistogramDialog::VZHistogramDialog(QWidget* parent)
    : QDialog(parent), plot_(new QHistogramPlot(this)), positionLabel_(new QLabel(this)),
      statisticsLabel_(new QLabel(this)), yStepTable_(rules::yStepTable()) {
    setWindowTitle(tr("Image Histogram"));
    setMinimumSize(1000, 800);
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint |
                   Qt::WindowStaysOnTopHint);

    auto* menuBar = new QMenuBar(this);
    QMenu* file = menuBar->addMenu(tr("&File"));
    connect(file->addAction(tr("Save screenshot")), &QAction::triggered, this,
            &VZHistogramDialog::onSaveScreenshot);
    file->addSeparator();
    connect(file->addAction(tr("E&xit")), &QAction::triggered, this, &QDialog::accept);
    QMenu* view = menuBar->addMenu(tr("&View"));
    QAction* fitAction = view->addAction(tr("&Fit Bounding Box"));
    fitAction->setCheckable(true);
    // Checked to match fit_, which starts true: onFitPlot flips the field without reading the
    // action, so the two must begin alike.
    fitAction->setChecked(true);
    connect(fitAction, &QAction::triggered, this, &VZHistogramDialog::onFitPlot);
    view->addSeparator();
    connect(view->addAction(tr("&Toggle grid/ticks")), &QAction::triggered, this,
            &VZHistogramDialog::onToggleGrid);
    overlayAction_ = view->addAction(tr("&Show overlay info box"));
    overlayAction_->setCheckable(true);
    overlayAction_->setChecked(true);
    connect(overlayAction_, &QAction::changed, this, &VZHistogramDialog::onSetOverlay);

    const QFont font(QStringLiteral("Arial"), 9);
    positionLabel_->setFont(font);
    positionLabel_->setFixedHeight(20);
    positionLabel_->setStyleSheet(QStringLiteral("QLabel { font-weight: bold; color: red }"));
    statisticsLabel_->setFont(font);
    statisticsLabel_->setFixedHeight(100);
    statisticsLabel_->hide();

    auto* layout = new QVBoxLayout(this);
    layout->setMenuBar(menuBar);
    layout->addWidget(positionLabel_);
    layout->addWidget(plot_);
    layout->addWidget(statisticsLabel_, 1);

    // The order fixes the graph indices that showSerie's iSerie selects: 0 red, 1 green, 2 blue.
    const QColor colours[3] = {Qt::red, Qt::green, Qt::blue};
    for (const QColor& colour : colours) {
        QCPGraph* graph = plot_->addGraph();
        graph->setPen(QPen(colour));
        QColor fill = colour;
        // Alpha 20 of 255 keeps the fill faint, so that overlapping curves stay visible through
        // one another.
        fill.setAlpha(20);
        graph->setBrush(QBrush(fill));
    }
    plot_->xAxis->setVisible(true);
    plot_->yAxis->setVisible(true);
    plot_->xAxis->setTickLabels(true);
    plot_->yAxis->setTickLabels(true);
    plot_->setInteractions(QCP::iSelectPlottables);
    xTicker_.reset(new QCPAxisTickerFixed);
    xTicker_->setTickStep(10);
    // With ssNone the ticker uses the step exactly as set and does not thin out ticks on a long
    // axis, so the step has to be adapted whenever the range grows much.
    xTicker_->setScaleStrategy(QCPAxisTickerFixed::ssNone);
    yTicker_.reset(new QCPAxisTickerFixed);
    yTicker_->setTickStep(5000);
    yTicker_->setScaleStrategy(QCPAxisTickerFixed::ssNone);
    plot_->xAxis->setTicker(xTicker_);
    plot_->yAxis->setTicker(yTicker_);

    // Connected ahead of the first setRange calls below, so those ranges go through the checks too
    // and, once accepted, become the ones to fall back to; until then the stored limits are 0.
    connect(plot_->xAxis, qOverload<const QCPRange&>(&QCPAxis::rangeChanged), this,
            &VZHistogramDialog::xAxisChanged);
    connect(plot_->yAxis, qOverload<const QCPRange&>(&QCPAxis::rangeChanged), this,
            &VZHistogramDialog::yAxisChanged);
    // The Exit entry calls accept() and the title bar's close button rejects the dialog; both emit
    // finished, so one connection serves them.
    connect(this, &QDialog::finished, this, &VZHistogramDialog::onCloseDialog);
    connect(plot_, &QHistogramPlot::positionChanged, this, &VZHistogramDialog::onPositionChanged);
    connect(plot_, &QHistogramPlot::leavePlot, this, &VZHistogramDialog::onLeavePlot);
    plot_->xAxis->setRange(0, 255);
    plot_->yAxis->setRange(0, 1000);

    // Gives an empty name when the user cancels; onSaveScreenshot then saves nothing.
    prompt_ = [](QWidget* owner) {
        return QFileDialog::getSaveFileName(
            owner, tr("Save configuration file"), QDir::currentPath(),
            tr("JPG files(*.jpg);;PNG files(*.png);;BMP files(*.bmp)"));
    };
}

VZHistogramDialog::~VZHistogramDialog() = default;

double VZHistogramDialog::xTickStep() const {
    return xTicker_->tickStep();
}
double VZHistogramDialog::yTickStep() const {
    return yTicker_->tickStep();
}

void VZHistogramDialog::resetAxes(std::uint32_t binCount) {
    // Set before the range, since xAxisChanged measures the new range against 2 * xMax_: going
    // from 256 to 4096 bins, the limit must already be 8192 and not 512.
    xMax_ = binCount;
    yMax_ = 1000;
    plot_->xAxis->setRange(0, xMax_);
    plot_->yAxis->setRange(0, 1000);
    xTicker_->setTickStep(rules::xTickStep(binCount));
    yStepTable_ = rules::yStepTable();
    // Queued, so several requests before the event loop runs again end in one redraw.
    plot_->replot(QCustomPlot::rpQueuedReplot);
}

void VZHistogramDialog::showSerie(int iSerie, const QVector<double>& xc, const QVector<double>& yc,
                                  double maxLevel, const HistogramStatistics& statistics) {
    if (iSerie < 0 || iSerie >= plot_->graphCount())
        return;
    // Kept for the position read-out, which therefore refers to the curve shown last; with three
    // colour curves that is the last one to arrive.
    lastX_ = xc;
    lastY_ = yc;
    // The axis only grows here; a lower peak leaves it alone until resetAxes. A peak of 1500 over
    // a yMax_ of 1000 gives the range 0 to 1600, with the 100 as headroom above the curve.
    if (statistics.maxFrequency > yMax_) {
        yMax_ = statistics.maxFrequency;
        plot_->yAxis->setRange(0, statistics.maxFrequency + 100);
        yTicker_->setTickStep(rules::yTickStep(yStepTable_, yMax_));
    }
    if (maxLevel > xMax_) {
        xMax_ = maxLevel;
        plot_->xAxis->setRange(0, maxLevel);
    }
    // The true tells the plot that the points are already sorted, so xc must be in ascending
    // order.
    plot_->graph(iSerie)->setData(xc, yc, true);
    plot_->replot(QCustomPlot::rpRefreshHint);
    const QString text = rules::statisticsText(statistics.minIntensity, statistics.minFrequency,
                                               statistics.maxIntensity, statistics.maxFrequency);
    // A mouse at rest sends no move event, so the read-out is renewed here for the new counts, at
    // the coordinates the axes now give that pixel.
    if (plot_->mouseInside())
        onPositionChanged(static_cast<int>(plot_->xAxis->pixelToCoord(plot_->mouseX())),
                          static_cast<int>(plot_->yAxis->pixelToCoord(plot_->mouseY())));
    statisticsLabel_->setText(text);
    statisticsLabel_->setWordWrap(true);
    statisticsLabel_->setVisible(true);
}

void VZHistogramDialog::onCloseDialog() {
    emit histogramIsClosed();
}

void VZHistogramDialog::onFitPlot() {
    fit_ = !fit_;
    emit fitPlot(fit_);
}

void VZHistogramDialog::onToggleGrid() {
    ticks_ = !ticks_;
    plot_->xAxis->setTicks(ticks_);
    plot_->yAxis->setTicks(ticks_);
    plot_->replot(QCustomPlot::rpQueuedReplot);
}

bool VZHistogramDialog::saveScreenshot(const QString& fileName) {
    const QString format = rules::screenshotFormat(fileName);
    if (format.isEmpty())
        return false;
    // The picture the plot's own image export makes (its size, scale 1, 96 dots per inch,
    // default quality), encoded in memory and saved over the file in one step: a full disk
    // leaves the old file, not a cut one.
    QImage image = plot_->toPixmap(plot_->width(), plot_->height(), 1.0).toImage();
    // Images store dots per metre: 96 / 0.0254 is 3779.5, cut to 3779.
    const int dotsPerMeter = int(96 / 0.0254);
    image.setDotsPerMeterX(dotsPerMeter);
    image.setDotsPerMeterY(dotsPerMeter);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    // The format is named explicitly because a memory buffer has no file suffix to take it from;
    // -1 selects the default quality.
    if (image.isNull() || !buffer.open(QIODevice::WriteOnly) ||
        !image.save(&buffer, format.toLatin1().constData(), -1))
        return false;
    // A failed write throws, and the exception must end here: this also runs from a menu slot, and
    // Qt does not support exceptions passing through its event loop.
    try {
        platform::write_file_atomically(QFile::encodeName(fileName).toStdString(),
                                        std::string_view(bytes.constData(), bytes.size()));
    } catch (const std::exception& e) {
        // The window reports no failed save; the diagnostics output names it.
        qWarning("Image Histogram: %s", e.what());
        return false;
    }
    return true;
}

void VZHistogramDialog::onSaveScreenshot() {
    const QString name = prompt_ ? prompt_(this) : QString();
    if (!name.isEmpty())
        saveScreenshot(name);
}

void VZHistogramDialog::onPositionChanged(int x, int y) {
    positionLabel_->setText(rules::positionText(x, y, lastY_));
}

// Only an accepted range is stored, so a refusal has an earlier one to return to. Putting that
// back emits rangeChanged and enters this slot again. With xMax_ at 255 the limit passed to the
// check is 510.
void VZHistogramDialog::xAxisChanged(const QCPRange& range) {
    if (!rules::acceptRange(range.lower, range.upper, 2 * xMax_)) {
        plot_->xAxis->setRange(lastXLower_, lastXUpper_);
        return;
    }
    lastXLower_ = range.lower;
    lastXUpper_ = range.upper;
}

// Works as for the x axis, but with a fixed margin: a yMax_ of 1000 gives a limit of 6000, and the
// 100 that showSerie adds above the peak stays within it.
void VZHistogramDialog::yAxisChanged(const QCPRange& range) {
    if (!rules::acceptRange(range.lower, range.upper, yMax_ + 5000)) {
        plot_->yAxis->setRange(lastYLower_, lastYUpper_);
        return;
    }
    lastYLower_ = range.lower;
    lastYUpper_ = range.upper;
}

// Reads the state instead of flipping one, as QAction emits changed for other properties as well.
void VZHistogramDialog::onSetOverlay() {
    positionLabel_->setVisible(overlayAction_->isChecked());
}

// The plot has set its mouse position to -1 by now, so the next curve does not fill the label
// again.
void VZHistogramDialog::onLeavePlot() {
    positionLabel_->clear();
}
