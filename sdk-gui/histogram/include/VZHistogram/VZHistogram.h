// The histogram facade: shows the live intensity histogram of camera images, one image at a
// time, either already converted by the device layer or raw from VZCameraLib.
//
// Threads: SetBuffer is called from one image thread at a time (calls are serialised); the
// events reach the receiver on the window's Qt thread. InitHistogram with standalone set
// returns only when the window has been closed. Ownership: both kinds of buffer are copied, so
// the caller may free its buffer as soon as SetBuffer returns. Copies of a facade share one
// implementation.
#pragma once

#include "VZDeviceManager/ICameraDevice.h"
#include "VZHistogramWidget/IEventHistogram.h"
#include "platform/export.h"

#include <cstdint>
#include <memory>

class VZ_EXPORT VZHistogram {
public:
    // owner: the native handle of the window the histogram window belongs to (0: none); the
    // window then opens over it and takes input while the owner's other dialogs are modal.
    explicit VZHistogram(bool standalone = false, std::uintptr_t owner = 0);
    ~VZHistogram();
    VZHistogram(const VZHistogram&) = default;
    VZHistogram& operator=(const VZHistogram&) = default;

    void InitHistogram(IEventHistogram* receiver);
    // 0 handed over; -1 not initialised.
    int SetBuffer(VZCameraBuffer* buffer);
    // 0 handled (also: format not handled, conversion failed); -1 not initialised or the copy
    // failed; -2 Kroval demodulation failed. Waits up to 5 s for the window's refresh.
    int SetBuffer(VZCameraDLL::VZBuffer* buffer, bool demodulate, std::int64_t width);
    void Show();
    void Hide();
    void CloseHistogram();

    class VZHistogramImpl;

private:
    std::shared_ptr<VZHistogramImpl> impl_;
};
