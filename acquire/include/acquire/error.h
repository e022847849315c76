#pragma once
// The exception of the 3D libraries and the four record functions that every exported function
// (of acquire, of the drivers and of the peak finder) uses to fill the caller's record.
//
// Threads: the record functions touch only the record they are given; the caller owns it.
#include <exception>

#include "acquire/orv3d_error.h"
#include "platform/export.h"

namespace orv3d {

// Carries one error record. Thrown by value, caught by reference; every export turns it back
// into the caller's record.
class VZ_EXPORT Error : public std::exception {
public:
    // Code -1, empty message.
    Error() noexcept;
    // The message is printed printf-style, cut to 511 characters.
    Error(int code, const char* format, ...) noexcept __attribute__((format(printf, 3, 4)));
    // Rebuilds the exception from a record (the client-side classes and drivers do this).
    explicit Error(const orv3d_error& record) noexcept;
    Error(const Error& other) noexcept;
    Error& operator=(const Error& other) noexcept;
    ~Error() override;

    const char* what() const noexcept override;
    int code() const noexcept { return error.code; }

    orv3d_error error;
};

// Stores code and a printf-built text (at most 511 characters) when err is not null; returns code.
VZ_EXPORT int SetErrorRecord(orv3d_error* err, int code, const char* format, ...)
    __attribute__((format(printf, 3, 4)));
// Code 0 and an empty text; returns 0.
VZ_EXPORT int ClearErrorRecord(orv3d_error* err);
// -1 "Unknown error"; returns -1.
VZ_EXPORT int SetUnknownErrorRecord(orv3d_error* err);
// Copies e's code and text (as characters, never as a format); returns e's code.
VZ_EXPORT int CopyErrorToRecord(const Error& e, orv3d_error* err);

// A record for check-or-throw: starts as code -1 with an empty text, so that an operation that
// fails without writing it still reads as a failure.
struct LocalErrorRecord {
    orv3d_error record{-1, {0}};
    orv3d_error* get() { return &record; }
    // Throws an Error that carries the record when rc is negative; returns rc otherwise.
    int check(int rc) const {
        if (rc < 0)
            throw Error(record);
        return rc;
    }
};

// Handle tests: true only for a non-null object whose run-time class is exactly the named one.
VZ_EXPORT bool IsFrame(const void* handle);
VZ_EXPORT bool IsFrameGrabber(const void* handle);
VZ_EXPORT bool IsProfile(const void* handle);
VZ_EXPORT bool IsRangeMap(const void* handle);
VZ_EXPORT bool IsSpotMap(const void* handle);
// The thread pool has no class test: every non-null pointer passes.
VZ_EXPORT bool IsThreadPool(const void* handle);

} // namespace orv3d
