#pragma once
// The tokens of the Tesk-Y5 handlers (tokens.def) and of the Tesk-P6 module's.
#include "p6/tokens.h"

#define VZ_TOKEN_LIST "y5/tokens.def"
#include "models/declare_tokens.h"
