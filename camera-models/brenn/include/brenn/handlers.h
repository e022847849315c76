#pragma once
// The handlers of the Brenn-G6 module beside those of the E-generation modules it links, all
// called by their tree names; and its tokens.
#include "egen/handlers.h"
#include "egen/tokens.h"

#define VZ_HANDLER_PREFIX brenn
#define VZ_HANDLER_LIST "brenn/handlers.def"
#include "models/declare_handlers.h"
#define VZ_TOKEN_LIST "brenn/tokens.def"
#include "models/declare_tokens.h"
