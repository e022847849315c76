#pragma once
// The tokens of the Zarn-K5 handlers (tokens.def) and of the Tesk-K5 module.
#include "k5/tokens.h"

#define VZ_TOKEN_LIST "zarn_k5/tokens.def"
#include "models/declare_tokens.h"
