#pragma once
// The tokens of the E-generation handlers (tokens.def) and of the modules they link.
#include "n7x/tokens.h"

#define VZ_TOKEN_LIST "egen/tokens.def"
#include "models/declare_tokens.h"
