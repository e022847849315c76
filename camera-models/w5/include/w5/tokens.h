#pragma once
// The tokens of the Tesk-W5 handlers (tokens.def) and of the modules they build on.
#include "k5/tokens.h"

#define VZ_TOKEN_LIST "w5/tokens.def"
#include "models/declare_tokens.h"
