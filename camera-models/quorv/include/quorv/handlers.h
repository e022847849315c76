#pragma once
// The handlers of the Quorv module (handlers.def) and of the shared modules it calls by their tree
// names; the plug-in's binding forwards each name to the list that holds it first.
#include "g6h3/handlers.h"
#include "k5/handlers.h"
#include "models/handlers.h"
#include "p6/handlers.h"

#define VZ_HANDLER_PREFIX quorv
#define VZ_HANDLER_LIST "quorv/handlers.def"
#include "models/declare_handlers.h"
