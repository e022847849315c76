// Helpers shared by the Aravis-backed parts of the core.
#pragma once

#include "platform/gige.h"

#include <arv.h>

namespace platform::gige {

struct Features::Impl {
    ArvGc* gc = nullptr;
    GObject* owner = nullptr; // device or memory device that keeps gc alive
    ~Impl();
};

namespace detail {

// Turns an Aravis error into a transport status and frees it.
Status take_error(GError*& error, Status fallback);

std::unique_ptr<Features> wrap_features(ArvGc* gc, GObject* owner);

// A device whose register accesses go to caller-supplied functions; used to run a GenICam
// description that is not served by an Aravis device.
ArvDevice* memory_device_new(MemoryReader read, MemoryWriter write);

} // namespace detail
} // namespace platform::gige
