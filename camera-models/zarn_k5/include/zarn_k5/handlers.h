#pragma once
// The handlers of the Zarn-K5 module (handlers.def) and of the Tesk-K5 module it builds on, all
// called by their tree names.
#include "k5/handlers.h"

#define VZ_HANDLER_PREFIX zarn
#define VZ_HANDLER_LIST "zarn_k5/handlers.def"
#include "models/declare_handlers.h"
