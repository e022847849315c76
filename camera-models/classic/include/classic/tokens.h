#pragma once
// The tokens of the classic handlers (tokens.def) and of the Tesk-K5 module they link.
#include "k5/tokens.h"

#define VZ_TOKEN_LIST "classic/tokens.def"
#include "models/declare_tokens.h"
