#pragma once
// The object behind a peak-finder handle: a reference count and one configuration by value.
#include "acquire/refcount.h"
#include "vzxpeakfinder/vzxpeakfinder.h"

namespace orv3d::vzxpeakfinder {

class VzxPeakFinder final : public RefCount {
public:
    explicit VzxPeakFinder(const VzxPeakFinderConfig& c) : config(c) {}

    VzxPeakFinderConfig config;
};

// True only for a non-null object whose run-time class is exactly VzxPeakFinder.
bool IsPeakFinder(const void* handle) noexcept;

} // namespace orv3d::vzxpeakfinder
