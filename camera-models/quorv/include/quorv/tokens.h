#pragma once
// The tokens of the Quorv handlers (tokens.def).
#include "models/tokens.h"

#define VZ_TOKEN_LIST "quorv/tokens.def"
#include "models/declare_tokens.h"
