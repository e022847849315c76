/*
 * Adapts a back-end class to the C interface: each template casts the opaque handle back to the
 * back end, calls one member and turns what it throws into a result. The handle is the raw pointer
 * given up by the unique_ptr from Create, so it lives until ReleaseFG deletes it. SetSize,
 * StartGrab and StopGrab share Guard, while Wait and GetImage need answers of their own. A void
 * pointer carries no type, so all seven functions of a library must be built over the same class,
 * which VZFG_EXPORTS ensures by naming it once.
 */
#pragma once
// The seven exports of a frame-grabber layer library over one back end (see backend.h). Nothing
// escapes an export: a failed creation gives null, a wait's time-out -16, every other failure
// -18, and a null handle -18 (vzFg_GetImage: null). A library's exports.cpp names its back end
// with VZFG_EXPORTS.
#include <cstdint>
#include <cstring>
#include <memory>
#include <string_view>

#include "backend.h"
#include "vzfg/vzFg.h"

namespace vzfg::exports {

template <class Backend>
vzFgHandle InitFG(const char* configuration) noexcept {
    try {
        // A null text becomes an empty one, since a string_view must not be built from a null
        // pointer. Ownership passes to the caller only once Create has returned.
        return Backend::Create(configuration != nullptr ? configuration : "").release();
    } catch (...) {
        return nullptr;
    }
}

template <class Backend>
void ReleaseFG(vzFgHandle handle) noexcept {
    // Deleting null does nothing, so no check is needed. The function is noexcept: a destructor
    // that threw would end the process, hence the rule that back ends release without throwing.
    delete static_cast<Backend*>(handle);
}

// Runs `call` on the back end; 0, or -18 for a null handle and any failure.
template <class Backend, class Call>
int32_t Guard(vzFgHandle handle, Call&& call) noexcept {
    if (handle == nullptr)
        return VZFG_FAILURE;
    // A TimeOut would end as -18 here like any other exception, which is why Wait does not go
    // through Guard.
    try {
        call(*static_cast<Backend*>(handle));
        return VZFG_OK;
    } catch (...) {
        return VZFG_FAILURE;
    }
}

template <class Backend>
int32_t SetSize(vzFgHandle handle, int32_t* width, int32_t* height) noexcept {
    // Checked before Guard because the lambda reads through both pointers.
    if (width == nullptr || height == nullptr)
        return VZFG_FAILURE;
    return Guard<Backend>(handle, [&](Backend& g) {
        // The back end works on copies, so a throw from setSize, even after it changed one of
        // them, leaves the caller's values alone.
        int32_t w = *width, h = *height;
        g.setSize(w, h);
        *width = w;
        *height = h;
    });
}

template <class Backend>
int32_t StartGrab(vzFgHandle handle) noexcept {
    return Guard<Backend>(handle, [](Backend& g) { g.startGrab(); });
}

template <class Backend>
int32_t StopGrab(vzFgHandle handle) noexcept {
    return Guard<Backend>(handle, [](Backend& g) { g.stopGrab(); });
}

template <class Backend>
int32_t Wait(vzFgHandle handle, int32_t timeout_ms) noexcept {
    if (handle == nullptr)
        return VZFG_FAILURE;
    try {
        static_cast<Backend*>(handle)->wait(timeout_ms);
        return VZFG_OK;
    } catch (const TimeOut&) {
        // TimeOut derives from Failure, so it needs this handler of its own to be told apart from
        // the other failures.
        return VZFG_TIMEOUT;
    } catch (...) {
        return VZFG_FAILURE;
    }
}

template <class Backend>
void* GetImage(vzFgHandle handle, void* destination, int32_t* size) noexcept {
    // Returns before takeImage, so a call without a size does not use up a ready image.
    if (size == nullptr)
        return nullptr;
    // Starts as null and 0, so a null handle, a failure and an empty ready list all end in the
    // same answer below.
    Image image;
    if (handle != nullptr) {
        try {
            image = static_cast<Backend*>(handle)->takeImage();
        } catch (...) {
            image = Image{};
        }
    }
    if (image.data == nullptr) {
        *size = 0;
        return nullptr;
    }
    // On entry *size is the destination's size, and only an exact match copies. With 1200000 given
    // for an image of 1000000 bytes, nothing is copied, *size becomes 1000000 and the grabber's
    // pointer is returned. The image counts as taken either way, so the caller must compare the
    // result with its destination.
    if (destination != nullptr && *size == image.size) {
        std::memcpy(destination, image.data, static_cast<size_t>(image.size));
        return destination;
    }
    *size = image.size;
    // This memory stays the grabber's. The BitFlow back end, for one, hands the buffer back to the
    // ring when the next image is taken.
    return image.data;
}

} // namespace vzfg::exports

// Defines the seven exports of a library over `Backend`.
#define VZFG_EXPORTS(Backend)                                                                      \
    vzFgHandle vzFg_InitFG(const char* configuration) {                                            \
        return vzfg::exports::InitFG<Backend>(configuration);                                      \
    }                                                                                              \
    void vzFg_ReleaseFG(vzFgHandle handle) {                                                       \
        vzfg::exports::ReleaseFG<Backend>(handle);                                                 \
    }                                                                                              \
    int32_t vzFg_SetSize(vzFgHandle handle, int32_t* width, int32_t* height) {                     \
        return vzfg::exports::SetSize<Backend>(handle, width, height);                             \
    }                                                                                              \
    int32_t vzFg_StartGrab(vzFgHandle handle) {                                                    \
        return vzfg::exports::StartGrab<Backend>(handle);                                          \
    }                                                                                              \
    int32_t vzFg_StopGrab(vzFgHandle handle) {                                                     \
        return vzfg::exports::StopGrab<Backend>(handle);                                           \
    }                                                                                              \
    int32_t vzFg_Wait(vzFgHandle handle, int32_t timeout_ms) {                                     \
        return vzfg::exports::Wait<Backend>(handle, timeout_ms);                                   \
    }                                                                                              \
    void* vzFg_GetImage(vzFgHandle handle, void* destination, int32_t* size) {                     \
        return vzfg::exports::GetImage<Backend>(handle, destination, size);                        \
    }
