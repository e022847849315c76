#pragma once
// The handlers of the Tesk-N7X module (handlers.def) beside those of the modules it builds on,
// all called by their tree names.
#include "w5/handlers.h"

#define VZ_HANDLER_PREFIX n7x
#define VZ_HANDLER_LIST "n7x/handlers.def"
#include "models/declare_handlers.h"
