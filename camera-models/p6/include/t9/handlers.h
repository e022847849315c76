#pragma once
// The handlers of the Tesk-T9 series (handlers.def) beside those of the Tesk-P6 module and what
// it builds on, all called by their tree names.
#include "p6/handlers.h"

#define VZ_HANDLER_PREFIX t9
#define VZ_HANDLER_LIST "t9/handlers.def"
#include "models/declare_handlers.h"
