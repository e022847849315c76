#pragma once
// What the files of the Zarn-K5 module share: the Tesk-K5 module's shared helpers (its geometry of
// the read-out, the re-applied exposure and the window helpers), and the one figure of the read-out
// formulas only this model uses.
#include "k5/shared.h"

namespace zarn {

// The columns of one line as the read-out counts them: the width and its remainder beyond whole
// 64-column blocks, per sensor tap.
inline int32_t column_words(const k5::Geometry& geo) {
    return (geo.w % 64 + geo.w) / geo.t;
}

} // namespace zarn

using zarn::column_words;
