#pragma once
// The handler sets of the Kestov-N7 models, whose sensor registers lie at 0xC000 + the
// representative's address (the register cache keeps 0xC001-0xC7FF in its low entries): the
// high-window set (Kestov-N7-g8, -g5) without frame time, Curvix, skim or regions, and the mixed
// set (Kestov-N7-g3) on the master clock. Up to the microcontroller's second generation
// (`uCRevision.Major` 2 or less) the camera has four fixed window modes and no trigger inversion
// or strobe pulse (-1000); above it a free window and no window modes. Their registers and
// never-cached lists are egen::ModelConstants' and the trees'; they have no constants of their
// own.
#include "camera/status_codes.h"
#include "egen/egen.h"
#include "models/access.h"

#include <type_traits>

namespace egen_kv {

struct ModelConstants {};

// Defined by each plug-in's generated binding.
extern const ModelConstants model;

// Whether the camera's firmware has the free window (a read failure is returned).
StatusCode has_free_window(int port, bool* free);

// A handler that only the free-window firmware offers: -1000 (a getter gives 0) on the other.
template <class Handler, class Value>
StatusCode with_free_window(int port, Handler handler, Value* value) {
    bool free = false;
    VZ_TRY(has_free_window(port, &free));
    if (!free) {
        if constexpr (!std::is_const_v<Value>)
            value->value.i = 0;
        return camera::status::kUnknownProperty;
    }
    return handler(port, value);
}

} // namespace egen_kv

namespace egen_kv3 {

struct ModelConstants {};

extern const ModelConstants model;

} // namespace egen_kv3
