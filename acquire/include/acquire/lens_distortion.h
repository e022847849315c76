#pragma once
// Lens-distortion models: a plain record passed by pointer, mapping an image point to its
// undistorted position, and rewritten for points relative to a region of interest.
//
// Threads: the calls work only on the records they are given and run on several threads at
// once, except that a call must not overlap another on the same record; "lut.txt" is read once
// per process, whichever thread asks first. The caller owns the records.
#include <cstdint>

#include "acquire/orv3d_error.h"
#include "platform/export.h"

extern "C" {

// model: 0 none, 1 radial about a centre, 2 cubic polynomials (single precision), 3 radial in
// scaled coordinates, 4 cubic polynomials (double precision, other term order), 5 lookup table
// from the file "lut.txt".
typedef struct LensRecord {
    int32_t model;
    float params[20];
    float extra[3];
} LensRecord;

// out may be the same array as in.
VZ_EXPORT int orv3d_lens_distortion_undistort(const LensRecord* model, const float in[2],
                                              float out[2], orv3d_error* err);
VZ_EXPORT int orv3d_lens_distortion_add_roi_offset(LensRecord* model, int32_t x_offset,
                                                   int32_t y_offset, orv3d_error* err);

} // extern "C"

static_assert(sizeof(LensRecord) == 96, "LensRecord is exchanged with a fixed layout");
