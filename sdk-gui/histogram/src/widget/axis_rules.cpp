// Tick steps, accepted axis ranges, the position read-out text and the screenshot format.
#include "axis_rules.h"

namespace histogram_rules {

// Turns bin counts, frequencies, ranges and file names into what the window shows or accepts. The
// functions keep no state between calls. Only the y step takes two of them: yTickStep searches, in
// ascending order, a table such as yStepTable builds.
double xTickStep(std::uint32_t binCount) {
    if (binCount <= 256)
        return 10;
    if (binCount <= 1024)
        return 50;
    if (binCount <= 4096)
        return 250;
    return 500;
}

std::vector<std::uint32_t> yStepTable() {
    std::vector<std::uint32_t> table;
    table.reserve(1000);
    table.push_back(100);
    for (std::uint32_t k = 1; k <= 999; ++k)
        table.push_back(500 * k);
    return table;
}

double yTickStep(const std::vector<std::uint32_t>& table, double maxFrequency) {
    // Both the cast and the division round down: 20000 gives 1000, and the first entry above that
    // is 1500.
    const std::uint32_t quotient = static_cast<std::uint32_t>(maxFrequency) / 20;
    for (std::uint32_t step : table)
        if (step > quotient)
            return step;
    // Reached once the quotient is 499500 or more, the table's last entry.
    return quotient;
}

bool acceptRange(double lower, double upper, double maxSpan) {
    const double span = upper - lower;
    // Both limits are included; a reversed range has a negative span and is refused.
    return span >= 20 && span <= maxSpan;
}

QString positionText(int x, int y, const QVector<double>& curveY) {
    if (x < 0 || y < 0)
        return QString();
    // y is checked only for its sign above; the value shown comes from the curve, so 1234567 reads
    // 1.23457e+06.
    const double value = (x > 0 && x < curveY.size()) ? curveY[x] : 0.0;
    return QStringLiteral("Position: (%1,%2)").arg(x).arg(value, 0, 'g', 6);
}

QString statisticsText(std::int32_t minIntensity, std::int32_t minFrequency,
                       std::int32_t maxIntensity, std::int32_t maxFrequency) {
    return QStringLiteral("Minimum Intensity: %1 Frequency: %2\n")
               .arg(minIntensity)
               .arg(minFrequency) +
           QStringLiteral("Maximum Intensity: %1 Frequency: %2\n")
               .arg(maxIntensity)
               .arg(maxFrequency);
}

QString screenshotFormat(const QString& fileName) {
    if (fileName.contains(QLatin1String(".jpg")))
        return QStringLiteral("JPG");
    if (fileName.contains(QLatin1String(".png")))
        return QStringLiteral("PNG");
    if (fileName.contains(QLatin1String(".bmp")))
        return QStringLiteral("BMP");
    return QString();
}

} // namespace histogram_rules
