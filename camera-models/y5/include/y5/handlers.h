#pragma once
// The handlers of the Tesk-Y5 module (handlers.def) beside those of the Tesk-P6 module and what
// it builds on, all called by their tree names.
#include "p6/handlers.h"

#define VZ_HANDLER_PREFIX y5
#define VZ_HANDLER_LIST "y5/handlers.def"
#include "models/declare_handlers.h"
