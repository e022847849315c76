#pragma once
// The handlers of the classic module (handlers.def) and the Tesk-K5 module's that it calls, all
// by their tree names.
#include "k5/handlers.h"

#define VZ_HANDLER_PREFIX classic
#define VZ_HANDLER_LIST "classic/handlers.def"
#include "models/declare_handlers.h"
