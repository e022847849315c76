#pragma once
// The handlers of the Tesk-K5 module (handlers.def) and of the shared sets. Module code calls
// every handler by its tree name, which the plug-in's binding forwards to the variant its family
// chose; the k5_<name> implementations are called only from there.
#include "models/handlers.h"

#define VZ_HANDLER_PREFIX k5
#define VZ_HANDLER_LIST "k5/handlers.def"
#include "models/declare_handlers.h"
