#pragma once
// The handlers of the Wixa-K5 module (handlers.def) and of the Tesk-K5 module it builds on, all
// called by their tree names.
#include "k5/handlers.h"

#define VZ_HANDLER_PREFIX wixa
#define VZ_HANDLER_LIST "wixa_k5/handlers.def"
#include "models/declare_handlers.h"
