// The histogram window library's entry point: the "Image Histogram" window, embedded in a running
// Qt application or stand-alone with an event loop of its own.
//
// Threads: InitHistogram, Show, Hide and CloseHistogram run on the window's thread (the thread
// that called InitHistogram, or any thread while a stand-alone window runs: they are carried
// over); SetData may come from any one image thread at a time. Ownership: SetData copies
// nothing; the pixel data and bin arrays stay the caller's and must stay valid until the
// refreshed event, or, with the owner overload, are kept alive by `owner` until the counting
// run has ended. Copies of a controller share one window.
#pragma once
// Window parameters are window ids (Qt's WId): the window the histogram window belongs to.

#include "VZHistogramWidget/IEventHistogram.h"
#include "platform/export.h"

#include <cstdint>
#include <memory>

class VZ_EXPORT VZHistogramController {
public:
    explicit VZHistogramController(std::uintptr_t parent = 0);
    ~VZHistogramController();
    VZHistogramController(const VZHistogramController&) = default;
    VZHistogramController& operator=(const VZHistogramController&) = default;

    void InitHistogram(bool standalone, int binCount, IEventHistogram* receiver);
    void SetData(std::uint8_t* data, std::uint64_t size, std::uint32_t* greyBins,
                 std::uint32_t* colourBins1, std::uint32_t* colourBins2, std::uint32_t* colourBins3,
                 std::uint32_t binCount, std::uint16_t bytesPerSample, bool colour);
    void SetData(std::uint8_t* data, std::uint64_t size, std::uint32_t* greyBins,
                 std::uint32_t* colourBins1, std::uint32_t* colourBins2, std::uint32_t* colourBins3,
                 std::uint32_t binCount, std::uint16_t bytesPerSample, bool colour,
                 std::shared_ptr<void> owner);
    void Show();
    void Hide();
    void CloseHistogram();

    class HistogramControllerImpl;

private:
    std::shared_ptr<HistogramControllerImpl> impl_;
};
