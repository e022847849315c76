#pragma once
// The handlers of the Tesk-P6 module (handlers.def) beside those of the modules it builds on, all
// called by their tree names.
#include "k5/handlers.h"
#include "models/generation.h"

#define VZ_HANDLER_PREFIX p6
#define VZ_HANDLER_LIST "p6/handlers.def"
#include "models/declare_handlers.h"
