// Declares the handlers of one handler list: under their tree names, which the plug-in's
// generated binding defines (each forwards to the implementation of the first handler list of
// the plug-in's family that holds the name), and as this module's implementations
// <prefix>_<name>. Include it once per list, with VZ_HANDLER_PREFIX (the module's prefix) and
// VZ_HANDLER_LIST (the list file) defined; it undefines both. No include guard: by design.
//
// A handler list holds one line per function:
//   VZ_MODULE(prefix, "header")   first line: the module and the header of its constants
//   VZ_GETTER(name)               StatusCode name(int port, VZValue* value)
//   VZ_SETTER(name)               StatusCode name(int port, const VZValue* value)
//   VZ_STEP(name)                 StatusCode name(int port)
//   VZ_FUNCTION(name, (parameters), (arguments))   any other signature
//   VZ_PROVIDED(name)             a name the framework itself defines
//   VZ_READS(module.constant, name, ...)   the listed handlers read that module constant (a
//                                 register, port or block size that differs by model): a model
//                                 that borrows one of them must state the constant (treegen.py)
#include "camera/device_access.h"

#include <cstdint>

#define VZ_HANDLER_CAT2(a, b) a##b
#define VZ_HANDLER_CAT(a, b) VZ_HANDLER_CAT2(a, b)
#define VZ_HANDLER_IMPL(name) VZ_HANDLER_CAT(VZ_HANDLER_PREFIX, VZ_HANDLER_CAT(_, name))

#define VZ_MODULE(prefix, header)
#define VZ_PROVIDED(name)
#define VZ_READS(...)
#define VZ_GETTER(name)                                                                            \
    StatusCode name(int port, VZValue* value);                                                     \
    StatusCode VZ_HANDLER_IMPL(name)(int port, VZValue* value);
#define VZ_SETTER(name)                                                                            \
    StatusCode name(int port, const VZValue* value);                                               \
    StatusCode VZ_HANDLER_IMPL(name)(int port, const VZValue* value);
#define VZ_STEP(name)                                                                              \
    StatusCode name(int port);                                                                     \
    StatusCode VZ_HANDLER_IMPL(name)(int port);
#define VZ_FUNCTION(name, parameters, arguments)                                                   \
    StatusCode name parameters;                                                                    \
    StatusCode VZ_HANDLER_IMPL(name) parameters;

#include VZ_HANDLER_LIST

#undef VZ_MODULE
#undef VZ_PROVIDED
#undef VZ_READS
#undef VZ_GETTER
#undef VZ_SETTER
#undef VZ_STEP
#undef VZ_FUNCTION
#undef VZ_HANDLER_IMPL
#undef VZ_HANDLER_CAT
#undef VZ_HANDLER_CAT2
#undef VZ_HANDLER_PREFIX
#undef VZ_HANDLER_LIST
