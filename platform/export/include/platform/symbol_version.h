#pragma once
/* VZ_SYMBOL_VERSION(name, version): the calls of `name` in the including file go to the definition
   of that symbol version, whichever other library of the program defines the same name (vzcam
   and vzcCameraLib both export vzGetErrorString). The installed C headers bind each of their
   functions so, to their own library's version; the library's own sources, which define the
   names, skip it (VZ_BUILDING_<LIBRARY>, which the build sets for each shared library). */

#define VZ_STRINGIZE_(x) #x
#define VZ_STRINGIZE(x) VZ_STRINGIZE_(x)
#define VZ_SYMBOL_VERSION(name, version)                                                           \
    __asm__(".symver " #name "," #name "@" VZ_STRINGIZE(version))
