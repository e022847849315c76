// The exception and the record functions: texts formatted or copied into the caller's 512-byte
// record, cut at 511 characters and never read as a format when copied.
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "acquire/error.h"

namespace orv3d {

namespace {

// Carries a code and a text from the point of failure to the caller's record. Library code throws
// an Error, which holds its own copy of the record, and the functions at the end write a record
// and return its code, so a handler can return their result directly. They accept a null record
// and still return the code.
void FormatInto(char (&message)[512], const char* format, va_list args) {
    // vsnprintf cuts to 511 characters and always terminates.
    if (std::vsnprintf(message, sizeof message, format, args) < 0)
        message[0] = 0;
}

void CopyText(char (&message)[512], const char* text) {
    size_t n = 0;
    // Stopping at 511 leaves room for the terminator, and bounds the read when the source has
    // none.
    if (text != nullptr)
        while (n < sizeof message - 1 && text[n] != 0) {
            message[n] = text[n];
            ++n;
        }
    message[n] = 0;
}

} // namespace

Error::Error() noexcept : error{-1, {0}} {}

Error::Error(int code, const char* format, ...) noexcept : error{code, {0}} {
    va_list args;
    va_start(args, format);
    FormatInto(error.message, format, args);
    va_end(args);
}

Error::Error(const orv3d_error& record) noexcept : error{record.code, {0}} {
    CopyText(error.message, record.message);
}

Error::Error(const Error& other) noexcept : std::exception(other), error(other.error) {}

Error& Error::operator=(const Error& other) noexcept {
    std::exception::operator=(other);
    error = other.error;
    return *this;
}

Error::~Error() = default;

const char* Error::what() const noexcept {
    // Points into this object, so the text lives only as long as the exception does.
    return error.message;
}

int SetErrorRecord(orv3d_error* err, int code, const char* format, ...) {
    if (err != nullptr) {
        err->code = code;
        va_list args;
        va_start(args, format);
        FormatInto(err->message, format, args);
        va_end(args);
    }
    return code;
}

int ClearErrorRecord(orv3d_error* err) {
    if (err != nullptr) {
        err->code = 0;
        err->message[0] = 0;
    }
    return 0;
}

int SetUnknownErrorRecord(orv3d_error* err) {
    return SetErrorRecord(err, -1, "Unknown error");
}

int CopyErrorToRecord(const Error& e, orv3d_error* err) {
    if (err != nullptr) {
        // Copies the finished text instead of formatting it, so a percent sign in it stays as it
        // is.
        err->code = e.error.code;
        CopyText(err->message, e.error.message);
    }
    return e.error.code;
}

} // namespace orv3d
