#pragma once
// The handlers of the Tesk-Z4 module (handlers.def) beside those of the modules it builds on, all
// called by their tree names.
#include "p6/handlers.h"

#define VZ_HANDLER_PREFIX z4
#define VZ_HANDLER_LIST "z4/handlers.def"
#include "models/declare_handlers.h"
