#pragma once
// Copying what one plane shows into a compact block (column step = sample bytes).
#include <cstdint>

#include "frame_impl.h"

namespace orv3d::core {

// Copies the width x height samples of `from` (each `bytes` long) to `to`, row y at
// to + y * pitch. Rows of back-to-back samples go by memcpy; a regular plane whose rows are
// back to back in memory (a transposed frame) goes by vector block transposition; any other
// layout sample by sample through the tables, in cache-sized tiles.
void CopyPlaneCompact(const FramePlane& from, int width, int height, int64_t bytes, char* to,
                      int64_t pitch);

// The same copy, one sample at a time through the tables and row by row: the plain form the
// paths above must match.
void CopyPlaneCompactReference(const FramePlane& from, int width, int height, int64_t bytes,
                               char* to, int64_t pitch);

} // namespace orv3d::core
