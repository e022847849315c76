// The histogram window's axis, tick, read-out and screenshot rules as plain functions.
#pragma once

#include <QString>
#include <QVector>

#include <cstdint>
#include <vector>

namespace histogram_rules {

// x tick step by bin count: 10 up to 256 bins, 50 up to 1024, 250 up to 4096, else 500.
double xTickStep(std::uint32_t binCount);

// 100 followed by 500, 1000, .., 499500: 1000 entries.
std::vector<std::uint32_t> yStepTable();

// The first table entry above maxFrequency / 20, else that quotient itself.
double yTickStep(const std::vector<std::uint32_t>& table, double maxFrequency);

// A new range is taken when its span is at least 20 and at most `maxSpan`.
bool acceptRange(double lower, double upper, double maxSpan);

// "Position: (x,value)"; the value is the curve's y at x for 0 < x < its length, else 0; empty
// for a negative coordinate.
QString positionText(int x, int y, const QVector<double>& curveY);

QString statisticsText(std::int32_t minIntensity, std::int32_t minFrequency,
                       std::int32_t maxIntensity, std::int32_t maxFrequency);

// "JPG", "PNG" or "BMP" by the first of ".jpg", ".png", ".bmp" the name contains (exact case);
// empty: nothing to save.
QString screenshotFormat(const QString& fileName);

} // namespace histogram_rules
