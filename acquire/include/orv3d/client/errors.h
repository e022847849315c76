#pragma once
// The exceptions of the client-side classes over the 3D surface library: orv3d::Error (the
// library's own, one orv3d_error record), orv3d::TransientError (a transient acquisition loss,
// code -51) and orv3d::Timeout (a wait that ran out), with the check that turns a flat call's
// record into one of them.
#include <stdexcept>

#include "acquire/error.h"

namespace orv3d {

// A transient failure of the acquisition (a lost frame the driver recovers from).
class TransientError : public Error {
public:
    explicit TransientError(const orv3d_error& record) noexcept : Error(record) {}
    TransientError(const TransientError& other) noexcept = default;
};

// A wait for a frame ran out; what() gives "timeout".
class Timeout : public std::runtime_error {
public:
    Timeout() : std::runtime_error("timeout") {}
    Timeout(const Timeout& other) noexcept = default;
};

namespace client {

// The record every orv3d_* call of the classes passes last: code -1 and an empty text before the
// call, so that a call that fails without writing it still counts as failed.
struct Record {
    orv3d_error record{-1, {0}};
    orv3d_error* get() { return &record; }
    // Throws an orv3d::Error with the record's code and text when that code is negative.
    void check() const {
        if (record.code < 0)
            throw Error(record);
    }
};

} // namespace client
} // namespace orv3d
