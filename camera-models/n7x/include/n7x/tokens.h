#pragma once
// The tokens of the Tesk-N7X handlers (tokens.def) and of the modules they build on.
#include "w5/tokens.h"

#define VZ_TOKEN_LIST "n7x/tokens.def"
#include "models/declare_tokens.h"
