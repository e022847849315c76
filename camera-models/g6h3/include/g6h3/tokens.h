#pragma once
// The tokens of the Tesk-G6-H3 handlers (tokens.def) and of the modules they build on.
#include "p6/tokens.h"
#include "t9/tokens.h"
#include "y5/tokens.h"

#define VZ_TOKEN_LIST "g6h3/tokens.def"
#include "models/declare_tokens.h"
