#pragma once
// The tokens of the shared handlers (tokens.def).
#define VZ_TOKEN_LIST "models/tokens.def"
#include "models/declare_tokens.h"
