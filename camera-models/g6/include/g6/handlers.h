#pragma once
// The handlers of the Tesk-G6 module (handlers.def) beside those of the modules it builds on, all
// called by their tree names.
#include "k5/handlers.h"
#include "models/generation.h"
#include "models/handlers.h"

#define VZ_HANDLER_PREFIX g6
#define VZ_HANDLER_LIST "g6/handlers.def"
#include "models/declare_handlers.h"

// Taken from other modules (g6h3_min_exposure.def, p6_taken.def).
StatusCode get_minExpTime(int port, VZValue* value);
StatusCode get_sensorclock(int port, VZValue* value);
