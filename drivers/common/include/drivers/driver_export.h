#pragma once
// The export frame of a driver entry point: the body runs in one try block and no exception
// leaves the entry point.
#include <new>
#include <utility>

#include "acquire/error.h"

namespace orv3d::driver {

// What an exception of no listed kind becomes.
enum class OtherExceptions {
    GrabberFailure, // -18 "Unknown error in the framer grabber"
    Unknown,        // -1 "Unknown error"
};

// Runs `body` (returning the entry point's int result); an orv3d::Error gives its record, a
// std::bad_alloc -2, anything else the chosen fallback. A successful body is expected to clear
// the record itself.
template <class Body>
int GuardEntryPoint(orv3d_error* err, Body&& body,
                    OtherExceptions others = OtherExceptions::GrabberFailure) noexcept {
    try {
        return std::forward<Body>(body)();
    } catch (const Error& e) {
        return CopyErrorToRecord(e, err);
    } catch (const std::bad_alloc& e) {
        return SetErrorRecord(err, -2, "Cannot allocate enough memory: %s", e.what());
    } catch (...) {
        if (others == OtherExceptions::Unknown)
            return SetUnknownErrorRecord(err);
        return SetErrorRecord(err, -18, "Unknown error in the framer grabber");
    }
}

} // namespace orv3d::driver
