#pragma once
// The handlers of the E-generation module (handlers.def) beside those of the modules it links,
// all called by their tree names.
#include "k5/handlers.h"
#include "models/interleave_timing.h"
#include "n7x/handlers.h"

#define VZ_HANDLER_PREFIX egen
#define VZ_HANDLER_LIST "egen/handlers.def"
#include "models/declare_handlers.h"
