#pragma once
// The tokens of the Wixa-K5 handlers (tokens.def) and of the Tesk-K5 module.
#include "k5/tokens.h"

#define VZ_TOKEN_LIST "wixa_k5/tokens.def"
#include "models/declare_tokens.h"
