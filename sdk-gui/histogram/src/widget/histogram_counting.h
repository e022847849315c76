// Counting samples into bins and turning bins into one plot curve; no Qt threads involved.
#pragma once

#include <QVector>

#include <cstdint>

struct HistogramStatistics {
    std::int32_t minFrequency = 99999;
    std::int32_t maxFrequency = 0;
    std::int32_t minIntensity = 0;
    std::int32_t maxIntensity = 0;
};

struct HistogramInput {
    const std::uint8_t* data = nullptr;
    std::uint64_t size = 0; // bytes
    std::uint32_t* greyBins = nullptr;
    std::uint32_t* colourBins[3] = {nullptr, nullptr, nullptr};
    std::uint32_t binCount = 0;
    std::uint16_t bytesPerSample = 1; // 1: 8-bit samples, else 16-bit little-endian
    bool colour = false;
};

// Clears the bins of the input's kind and counts every sample; a sample at or above the bin
// count (deeper data than the bins were made for) is not counted.
void countSamples(const HistogramInput& in);

// Fills x with 0..n-1 and y with the counts, keeping both vectors' storage.
HistogramStatistics makeCurve(const std::uint32_t* bins, std::uint32_t n, QVector<double>& x,
                              QVector<double>& y);
