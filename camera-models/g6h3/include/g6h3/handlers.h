#pragma once
// The handlers of the Tesk-G6-H3 module (handlers.def) beside those of the modules it builds on,
// all called by their tree names.
#include "p6/handlers.h"
#include "t9/handlers.h"
#include "y5/handlers.h"

#define VZ_HANDLER_PREFIX g6h3
#define VZ_HANDLER_LIST "g6h3/handlers.def"
#include "models/declare_handlers.h"
