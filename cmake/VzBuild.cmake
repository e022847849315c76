# Project-wide build settings and the target functions every folder uses.
include_guard(GLOBAL)

set(CMAKE_CXX_STANDARD 20)
set(CMAKE_CXX_STANDARD_REQUIRED ON)
set(CMAKE_CXX_EXTENSIONS OFF)
set(CMAKE_C_STANDARD 11)
set(CMAKE_POSITION_INDEPENDENT_CODE ON)
set(CMAKE_EXPORT_COMPILE_COMMANDS ON)

# Only what a library marks with VZ_EXPORT leaves it.
set(CMAKE_CXX_VISIBILITY_PRESET hidden)
set(CMAKE_C_VISIBILITY_PRESET hidden)
set(CMAKE_VISIBILITY_INLINES_HIDDEN ON)

# One output tree, so run-time loading finds plug-ins and drivers without installing.
set(VZ_BIN_DIR "${CMAKE_BINARY_DIR}/bin")
set(VZ_LIB_DIR "${CMAKE_BINARY_DIR}/lib")
set(VZ_PLUGIN_DIR "${CMAKE_BINARY_DIR}/plugins")
set(VZ_TEST_PLUGIN_DIR "${CMAKE_BINARY_DIR}/test-plugins")
# The tests' machine-wide settings folder (VZ_SYSTEM_CONFIG_DIR): there and empty, as on a machine
# without such settings; a named folder that is missing is warned about.
file(MAKE_DIRECTORY "${CMAKE_BINARY_DIR}/test-home/system")
set(CMAKE_RUNTIME_OUTPUT_DIRECTORY "${VZ_BIN_DIR}")
set(CMAKE_LIBRARY_OUTPUT_DIRECTORY "${VZ_LIB_DIR}")
set(CMAKE_ARCHIVE_OUTPUT_DIRECTORY "${VZ_LIB_DIR}/static")

option(VZ_BUILD_TESTS "Build the test programs" ON)
option(VZ_BUILD_BENCHMARKS "Build the benchmark programs in the default target" OFF)
option(VZ_TEST_DEBUG_INFO "Compile the test programs' own sources with debug information" OFF)
option(VZ_FULL_DEBUG_INFO "Full debug information in RelWithDebInfo builds, not line tables only"
       OFF)
option(VZ_TEST_PCH "Share one precompiled GoogleTest header among the test programs" ON)
option(VZ_BUILD_FUZZERS "Build the libFuzzer targets (needs clang)" OFF)
set(VZ_SANITIZE "" CACHE STRING "Sanitizers to build with: address,undefined or thread")

# RelWithDebInfo keeps line tables only (-g1): backtraces, profiles and core files still name
# functions, files and lines, at a sixth less compile time than full debug information (types
# and variables, which a Debug build or VZ_FULL_DEBUG_INFO gives). Sanitizer builds keep all.
if(NOT VZ_FULL_DEBUG_INFO AND NOT VZ_SANITIZE)
    add_compile_options($<$<CONFIG:RelWithDebInfo>:-g1>)
endif()

# File names in __FILE__, assertion texts and debug information name the checkout as "vzsystem"
# (and the build tree as "vzsystem/build" wherever it lies), so built and installed files carry
# no path of the machine they were built on. The build tree's map comes last, so it wins where
# the build tree lies inside the checkout. The compiler cache keeps its hits across checkouts:
# the checkout's own path does not enter its keys through these maps.
add_compile_options("-ffile-prefix-map=${PROJECT_SOURCE_DIR}=vzsystem"
                    "-ffile-prefix-map=${PROJECT_BINARY_DIR}=vzsystem/build")

# A compiler cache where one is installed: scripts/run-tests points it at a per-user folder and
# makes its keys independent of the checkout's path, so a later clone reuses what an earlier built.
# The cache may key a compile that uses the test programs' precompiled header only when told to
# ignore the header's time stamps and predefined macros (no source of ours uses __DATE__ or
# __TIME__).
find_program(VZ_CCACHE ccache)
find_program(VZ_ENV env)
if(VZ_CCACHE AND VZ_ENV AND NOT CMAKE_CXX_COMPILER_LAUNCHER)
    set(launcher "${VZ_ENV};CCACHE_SLOPPINESS=pch_defines,time_macros;${VZ_CCACHE}")
    set(CMAKE_C_COMPILER_LAUNCHER "${launcher}")
    set(CMAKE_CXX_COMPILER_LAUNCHER "${launcher}")
endif()

# The GNU linker took a fifth of a fresh build (the biggest program 5.5 s against 1.1 s with
# lld); lld is used wherever the compiler can drive it.
option(VZ_USE_LLD "Link with lld where it is installed" ON)
if(VZ_USE_LLD)
    include(CheckLinkerFlag)
    check_linker_flag(CXX "-fuse-ld=lld" VZ_HAVE_LLD)
    if(VZ_HAVE_LLD)
        add_link_options(-fuse-ld=lld)
    endif()
endif()

# The code generators run once per camera model: through a version manager's shim in PATH an
# interpreter starts ten times slower than the system's own (python3 of scripts/deps/base.list).
if(NOT DEFINED Python3_EXECUTABLE AND EXISTS /usr/bin/python3)
    set(Python3_EXECUTABLE /usr/bin/python3)
endif()

include(VzWarnings)
include(VzTargets)
