# Target functions: every deliverable and test is declared through one of these, so output
# folders, visibility and linking rules stay the same across the tree.
include_guard(GLOBAL)

# The top-level folder a target belongs to; it labels the tests.
function(_vz_folder_label out)
    file(RELATIVE_PATH rel "${PROJECT_SOURCE_DIR}" "${CMAKE_CURRENT_SOURCE_DIR}")
    string(REGEX REPLACE "/.*" "" top "${rel}")
    set(${out} "${top}" PARENT_SCOPE)
endfunction()

# vz_library(<name> SHARED|STATIC|INTERFACE [TEST_ONLY] SOURCES ... [INCLUDE <dir>])
# A library; its public headers are the folder's include/ unless INCLUDE says otherwise.
# TEST_ONLY marks test code (fakes, scripted systems, test tools) wherever it lies: it is never
# installed, nor are its headers, and scripts/check-layers holds every installed target and
# header clear of it (VZ_TEST_ONLY).
function(vz_library name kind)
    cmake_parse_arguments(ARG "TEST_ONLY" "INCLUDE" "SOURCES" ${ARGN})
    if(NOT ARG_INCLUDE)
        set(ARG_INCLUDE "${CMAKE_CURRENT_SOURCE_DIR}/include")
    endif()
    if(kind STREQUAL "INTERFACE")
        add_library(${name} INTERFACE)
        target_include_directories(${name} INTERFACE "${ARG_INCLUDE}")
        return()
    endif()
    add_library(${name} ${kind} ${ARG_SOURCES})
    target_include_directories(${name} PUBLIC "${ARG_INCLUDE}")
    # A library in a test folder (tests/, testing/, testsupport/, fuzz/, bench/; a demo's support
    # ships with its demo) is test code without saying so.
    file(RELATIVE_PATH folder "${PROJECT_SOURCE_DIR}" "${CMAKE_CURRENT_SOURCE_DIR}")
    set(in_test_folders TRUE)
    foreach(source IN LISTS ARG_SOURCES)
        cmake_path(ABSOLUTE_PATH source BASE_DIRECTORY "${CMAKE_CURRENT_SOURCE_DIR}" NORMALIZE)
        file(RELATIVE_PATH source "${PROJECT_SOURCE_DIR}" "${source}")
        if(NOT "/${source}" MATCHES "/(tests|testing|testsupport|fuzz|bench)/")
            set(in_test_folders FALSE)
        endif()
    endforeach()
    if(ARG_TEST_ONLY OR "/${folder}/" MATCHES "/(tests|testing|testsupport|fuzz|bench)/"
       OR (ARG_SOURCES AND in_test_folders))
        set_target_properties(${name} PROPERTIES VZ_TEST_ONLY TRUE)
        set_property(GLOBAL APPEND PROPERTY VZ_TEST_ONLY_TARGETS ${name})
    endif()
    if(kind STREQUAL "SHARED")
        # Its own sources define the names its installed header binds for callers
        # (VZ_SYMBOL_VERSION, platform/symbol_version.h; vz_bound_aliases).
        string(TOUPPER "VZ_BUILDING_${name}" building)
        string(MAKE_C_IDENTIFIER "${building}" building)
        target_compile_definitions(${name} PRIVATE ${building})
        get_target_property(test_only ${name} VZ_TEST_ONLY)
        if(NOT test_only)
            set_property(GLOBAL APPEND PROPERTY VZ_INSTALLED_TARGETS ${name})
        endif()
        # Names that begin with "lib" keep it: librvldec stays librvldec.so.
        if(name MATCHES "^lib")
            set_target_properties(${name} PROPERTIES PREFIX "")
        endif()
        _vz_no_undefined(${name})
        # Its own function calls stay inside it, whatever else the process has loaded (data stays
        # unbound: a program's copy of an exported variable remains the one copy).
        target_link_options(${name} PRIVATE -Wl,-Bsymbolic-functions)
        _vz_version_script(${name} library "")
    endif()
endfunction()

# vz_bound_aliases(<target> <header> <version>): <target> exports, beside each name that its
# installed <header> binds callers to (VZ_SYMBOL_VERSION, platform/symbol_version.h), the alias
# <name>_<version> the callers' calls name; its version script lists them ("*_<version>").
function(vz_bound_aliases target header version)
    file(STRINGS "${header}" bindings REGEX "^VZ_SYMBOL_VERSION\\(")
    if(NOT bindings)
        message(FATAL_ERROR "${target}: ${header} binds no name")
    endif()
    foreach(binding IN LISTS bindings)
        string(REGEX REPLACE "^VZ_SYMBOL_VERSION\\(([A-Za-z0-9_]+),.*$" "\\1" name "${binding}")
        target_link_options(${target} PRIVATE "-Wl,--defsym=${name}_${version}=${name}")
    endforeach()
    # The list is read here: a name bound later needs its alias too.
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${header}")
endfunction()

# _vz_version_script(<target> <library|module> <family default>): links <target> with its version
# script, the export list it may not go beyond: <target>.map beside the CMakeLists.txt that
# declares it, else exports.map there (one list for a folder's family of libraries or plug-ins),
# else the family's default. A script may name its version node @VZ_VERSION_TAG@: the target's
# name in capitals with "_1", so that libraries of one list still get a tag each. The export
# check test reads every object against its script.
function(_vz_version_script name kind default)
    set(script "")
    foreach(candidate "${CMAKE_CURRENT_SOURCE_DIR}/${name}.map"
                      "${CMAKE_CURRENT_SOURCE_DIR}/exports.map" "${default}")
        if(candidate AND EXISTS "${candidate}")
            set(script "${candidate}")
            break()
        endif()
    endforeach()
    if(NOT script)
        message(FATAL_ERROR "${name}: no version script; write ${CMAKE_CURRENT_SOURCE_DIR}/"
                            "${name}.map with the names the library exports")
    endif()
    string(TOUPPER "${name}_1" VZ_VERSION_TAG)
    string(MAKE_C_IDENTIFIER "${VZ_VERSION_TAG}" VZ_VERSION_TAG)
    set(configured "${CMAKE_CURRENT_BINARY_DIR}/version-scripts/${name}.map")
    configure_file("${script}" "${configured}" @ONLY)
    target_link_options(${name} PRIVATE "-Wl,--version-script=${configured}")
    set_property(TARGET ${name} APPEND PROPERTY LINK_DEPENDS "${configured}")
    set_property(GLOBAL APPEND PROPERTY VZ_EXPORT_CHECKS "${name}|${configured}|${kind}")
endfunction()

# One test reads every shared library and plug-in built against its version script, another loads
# and closes every plug-in and driver, which must then be gone from the process.
function(_vz_export_check_test)
    if(NOT VZ_BUILD_TESTS)
        return()
    endif()
    find_package(Python3 REQUIRED COMPONENTS Interpreter)
    get_property(checks GLOBAL PROPERTY VZ_EXPORT_CHECKS)
    set(content "")
    foreach(check IN LISTS checks)
        string(REPLACE "|" ";" check "${check}")
        list(GET check 0 target)
        list(GET check 1 script)
        list(GET check 2 kind)
        string(APPEND content "$<TARGET_FILE:${target}>\t${script}\t${kind}\n")
    endforeach()
    set(manifest "${CMAKE_BINARY_DIR}/export-checks.txt")
    file(GENERATE OUTPUT "${manifest}" CONTENT "${content}")
    set(checker "${PROJECT_SOURCE_DIR}/cmake/exports/check_exports.py")
    add_test(NAME exported_symbols COMMAND Python3::Interpreter "${checker}" "${manifest}")
    set_tests_properties(exported_symbols PROPERTIES LABELS "exports")
    # The checks below load the plug-ins into the interpreter and build a fixture as shipped: a
    # sanitizer build has neither (its runtime must come first in a process, and unoptimised
    # code exports the library's template helpers).
    if(VZ_SANITIZE)
        return()
    endif()
    add_test(NAME plugins_unload COMMAND Python3::Interpreter
             "${PROJECT_SOURCE_DIR}/cmake/exports/check_unload.py" "${manifest}")
    set_tests_properties(plugins_unload PROPERTIES LABELS "exports")

    # The check itself, on a shared object that exports more than its interface.
    set(tests "${PROJECT_SOURCE_DIR}/cmake/exports/tests")
    add_library(export_check_fixture MODULE "${tests}/stray_fixture.cpp")
    target_link_options(export_check_fixture PRIVATE
                        "-Wl,--version-script=${tests}/stray_fixture_built.map")
    set_target_properties(export_check_fixture PROPERTIES
        LIBRARY_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/test-fixtures"
        LINK_DEPENDS "${tests}/stray_fixture_built.map")
    add_test(NAME exported_symbols_check COMMAND Python3::Interpreter
             "${tests}/check_exports_test.py" $<TARGET_FILE:export_check_fixture>)
    set_tests_properties(exported_symbols_check PROPERTIES LABELS "exports")

    # What programs built against the installed libraries rely on, against the lists kept in the
    # tree (scripts/check-exports): the lists describe GCC's optimised build, whose class dump
    # gives the sizes.
    if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
        _vz_exported_names_test()
    endif()
    add_test(NAME exported_names_self_test
             COMMAND Python3::Interpreter "${PROJECT_SOURCE_DIR}/scripts/check-exports"
                     --self-test)
    set_tests_properties(exported_names_self_test PROPERTIES LABELS "exports" TIMEOUT 60)
endfunction()

# Whether an include folder is a header folder of the source tree (not a generator expression,
# not a generated folder in the build tree): the folders whose headers are installed.
function(_vz_is_source_header_dir dir result)
    set(${result} FALSE PARENT_SCOPE)
    if(dir MATCHES "^\\$<" OR NOT IS_DIRECTORY "${dir}")
        return()
    endif()
    cmake_path(IS_PREFIX PROJECT_SOURCE_DIR "${dir}" NORMALIZE in_source)
    cmake_path(IS_PREFIX PROJECT_BINARY_DIR "${dir}" NORMALIZE in_build)
    if(in_source AND NOT in_build)
        set(${result} TRUE PARENT_SCOPE)
    endif()
endfunction()

# Every installed shared library's exported names and the sizes of the classes its headers
# define, compared with its list <target>.exports beside the CMakeLists.txt that declares it. The
# sizes come from a probe per library that includes all its headers, compiled with the library's
# usage requirements and GCC's class dump (-fdump-lang-class) but without the compiler cache,
# which would restore the object without the dump.
function(_vz_exported_names_test)
    get_property(installed GLOBAL PROPERTY VZ_INSTALLED_TARGETS)
    set(folder "${CMAKE_BINARY_DIR}/exported-names")
    file(MAKE_DIRECTORY "${folder}")
    # The libraries and the header folders of their own.
    set(libraries "")
    foreach(target IN LISTS installed)
        get_target_property(type ${target} TYPE)
        get_target_property(excluded ${target} EXCLUDE_FROM_ALL)
        if(NOT type STREQUAL "SHARED_LIBRARY" OR excluded)
            continue()
        endif()
        list(APPEND libraries ${target})
        get_target_property(dirs ${target} INTERFACE_INCLUDE_DIRECTORIES)
        set(own_dirs_${target} "")
        foreach(dir IN LISTS dirs)
            _vz_is_source_header_dir("${dir}" own)
            if(own)
                list(APPEND own_dirs_${target} "${dir}")
            endif()
        endforeach()
    endforeach()
    set(manifest "source\t${PROJECT_SOURCE_DIR}\n")
    foreach(target IN LISTS libraries)
        set(headers "")
        foreach(dir IN LISTS own_dirs_${target})
            file(GLOB_RECURSE found CONFIGURE_DEPENDS "${dir}/*.h" "${dir}/*.hpp")
            list(APPEND headers ${found})
        endforeach()
        list(SORT headers)
        set(probe "// Every header of ${target}, for the sizes of the classes they define.\n")
        foreach(header IN LISTS headers)
            string(APPEND probe "#include \"${header}\"\n")
        endforeach()
        # GCC writes no dump for a unit without a class.
        string(APPEND probe "struct vz_class_sizes_probe {};\n")
        file(GENERATE OUTPUT "${folder}/${target}.cpp" CONTENT "${probe}")
        add_library(${target}_class_sizes OBJECT "${folder}/${target}.cpp")
        # The headers with the library's usage requirements and every folder that its own
        # sources and those of the libraries sharing a header folder with it see: the installed
        # tree puts all headers in one folder, where a header may include those of what its
        # library links privately, and a folder may hold the headers of several libraries.
        target_link_libraries(${target}_class_sizes PRIVATE ${target})
        foreach(other IN LISTS libraries)
            foreach(dir IN LISTS own_dirs_${target})
                if(dir IN_LIST own_dirs_${other})
                    target_include_directories(${target}_class_sizes PRIVATE
                                               $<TARGET_PROPERTY:${other},INCLUDE_DIRECTORIES>)
                    break()
                endif()
            endforeach()
        endforeach()
        target_compile_options(${target}_class_sizes PRIVATE
            -fdump-lang-class -dumpdir "${folder}/" -dumpbase "${target}")
        set_target_properties(${target}_class_sizes PROPERTIES CXX_COMPILER_LAUNCHER ""
                              AUTOMOC OFF UNITY_BUILD OFF)
        get_target_property(declared ${target} SOURCE_DIR)
        string(APPEND manifest "$<TARGET_FILE:${target}>\t${declared}/${target}.exports\t"
                               "${folder}/${target}.001l.class\t${own_dirs_${target}}\n")
    endforeach()
    file(GENERATE OUTPUT "${CMAKE_BINARY_DIR}/exported-names.txt" CONTENT "${manifest}")
    add_test(NAME exported_names
             COMMAND Python3::Interpreter "${PROJECT_SOURCE_DIR}/scripts/check-exports"
                     "${CMAKE_BINARY_DIR}")
    set_tests_properties(exported_names PROPERTIES LABELS "exports" TIMEOUT 120)
endfunction()
cmake_language(DEFER DIRECTORY "${PROJECT_SOURCE_DIR}" CALL _vz_export_check_test)

# Shared objects must resolve every symbol at link time, except under clang's sanitizers, whose
# runtime only the program links.
function(_vz_no_undefined name)
    if(VZ_SANITIZE AND CMAKE_CXX_COMPILER_ID MATCHES "Clang")
        return()
    endif()
    target_link_options(${name} PRIVATE -Wl,--no-undefined)
endfunction()

# Common settings of run-time loaded modules: hidden symbols, own calls bound to own code.
function(_vz_module name suffix)
    cmake_parse_arguments(ARG "TEST_FIXTURE" "EXPORTS" "SOURCES" ${ARGN})
    add_library(${name} MODULE ${ARG_SOURCES})
    if(ARG_TEST_FIXTURE)
        set(dir "${VZ_TEST_PLUGIN_DIR}")
    else()
        set(dir "${VZ_PLUGIN_DIR}")
    endif()
    set_target_properties(${name} PROPERTIES
        PREFIX ""
        SUFFIX "${suffix}"
        LIBRARY_OUTPUT_DIRECTORY "${dir}"
        CXX_VISIBILITY_PRESET hidden
        C_VISIBILITY_PRESET hidden
        VISIBILITY_INLINES_HIDDEN ON)
    target_link_options(${name} PRIVATE -Wl,-Bsymbolic)
    _vz_no_undefined(${name})
    target_link_libraries(${name} PRIVATE platform_export)
    _vz_version_script(${name} module "${ARG_EXPORTS}")
    if(NOT ARG_TEST_FIXTURE)
        set_property(GLOBAL APPEND PROPERTY VZ_INSTALLED_TARGETS ${name})
    endif()
endfunction()

# vz_camera_plugin(<name> SOURCES ... [TEST_FIXTURE]): <name>.so in build/plugins, exporting the
# device-access interface (camera/framework/camera_plugin.map) unless its folder lists otherwise.
function(vz_camera_plugin name)
    _vz_module(${name} ".so" ${ARGN}
               EXPORTS "${PROJECT_SOURCE_DIR}/camera/framework/camera_plugin.map")
endfunction()

# vz_driver_plugin(<name> SOURCES ... [TEST_FIXTURE]): <name>.fgd in build/plugins, exporting the
# driver entry points (drivers/driver.map) unless its folder lists otherwise.
function(vz_driver_plugin name)
    _vz_module(${name} ".fgd" ${ARGN} EXPORTS "${PROJECT_SOURCE_DIR}/drivers/driver.map")
endfunction()

# vz_unity_groups(<target> <source>...): the given sources, generated ones each small beside the
# headers they include, are compiled a few at a time in one translation unit: the headers' parse
# is most of their compile time. They must not define file-local names of the same spelling.
function(vz_unity_groups target)
    set(batch 8)
    set(index 0)
    foreach(source IN LISTS ARGN)
        math(EXPR group "${index} / ${batch}")
        set_source_files_properties("${source}" PROPERTIES UNITY_GROUP "${target}_${group}")
        math(EXPR index "${index} + 1")
    endforeach()
    set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_MODE GROUP)
endfunction()

# vz_program(<name> SOURCES ...): a program in build/bin.
function(vz_program name)
    cmake_parse_arguments(ARG "" "" "SOURCES" ${ARGN})
    add_executable(${name} ${ARG_SOURCES})
    set_property(GLOBAL APPEND PROPERTY VZ_INSTALLED_TARGETS ${name})
    # C programs too link as C++: the libraries they call are C++ inside (and bring the C++
    # sanitizer runtimes under clang).
    set_target_properties(${name} PROPERTIES LINKER_LANGUAGE CXX)
endfunction()

# vz_walkthrough(<name> SOURCES ... [LINK ...] PASS <regex>): a test-only program that drives a
# GUI program as a user would, not installed. Its test runs it on the shared X display, with a
# screenshot and an output folder in the build tree, and passes when its output matches <regex>;
# it is skipped (exit 77) where no display can be had.
function(vz_walkthrough name)
    cmake_parse_arguments(ARG "" "PASS" "SOURCES;LINK" ${ARGN})
    add_executable(${name} ${ARG_SOURCES})
    target_link_libraries(${name} PRIVATE ${ARG_LINK})
    if(NOT VZ_BUILD_TESTS)
        set_target_properties(${name} PROPERTIES EXCLUDE_FROM_ALL TRUE)
        return()
    endif()
    _vz_folder_label(label)
    _vz_xvfb_fixture(display_file)
    add_test(NAME ${name} COMMAND "${PROJECT_SOURCE_DIR}/scripts/xvfb-run-test"
        --display-file "${display_file}"
        $<TARGET_FILE:${name}> --screenshot "${CMAKE_CURRENT_BINARY_DIR}/${name}.ppm"
        --out "${CMAKE_CURRENT_BINARY_DIR}/${name}")
    set_tests_properties(${name} PROPERTIES LABELS "${label}" SKIP_RETURN_CODE 77
        RUN_SERIAL TRUE TIMEOUT 300 FIXTURES_REQUIRED vz_xvfb
        PASS_REGULAR_EXPRESSION "${ARG_PASS}")
endfunction()

# vz_test(<name> SOURCES ... [LINK ...] [ENVIRONMENT VAR=value ...] [RUN_SERIAL]
#         [XVFB|OWN_XVFB|DESKTOP [SCREEN <width>x<height>]] [LOCALE])
# RUN_SERIAL keeps the program's tests from running beside others: for tests that stream real
# network traffic, whose packet timing suffers on a loaded machine. XVFB runs the tests on an X
# display (scripts/xvfb-run-test), for programs on an X11 toolkit: the one server the test run
# shares. OWN_XVFB gives each test a server of its own, for tests that type keys into a window or
# read its pixels off the screen, which other tests' windows on a shared server would take the
# keyboard from or cover. DESKTOP gives each test a server of its own with a window manager, for
# tests that drive a program with real input as a user does on a desktop (platform_xdisplay).
# SCREEN gives an OWN_XVFB or DESKTOP server's screen that size instead of 1280x1024, for what a
# program does on a small or a large screen.
# LOCALE runs the program's tests under a German desktop's locale (LC_ALL=de_DE.UTF-8, comma
# decimal separator, switched on in the C library before the first test as the toolkits do) and
# labels them "<folder>-locale", which `ctest -L locale` and `-L <folder>` both select
# (gtest_discover_tests cannot pass a list of labels through).
# A GoogleTest program, registered with CTest and labelled by its top-level folder.
# With VZ_BUILD_TESTS off the target still exists, out of the default build and unregistered, so
# that a folder may refer to it unconditionally.
function(vz_test name)
    cmake_parse_arguments(ARG "RUN_SERIAL;XVFB;OWN_XVFB;DESKTOP;LOCALE" "SCREEN" "SOURCES;LINK;ENVIRONMENT" ${ARGN})
    if(ARG_SCREEN AND NOT (ARG_OWN_XVFB OR ARG_DESKTOP))
        message(FATAL_ERROR "vz_test(${name}): SCREEN needs a server of the test's own (OWN_XVFB or DESKTOP)")
    endif()
    find_package(GTest REQUIRED)
    if(NOT VZ_BUILD_TESTS)
        add_executable(${name} EXCLUDE_FROM_ALL ${ARG_SOURCES})
        target_link_libraries(${name} PRIVATE ${ARG_LINK} platform_testsupport platform_test_main GTest::gmock GTest::gtest)
        return()
    endif()
    add_executable(${name} ${ARG_SOURCES} $<TARGET_OBJECTS:platform_test_locale>)
    target_link_libraries(${name} PRIVATE ${ARG_LINK} platform_testsupport platform_test_main GTest::gmock GTest::gtest)
    # Debug information of the test programs' own code costs a third of their compile time and
    # is seldom wanted; the libraries they test keep theirs, and sanitizer builds keep all (their
    # reports name the test's lines).
    if(NOT VZ_TEST_DEBUG_INFO AND NOT VZ_SANITIZE)
        target_compile_options(${name} PRIVATE $<$<CONFIG:RelWithDebInfo>:-g0>)
    endif()
    # Once the whole tree is read, so that a program with a precompiled header of its own keeps it
    # and every library it links is known.
    set_target_properties(${name} PROPERTIES VZ_SHARE_TEST_PCH "${VZ_TEST_PCH}")
    cmake_language(EVAL CODE
        "cmake_language(DEFER DIRECTORY [[${PROJECT_SOURCE_DIR}]] CALL _vz_share_test_pch [[${name}]])")
    _vz_folder_label(label)
    include(GoogleTest)
    set(env
        "VZ_PLUGIN_PATH=${VZ_TEST_PLUGIN_DIR}"
        "VZ_SYSTEM_CONFIG_DIR=${CMAKE_BINARY_DIR}/test-home/system"
        "XDG_CONFIG_HOME=${CMAKE_BINARY_DIR}/test-home/config"
        ${ARG_ENVIRONMENT})
    # What vz_locale_run needs to start the program again as its tests are started.
    set(display "")
    set(properties "")
    if(ARG_XVFB)
        _vz_xvfb_fixture(display_file)
        set(display "${PROJECT_SOURCE_DIR}/scripts/xvfb-run-test;--display-file;${display_file}")
        list(APPEND properties FIXTURES_REQUIRED vz_xvfb)
    elseif(ARG_OWN_XVFB OR ARG_DESKTOP)
        set(display "${PROJECT_SOURCE_DIR}/scripts/xvfb-run-test")
        if(ARG_SCREEN)
            list(APPEND display --screen ${ARG_SCREEN})
        endif()
        if(ARG_DESKTOP)
            list(APPEND display --wm)
        endif()
    endif()
    set_target_properties(${name} PROPERTIES VZ_TEST_ENVIRONMENT "${env}"
                                             VZ_TEST_DISPLAY "${display}"
                                             VZ_TEST_SERIAL "${ARG_RUN_SERIAL}")
    if(ARG_LOCALE)
        list(APPEND env ${VZ_TEST_LOCALE_ENVIRONMENT})
        string(APPEND label "-locale")
    endif()
    list(APPEND properties LABELS "${label}")
    # gtest_discover_tests cannot pass a list-valued test property through, so the environment
    # comes from `cmake -E env` in front of every test run (and of the discovery run).
    set_target_properties(${name} PROPERTIES
                          CROSSCOMPILING_EMULATOR "${display};${CMAKE_COMMAND};-E;env;${env}")
    set(serial FALSE)
    if(ARG_RUN_SERIAL)
        set(serial TRUE)
    endif()
    gtest_discover_tests(${name}
        DISCOVERY_MODE PRE_TEST
        WORKING_DIRECTORY "${CMAKE_BINARY_DIR}"
        PROPERTIES ${properties} RUN_SERIAL ${serial})
endfunction()

# Options some test programs' libraries bring (Qt's -fPIC, a pkg-config -pthread), given to all
# that share the precompiled header below, so that it suits every one of them.
set(VZ_TEST_PCH_OPTIONS -fPIC -pthread)
# The GoogleTest and GoogleMock headers take most of a test source's compile time. One program
# precompiles them with the test programs' options, and every test program reuses that: GCC
# takes a precompiled header only where the options agree and reads the headers themselves where
# not (-Winvalid-pch says so), so a program with other options is slower, never wrong.
function(_vz_share_test_pch name)
    get_target_property(wanted ${name} VZ_SHARE_TEST_PCH)
    if(NOT wanted OR VZ_SANITIZE OR NOT CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
        return()
    endif()
    find_package(GTest REQUIRED) # its targets are local to the folders that looked for it
    get_target_property(own ${name} PRECOMPILE_HEADERS)
    get_target_property(reused ${name} PRECOMPILE_HEADERS_REUSE_FROM)
    get_target_property(options ${name} COMPILE_OPTIONS)
    if(own OR reused OR options MATCHES "-fsanitize") # a sanitizer of its own
        return()
    endif()
    if(NOT TARGET vz_test_pch)
        # Built for its precompiled header only: kept out of build/bin, where the programs are.
        add_executable(vz_test_pch "${PROJECT_SOURCE_DIR}/cmake/test_pch_main.cpp")
        set_target_properties(vz_test_pch PROPERTIES RUNTIME_OUTPUT_DIRECTORY
                                                     "${CMAKE_BINARY_DIR}/test-pch")
        target_link_libraries(vz_test_pch PRIVATE GTest::gmock GTest::gtest)
        target_precompile_headers(vz_test_pch PRIVATE <gmock/gmock.h> <gtest/gtest.h>)
        if(NOT VZ_TEST_DEBUG_INFO)
            target_compile_options(vz_test_pch PRIVATE $<$<CONFIG:RelWithDebInfo>:-g0>)
        endif()
        target_compile_options(vz_test_pch PRIVATE ${VZ_TEST_PCH_OPTIONS})
    endif()
    target_precompile_headers(${name} REUSE_FROM vz_test_pch)
    target_compile_options(${name} PRIVATE ${VZ_TEST_PCH_OPTIONS})
    # GoogleTest's assertions expand to an if/else; read from a precompiled header, GCC no
    # longer sees that they come from a system header and takes `if (c) EXPECT_...` for ours.
    target_compile_options(${name} PRIVATE -Wno-dangling-else)
endfunction()

# vz_locale_run(<test program> FILTER <gtest filter>): the program's tests that the filter selects
# (its file writers and readers) once more, in one CTest test, under a German desktop's locale as
# vz_test's LOCALE gives it, labelled "<folder>-locale". A filter that selects no test fails.
set(VZ_TEST_LOCALE_ENVIRONMENT "LC_ALL=de_DE.UTF-8" "VZ_TEST_LOCALE=de_DE.UTF-8")
function(vz_locale_run name)
    cmake_parse_arguments(ARG "" "FILTER" "" ${ARGN})
    if(NOT VZ_BUILD_TESTS)
        return()
    endif()
    if(NOT ARG_FILTER)
        message(FATAL_ERROR "vz_locale_run(${name}): FILTER is required")
    endif()
    _vz_folder_label(label)
    get_target_property(env ${name} VZ_TEST_ENVIRONMENT)
    get_target_property(display ${name} VZ_TEST_DISPLAY)
    get_target_property(serial ${name} VZ_TEST_SERIAL)
    list(APPEND env ${VZ_TEST_LOCALE_ENVIRONMENT})
    add_test(NAME ${name}_locale
             COMMAND ${display} "${CMAKE_COMMAND}" -E env ${env}
                     $<TARGET_FILE:${name}> "--gtest_filter=${ARG_FILTER}"
             WORKING_DIRECTORY "${CMAKE_BINARY_DIR}")
    set_tests_properties(${name}_locale PROPERTIES LABELS "${label}-locale" TIMEOUT 300
                         FAIL_REGULAR_EXPRESSION "Running 0 tests" RUN_SERIAL "${serial}")
    if(display MATCHES "--display-file")
        set_tests_properties(${name}_locale PROPERTIES FIXTURES_REQUIRED vz_xvfb)
    endif()
endfunction()

# One X server for all GUI tests of a test run: started before the first of them and stopped
# after the last (a CTest fixture); a test run without it starts a server of its own.
function(_vz_xvfb_fixture out)
    set(file "${CMAKE_BINARY_DIR}/test-home/xvfb-display")
    get_property(done GLOBAL PROPERTY VZ_XVFB_FIXTURE)
    if(NOT done)
        set_property(GLOBAL PROPERTY VZ_XVFB_FIXTURE TRUE)
        set(script "${PROJECT_SOURCE_DIR}/scripts/xvfb-run-test")
        add_test(NAME vz_xvfb_start COMMAND "${script}" --start "${file}")
        add_test(NAME vz_xvfb_stop COMMAND "${script}" --stop "${file}")
        set_tests_properties(vz_xvfb_start PROPERTIES FIXTURES_SETUP vz_xvfb)
        set_tests_properties(vz_xvfb_stop PROPERTIES FIXTURES_CLEANUP vz_xvfb)
    endif()
    set(${out} "${file}" PARENT_SCOPE)
endfunction()

# vz_gui_command_line_test(<program> [NAME <shown name>] [TOOLKIT qt|gtk]): the GUI program's
# start as a user meets it: --help without a display, no display at all or one that does not
# answer (with the advice for its toolkit), an unknown option, arguments it does not take.
function(vz_gui_command_line_test program)
    cmake_parse_arguments(ARG "" "NAME;TOOLKIT" "" ${ARGN})
    if(NOT VZ_BUILD_TESTS)
        return()
    endif()
    if(NOT ARG_NAME)
        set(ARG_NAME ${program})
    endif()
    if(NOT ARG_TOOLKIT)
        set(ARG_TOOLKIT qt)
    endif()
    _vz_folder_label(label)
    add_test(NAME ${program}_command_line
             COMMAND "${PROJECT_SOURCE_DIR}/cmake/tests/gui_command_line_test.sh"
                     $<TARGET_FILE:${program}> "${ARG_NAME}" "${ARG_TOOLKIT}")
    set_tests_properties(${program}_command_line PROPERTIES LABELS "${label}" TIMEOUT 60 ENVIRONMENT
        "XDG_CONFIG_HOME=${CMAKE_BINARY_DIR}/test-home/config;VZ_SYSTEM_CONFIG_DIR=${CMAKE_BINARY_DIR}/test-home/system")
endfunction()

# vz_demo_command_line_test(<program>): a demo answers --help with its usage and 0, and refuses
# an unknown option and arguments beyond those it takes (at most two) with 2.
function(vz_demo_command_line_test program)
    if(NOT VZ_BUILD_TESTS)
        return()
    endif()
    _vz_folder_label(label)
    add_test(NAME ${program}_command_line
             COMMAND "${PROJECT_SOURCE_DIR}/cmake/tests/demo_command_line_test.sh"
                     $<TARGET_FILE:${program}>)
    set_tests_properties(${program}_command_line PROPERTIES LABELS "${label}" TIMEOUT 60)
endfunction()

# vz_benchmark(<name> SOURCES ... [LINK ...]): a Google Benchmark program, not part of the tests.
# With VZ_BUILD_BENCHMARKS off it stays out of the default build.
function(vz_benchmark name)
    cmake_parse_arguments(ARG "" "" "SOURCES;LINK" ${ARGN})
    find_package(benchmark REQUIRED)
    if(VZ_BUILD_BENCHMARKS)
        add_executable(${name} ${ARG_SOURCES})
    else()
        add_executable(${name} EXCLUDE_FROM_ALL ${ARG_SOURCES})
    endif()
    target_link_libraries(${name} PRIVATE ${ARG_LINK} benchmark::benchmark)
    set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/bench")
endfunction()

# vz_fuzzer(<name> SOURCES ... [LINK ...] [CORPUS <dir>]): a libFuzzer target, built by the fuzz
# preset only (elsewhere it exists out of the default build). Its corpus (default
# fuzz/corpus/<name> beside the caller, corpus/<name> in a fuzz/ folder) seeds scripts/run-fuzz; in the other builds a test runs
# every corpus file through the target's entry once.
if(VZ_BUILD_FUZZERS)
    file(WRITE "${CMAKE_BINARY_DIR}/fuzz/targets.txt" "")
endif()
function(vz_fuzzer name)
    cmake_parse_arguments(ARG "" "CORPUS" "SOURCES;LINK" ${ARGN})
    if(NOT ARG_CORPUS)
        if(CMAKE_CURRENT_SOURCE_DIR MATCHES "/fuzz$")
            set(ARG_CORPUS "${CMAKE_CURRENT_SOURCE_DIR}/corpus/${name}")
        else()
            set(ARG_CORPUS "${CMAKE_CURRENT_SOURCE_DIR}/fuzz/corpus/${name}")
        endif()
    endif()
    if(VZ_BUILD_FUZZERS)
        add_executable(${name} ${ARG_SOURCES})
        file(APPEND "${CMAKE_BINARY_DIR}/fuzz/targets.txt" "${name} ${ARG_CORPUS}\n")
    else()
        add_executable(${name} EXCLUDE_FROM_ALL ${ARG_SOURCES})
    endif()
    target_compile_options(${name} PRIVATE -fsanitize=fuzzer)
    target_link_options(${name} PRIVATE -fsanitize=fuzzer)
    target_link_libraries(${name} PRIVATE ${ARG_LINK})
    set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/fuzz")

    if(VZ_BUILD_FUZZERS OR NOT VZ_BUILD_TESTS OR NOT IS_DIRECTORY "${ARG_CORPUS}")
        return()
    endif()
    add_executable(${name}_corpus ${ARG_SOURCES})
    target_link_libraries(${name}_corpus PRIVATE ${ARG_LINK} platform_fuzz_corpus_main)
    set_target_properties(${name}_corpus PROPERTIES RUNTIME_OUTPUT_DIRECTORY
                                                    "${CMAKE_BINARY_DIR}/fuzz-corpus")
    _vz_folder_label(label)
    add_test(NAME ${name}_corpus COMMAND ${name}_corpus "${ARG_CORPUS}")
    set_tests_properties(${name}_corpus PROPERTIES
        LABELS "${label};fuzz-corpus"
        ENVIRONMENT "VZ_PLUGIN_PATH=${VZ_TEST_PLUGIN_DIR};XDG_CONFIG_HOME=${CMAKE_BINARY_DIR}/test-home/config;VZ_SYSTEM_CONFIG_DIR=${CMAKE_BINARY_DIR}/test-home/system")
endfunction()

# vz_add_subfolders(): adds every subfolder of the current folder that has a CMakeLists.txt, so
# that a new component joins its group without editing the group's list.
function(vz_add_subfolders)
    file(GLOB children LIST_DIRECTORIES true RELATIVE "${CMAKE_CURRENT_SOURCE_DIR}"
         "${CMAKE_CURRENT_SOURCE_DIR}/*")
    list(SORT children)
    foreach(child IN LISTS children)
        if(EXISTS "${CMAKE_CURRENT_SOURCE_DIR}/${child}/CMakeLists.txt")
            add_subdirectory(${child})
        endif()
    endforeach()
endfunction()
