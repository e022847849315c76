#pragma once
// The Kestov-N7 handlers (kestov.def, kestov_g3.def) beside the master-clock and E-generation
// handlers, all called by their tree names.
#include "egen/master_clock_handlers.h"

#define VZ_HANDLER_PREFIX egen_kv
#define VZ_HANDLER_LIST "egen/kestov.def"
#include "models/declare_handlers.h"

#define VZ_HANDLER_PREFIX egen_kv3
#define VZ_HANDLER_LIST "egen/kestov_g3.def"
#include "models/declare_handlers.h"
