#pragma once
// Everything is built with hidden visibility; VZ_EXPORT marks what a library or plug-in offers to
// its callers. VZ_EXTERN_C opens the flat C interfaces the system exports by name.

#define VZ_EXPORT __attribute__((visibility("default")))

#ifdef __cplusplus
#define VZ_EXTERN_C extern "C"
#else
#define VZ_EXTERN_C
#endif

#define VZ_C_API VZ_EXTERN_C VZ_EXPORT
