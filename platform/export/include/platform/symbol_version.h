#pragma once
/* VZ_SYMBOL_VERSION(name, version): the calls of `name` in the including file go to that
   library's definition, whichever other library of the program defines the same name (vzcam and
   vzcCameraLib both export vzGetErrorString). The installed C headers bind each of their
   functions so: the calls name the alias `name`_`version` (vzGetErrorString_VZC_1), which the
   library exports beside the plain name and which no other library defines. An assembler label
   on the declaration, not a `.symver` directive in every translation unit, so that link-time
   optimisation keeps it; the plain name stays exported under its version for programs built
   before. The library's own sources, which define the names, skip it (VZ_BUILDING_<LIBRARY>,
   which the build sets for each shared library); vz_bound_aliases in the build defines the
   aliases. */

#define VZ_STRINGIZE_(x) #x
#define VZ_STRINGIZE(x) VZ_STRINGIZE_(x)
#define VZ_SYMBOL_VERSION(name, version)                                                           \
    __typeof__(name) name __asm__(#name "_" VZ_STRINGIZE(version))
