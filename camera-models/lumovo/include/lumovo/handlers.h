#pragma once
// The handlers of the Lumovo module beside those of the E-generation modules it links, all called
// by their tree names; and its tokens.
#include "egen/master_clock_handlers.h"
#include "egen/tokens.h"

#define VZ_HANDLER_PREFIX lumovo
#define VZ_HANDLER_LIST "lumovo/handlers.def"
#include "models/declare_handlers.h"
#define VZ_TOKEN_LIST "lumovo/tokens.def"
#include "models/declare_tokens.h"
