// A driver plug-in for the grabber tests. Its configuration text says how it behaves:
//   observer=<address>  a function void(const char*) in the test program that hears every call
//   refuse=1            init fails with -5 and a text of its own
//   silent=1            init fails without writing the record
//   framefail=1         get_frame fails with -18
// Built three times: complete, without `wait`, and without `grab` and `wait`.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "acquire/error.h"
#include "acquire/frame.h"
#include "acquire/frame_grabber.h"
#include "platform/export.h"

namespace {

using Observer = void (*)(const char*);

struct Driver {
    orv3d::core::FrameGrabber* owner = nullptr;
    Observer observer = nullptr;
    bool frame_fails = false;
};

bool Has(const char* config, const char* token) {
    return config != nullptr && std::strstr(config, token) != nullptr;
}

Observer ObserverOf(const char* config) {
    const char* at = config != nullptr ? std::strstr(config, "observer=") : nullptr;
    if (at == nullptr)
        return nullptr;
    return reinterpret_cast<Observer>(std::strtoull(at + 9, nullptr, 10));
}

void Tell(const Driver* d, const std::string& event) {
    if (d != nullptr && d->observer != nullptr)
        d->observer(event.c_str());
}

struct BufferContext {
    Driver* driver;
    Observer observer;
    orv3d::core::FrameGrabber* owner;
};

// Gives the buffer back and reports how many references the grabber still has at that moment.
void ReturnBuffer(void* data, void* context) {
    auto* c = static_cast<BufferContext*>(context);
    if (c->observer != nullptr)
        c->observer(("buffer returned, grabber references " +
                     std::to_string(orv3d_frame_grabber_refcount(c->owner, nullptr)))
                        .c_str());
    std::free(data);
    delete c;
}

} // namespace

VZ_C_API int32_t init(orv3d::core::FrameGrabber* owner, const char* config, void** handle,
                      orv3d_error* err) {
    if (Has(config, "refuse=1"))
        return orv3d::SetErrorRecord(err, -5, "fixture refused \"%s\"", config);
    if (Has(config, "silent=1"))
        return 3;
    auto* d = new Driver;
    d->owner = owner;
    d->observer = ObserverOf(config);
    d->frame_fails = Has(config, "framefail=1");
    *handle = d;
    Tell(d, "init");
    return orv3d::ClearErrorRecord(err);
}

VZ_C_API int32_t freeze(void* handle, orv3d_error* err) {
    Tell(static_cast<Driver*>(handle), "freeze");
    return orv3d::ClearErrorRecord(err);
}

#ifndef FIXTURE_WITHOUT_GRAB
VZ_C_API int32_t grab(void* handle, orv3d_error* err) {
    Tell(static_cast<Driver*>(handle), "grab");
    return orv3d::ClearErrorRecord(err);
}
#endif

#ifndef FIXTURE_WITHOUT_WAIT
VZ_C_API int32_t wait(void* handle, uint32_t timeout_ms, orv3d_error* err) {
    Tell(static_cast<Driver*>(handle), "wait " + std::to_string(timeout_ms));
    if (timeout_ms == 0)
        return orv3d::SetErrorRecord(err, -16, "%s", "");
    return orv3d::ClearErrorRecord(err);
}
#endif

VZ_C_API orv3d::core::Frame* get_frame(void* handle, orv3d_error* err) {
    auto* d = static_cast<Driver*>(handle);
    orv3d::ClearErrorRecord(err);
    if (d->frame_fails) {
        orv3d::SetErrorRecord(err, -18, "Unknown error in the framer grabber");
        return nullptr;
    }
    void* buffer = std::calloc(8, 1);
    auto* context = new BufferContext{d, d->observer, d->owner};
    orv3d::core::Frame* frame = nullptr;
    if (orv3d_frame_new_from_pointer(buffer, 4, 2, 1, 8, 1, 4, 0, nullptr, ReturnBuffer, context,
                                     &frame, err) != 0)
        return nullptr;
    orv3d_frame_set_fg_reference(frame, d->owner, nullptr);
    return frame;
}

VZ_C_API int32_t get_lost_frames_counter(void*, orv3d_error* err) {
    orv3d::ClearErrorRecord(err);
    return 5;
}

VZ_C_API int32_t reconfig(void* handle, const char* config, orv3d_error* err) {
    Tell(static_cast<Driver*>(handle), std::string("reconfig ") + config);
    return orv3d::ClearErrorRecord(err);
}

VZ_C_API int32_t release(void* handle, orv3d_error*) {
    auto* d = static_cast<Driver*>(handle);
    Tell(d, "release");
    delete d;
    return 0;
}

// An optional entry point, fetched by name.
VZ_C_API int32_t fixture_extra(void*, orv3d_error* err) {
    orv3d::ClearErrorRecord(err);
    return 42;
}
