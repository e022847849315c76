#pragma once
// The seven functions of a frame-grabber layer library loaded at run time, for programs that
// load several of the libraries into one process (they export the same names).
#include "platform/dynload.h"
#include "vzfg/vzFg.h"

namespace vzfg {

struct Functions {
    explicit Functions(const platform::dynload::Library& lib)
        : init(lib.function<decltype(&vzFg_InitFG)>("vzFg_InitFG")),
          release(lib.function<decltype(&vzFg_ReleaseFG)>("vzFg_ReleaseFG")),
          set_size(lib.function<decltype(&vzFg_SetSize)>("vzFg_SetSize")),
          start(lib.function<decltype(&vzFg_StartGrab)>("vzFg_StartGrab")),
          stop(lib.function<decltype(&vzFg_StopGrab)>("vzFg_StopGrab")),
          wait(lib.function<decltype(&vzFg_Wait)>("vzFg_Wait")),
          get(lib.function<decltype(&vzFg_GetImage)>("vzFg_GetImage")) {}
    bool complete() const { return init && release && set_size && start && stop && wait && get; }

    decltype(&vzFg_InitFG) init;
    decltype(&vzFg_ReleaseFG) release;
    decltype(&vzFg_SetSize) set_size;
    decltype(&vzFg_StartGrab) start;
    decltype(&vzFg_StopGrab) stop;
    decltype(&vzFg_Wait) wait;
    decltype(&vzFg_GetImage) get;
};

} // namespace vzfg
