#pragma once
// The Norrel-C8X handlers (c8x.def) beside the E-generation module's, all called by their tree
// names.
#include "egen/handlers.h"

#define VZ_HANDLER_PREFIX egen_c8x
#define VZ_HANDLER_LIST "egen/c8x.def"
#include "models/declare_handlers.h"
