#pragma once
// The catch clauses that the exported functions share (each function lists which it uses).
#include <new>

#include "acquire/error.h"

namespace orv3d {

inline int ReportBadAlloc(orv3d_error* err, const std::bad_alloc& e) {
    return SetErrorRecord(err, -2, "Cannot allocate enough memory: %s", e.what());
}

} // namespace orv3d
