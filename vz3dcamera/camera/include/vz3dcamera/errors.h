#pragma once
// The exceptions of the 3D camera interface: vz3dcam::Error, the holder of one vz3dcam_error in
// which a failure crosses to the caller, and vz3dcam::VZLibError, a failed camera-access call.
//
// Threads: an exception object belongs to the thread that caught it.
#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <exception>
#include <string>

#include "camera/device_access.h"
#include "orv3d/client/errors.h"
#include "vz3dcamera/vz3dcamera.h"

namespace vz3dcam {

// A wait for a frame ran out ("timeout").
using Timeout = orv3d::Timeout;

class VZLibError;

// One vz3dcam_error record; every field zero at construction.
struct Error {
    Error() noexcept { std::memset(&error, 0, sizeof error); }
    virtual ~Error() = default;

    vz3dcam_error* get() noexcept { return &error; }
    // Turns a filled record into its exception: a camera-access failure first, then a time-out
    // (-16), a transient loss (-51), and any other non-zero code as orv3d::Error. A record
    // marked failed with both codes 0 raises nothing.
    inline void throw_if_failed() const;

    vz3dcam_error error;
};

// A failed call into the camera-access library: its status code and the text "<what>: <status
// text>", at most 99 characters.
class VZLibError : public std::exception {
public:
    // `format` and its arguments say what failed (cut to 99 characters); the camera-access text
    // of `code` follows.
    VZLibError(int code, const char* format, ...) noexcept __attribute__((format(printf, 3, 4)))
    : code_(code) {
        char what[100];
        va_list args;
        va_start(args, format);
        std::vsnprintf(what, sizeof what, format, args);
        va_end(args);
        // "<what>: <status text>", cut to the field.
        std::string text = what;
        text += ": ";
        text += vzGetErrorString(code);
        const std::size_t n = std::min(text.size(), sizeof message_ - 1);
        std::memcpy(message_, text.data(), n);
        message_[n] = '\0';
    }
    // A failure whose text is already formed (the caller-side check builds it from a record).
    struct FromText {};
    VZLibError(FromText, int code, const char* text) noexcept : code_(code) {
        std::size_t n = 0;
        while (n < sizeof message_ - 1 && text[n] != '\0')
            ++n;
        std::memcpy(message_, text, n);
        message_[n] = '\0';
    }
    VZLibError(const VZLibError& other) noexcept = default;

    const char* what() const noexcept override { return message_; }
    int code() const noexcept { return code_; }

private:
    int32_t code_;
    char message_[100] = {0};
};

inline void Error::throw_if_failed() const {
    if (error.failed == 0)
        return;
    if (error.vzlib_code != 0)
        throw VZLibError(VZLibError::FromText{}, error.vzlib_code, error.error.message);
    switch (error.error.code) {
    case VZ3DCAM_E_TIMEOUT:
        throw Timeout();
    case VZ3DCAM_E_TRANSIENT:
        throw orv3d::TransientError(error.error);
    case 0:
        return;
    default:
        throw orv3d::Error(error.error);
    }
}

} // namespace vz3dcam
