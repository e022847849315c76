#pragma once
// The master-clock handlers (master_clock.def) beside the E-generation module's, all called by
// their tree names.
#include "egen/handlers.h"

#define VZ_HANDLER_PREFIX egen_mc
#define VZ_HANDLER_LIST "egen/master_clock.def"
#include "models/declare_handlers.h"
