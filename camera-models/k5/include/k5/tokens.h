#pragma once
// The tokens of the Tesk-K5 handlers (tokens.def) and of the shared handlers they use.
#include "models/tokens.h"

#define VZ_TOKEN_LIST "k5/tokens.def"
#include "models/declare_tokens.h"
