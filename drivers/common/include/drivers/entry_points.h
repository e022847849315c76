#pragma once
// The entry-point bodies that the grabber drivers share, each inside the export frame. A driver's
// own file lists its eight entry points, forwarding to these where its behaviour is the common
// one and writing out the others (time-out mapping, lost-frame counting, release).
#include <cstdint>

#include "acquire/error.h"
#include "acquire/frame.h"
#include "drivers/driver_export.h"

namespace orv3d::driver::entry {

template <class Grabber>
Grabber* Handle(void* handle) {
    return static_cast<Grabber*>(handle);
}

inline const char* Text(const char* config) {
    return config != nullptr ? config : "";
}

// Grabber::Open(owner, config) returns the new grabber as a std::unique_ptr.
template <class Grabber>
int32_t Init(orv3d::core::FrameGrabber* owner, const char* config, void** handle,
             orv3d_error* err) {
    return GuardEntryPoint(err, [&] {
        *handle = Grabber::Open(owner, Text(config)).release();
        return orv3d::ClearErrorRecord(err);
    });
}

template <class Grabber>
int32_t Grab(void* handle, orv3d_error* err) {
    return GuardEntryPoint(err, [&] {
        Handle<Grabber>(handle)->grab();
        return orv3d::ClearErrorRecord(err);
    });
}

template <class Grabber>
int32_t Freeze(void* handle, orv3d_error* err) {
    return GuardEntryPoint(err, [&] {
        Handle<Grabber>(handle)->freeze();
        return orv3d::ClearErrorRecord(err);
    });
}

// A wait whose time-out the grabber reports as the exception `TimeOut`: -16 with an empty text.
template <class Grabber, class TimeOut>
int32_t Wait(void* handle, uint32_t timeout_ms, orv3d_error* err) {
    return GuardEntryPoint(err, [&] {
        try {
            Handle<Grabber>(handle)->wait(timeout_ms);
        } catch (const TimeOut&) {
            return orv3d::SetErrorRecord(err, -16, "%s", "");
        }
        return orv3d::ClearErrorRecord(err);
    });
}

template <class Grabber>
orv3d::core::Frame* GetFrame(void* handle, orv3d_error* err) {
    orv3d::ClearErrorRecord(err);
    orv3d::core::Frame* frame = nullptr;
    GuardEntryPoint(err, [&] {
        frame = Handle<Grabber>(handle)->getFrame();
        return orv3d::ClearErrorRecord(err);
    });
    return frame;
}

template <class Grabber>
int32_t Reconfig(void* handle, const char* config, orv3d_error* err) {
    return GuardEntryPoint(err, [&] {
        Handle<Grabber>(handle)->reconfig(Text(config));
        return orv3d::ClearErrorRecord(err);
    });
}

// A release whose failures reach the record.
template <class Grabber>
int32_t Release(void* handle, orv3d_error* err) {
    return GuardEntryPoint(err, [&] {
        delete Handle<Grabber>(handle);
        return orv3d::ClearErrorRecord(err);
    });
}

} // namespace orv3d::driver::entry
