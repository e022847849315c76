#pragma once
// The tokens of the Tesk-Z4 handlers (tokens.def) and of the modules they build on.
#include "p6/tokens.h"

#define VZ_TOKEN_LIST "z4/tokens.def"
#include "models/declare_tokens.h"
