// Declares the tokens of one token list (VZ_TOKEN_LIST, lines VZ_TOKEN(g_t_name)): the record
// indices of the properties a module works through. The plug-in's generated tree defines them;
// a token whose property the model's tree lacks holds models::kNoProperty. Include it once per
// list with VZ_TOKEN_LIST defined; it undefines it. No include guard: by design.
#include "camera/device_access.h"

#define VZ_TOKEN(name) extern const PropertyToken name;
#include VZ_TOKEN_LIST
#undef VZ_TOKEN
#undef VZ_TOKEN_LIST
