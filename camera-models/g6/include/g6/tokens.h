#pragma once
// The tokens of the Tesk-G6 handlers (tokens.def) and of the modules they build on.
#include "k5/tokens.h"
#include "models/tokens.h"

#define VZ_TOKEN_LIST "g6/tokens.def"
#include "models/declare_tokens.h"
