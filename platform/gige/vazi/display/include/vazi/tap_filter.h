// Reconstruction of images from multi-tap sensors: the lines as the taps sent them back into
// image order, for the tap geometries below (their GenICam names). 1X_1Y and 1X2_1Y arrive in
// order; 2X_1Y interleaves two halves read left to right, 2XE_1Y the second half read from the
// right end; 1X_2YE interleaves lines from the top and, upwards, from the bottom.
//
// Works on images of whole-byte pixels (packed formats are refused). A filter belongs to one
// thread at a time.
#pragma once

#include "vazi/stream.h"

#include <cstdint>

enum PvTapGeometry {
    PvTapGeometry1X_1Y = 0,
    PvTapGeometry1X2_1Y = 1,
    PvTapGeometry2X_1Y = 2,
    PvTapGeometry2XE_1Y = 3,
    PvTapGeometry1X_2YE = 4,
};

class VZ_EXPORT PvTapFilter {
public:
    static std::uint32_t GetSupportedGeometryCount();
    // Value and name ("Geometry_2X_1Y") of geometry `index`; -1 and "" past the end.
    static std::int32_t GetSupportedGeometryValue(std::uint32_t index);
    static PvString GetSupportedGeometryName(std::uint32_t index);

    PvResult SetGeometry(std::int32_t geometry);
    std::int32_t GetGeometry() const { return geometry_; }

    // `output` as `input` in image order (allocated to its size).
    PvResult Execute(const PvBuffer* input, PvBuffer* output) const;

private:
    std::int32_t geometry_ = PvTapGeometry1X_1Y;
};
