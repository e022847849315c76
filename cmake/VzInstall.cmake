# Install rules, included once every folder is in: the installed tree mirrors the build tree's
# output folders (programs to bin, shared libraries to lib, plug-ins and drivers to
# lib/vz/plugins, which the plug-in loader looks in beside bin), public headers go to include,
# and each flat C library gets a CMake package and a pkg-config file.
include_guard(GLOBAL)
include(CMakePackageConfigHelpers)

# Public headers of `target` and of everything it links publicly, since its headers may include
# theirs. Folders inside the build tree (generated private headers) are left out.
function(_vz_install_headers target)
    get_property(done GLOBAL PROPERTY VZ_HEADERS_OF_${target} SET)
    if(done OR NOT TARGET ${target})
        return()
    endif()
    set_property(GLOBAL PROPERTY VZ_HEADERS_OF_${target} TRUE)
    get_target_property(type ${target} TYPE)
    get_target_property(dirs ${target} INTERFACE_INCLUDE_DIRECTORIES)
    if(dirs)
        foreach(dir IN LISTS dirs)
            # Another target's folders taken over whole: that target's headers.
            if(dir MATCHES "^\\$<TARGET_PROPERTY:([^,>]+),INTERFACE_INCLUDE_DIRECTORIES>$")
                _vz_install_headers(${CMAKE_MATCH_1})
                continue()
            endif()
            if(dir MATCHES "^\\$<" OR NOT IS_DIRECTORY "${dir}")
                continue()
            endif()
            cmake_path(IS_PREFIX PROJECT_SOURCE_DIR "${dir}" NORMALIZE in_source)
            cmake_path(IS_PREFIX PROJECT_BINARY_DIR "${dir}" NORMALIZE in_build)
            if(in_source AND NOT in_build)
                get_property(seen GLOBAL PROPERTY VZ_INSTALLED_HEADER_DIRS)
                if(NOT dir IN_LIST seen)
                    set_property(GLOBAL APPEND PROPERTY VZ_INSTALLED_HEADER_DIRS "${dir}")
                    install(DIRECTORY "${dir}/" DESTINATION include FILES_MATCHING
                            PATTERN "*.h" PATTERN "*.hpp")
                endif()
            endif()
        endforeach()
    endif()
    get_target_property(deps ${target} INTERFACE_LINK_LIBRARIES)
    if(deps)
        foreach(dep IN LISTS deps)
            if(TARGET ${dep})
                _vz_install_headers(${dep})
            endif()
        endforeach()
    endif()
    # A library linked privately that shares this one's header folder is part of what those
    # headers show (a shared library over a static core with one include folder).
    if(NOT type STREQUAL "INTERFACE_LIBRARY" AND dirs)
        get_target_property(private ${target} LINK_LIBRARIES)
        foreach(dep IN LISTS private)
            if(NOT TARGET ${dep})
                continue()
            endif()
            get_target_property(dep_dirs ${dep} INTERFACE_INCLUDE_DIRECTORIES)
            foreach(dir IN LISTS dep_dirs)
                if(dir IN_LIST dirs)
                    _vz_install_headers(${dep})
                    break()
                endif()
            endforeach()
        endforeach()
    endif()
endfunction()

# One target's install rule, by the output folder it was built into.
function(_vz_install_target target)
    get_target_property(excluded ${target} EXCLUDE_FROM_ALL)
    if(excluded)
        return()
    endif()
    get_target_property(type ${target} TYPE)
    if(type STREQUAL "EXECUTABLE")
        set_target_properties(${target} PROPERTIES INSTALL_RPATH "$ORIGIN/../lib")
        install(TARGETS ${target} RUNTIME DESTINATION bin)
        return()
    endif()
    get_target_property(dir ${target} LIBRARY_OUTPUT_DIRECTORY)
    if(dir STREQUAL VZ_PLUGIN_DIR)
        set_target_properties(${target} PROPERTIES INSTALL_RPATH "$ORIGIN/../..")
        install(TARGETS ${target} LIBRARY DESTINATION lib/vz/plugins)
    else()
        set_target_properties(${target} PROPERTIES INSTALL_RPATH "$ORIGIN")
        install(TARGETS ${target} LIBRARY DESTINATION lib)
        _vz_install_headers(${target})
    endif()
endfunction()

# A CMake package <name> (imported target vz::<name>) and a pkg-config file <name>.pc for a
# flat library; both find the installed tree from where they lie, so the prefix may move.
function(_vz_install_package name description)
    set(dir "${CMAKE_BINARY_DIR}/package/${name}")
    set(file "$<TARGET_FILE_NAME:${name}>")
    file(GENERATE OUTPUT "${dir}/${name}Config.cmake" CONTENT
"# ${name}: ${description}
get_filename_component(_vz_prefix \"\${CMAKE_CURRENT_LIST_DIR}/../../..\" ABSOLUTE)
if(NOT TARGET vz::${name})
    add_library(vz::${name} SHARED IMPORTED)
    set_target_properties(vz::${name} PROPERTIES
        IMPORTED_LOCATION \"\${_vz_prefix}/lib/${file}\"
        INTERFACE_INCLUDE_DIRECTORIES \"\${_vz_prefix}/include\")
endif()
unset(_vz_prefix)
")
    write_basic_package_version_file("${dir}/${name}ConfigVersion.cmake"
        VERSION "${PROJECT_VERSION}" COMPATIBILITY SameMajorVersion)
    string(REGEX REPLACE "^lib" "" link_name "${name}")
    file(GENERATE OUTPUT "${dir}/${name}.pc" CONTENT
"prefix=\${pcfiledir}/../..
libdir=\${prefix}/lib
includedir=\${prefix}/include

Name: ${name}
Description: ${description}
Version: ${PROJECT_VERSION}
Libs: -L\${libdir} -l${link_name}
Cflags: -I\${includedir}
")
    install(FILES "${dir}/${name}Config.cmake" "${dir}/${name}ConfigVersion.cmake"
            DESTINATION "lib/cmake/${name}")
    install(FILES "${dir}/${name}.pc" DESTINATION lib/pkgconfig)
endfunction()

function(vz_install_rules)
    get_property(targets GLOBAL PROPERTY VZ_INSTALLED_TARGETS)
    foreach(target IN LISTS targets)
        _vz_install_target(${target})
    endforeach()
    foreach(package IN ITEMS
            "vzcam|camera access over every port: the device-access interface"
            "acquire|3D surface library: frames, profiles, range maps, frame grabbers"
            "vz3dcamera|3D camera interface"
            "vzxpeakfinder|peak finder of the 3D cameras' embedded peak data"
            "vzKroval|Kroval line decoder"
            "vzTessoval|Tessoval decoder"
            "vzcCameraLib|GigE Vision and USB3 Vision camera library")
        string(REPLACE "|" ";" fields "${package}")
        list(GET fields 0 name)
        list(GET fields 1 description)
        if(TARGET ${name})
            _vz_install_package(${name} "${description}")
        endif()
    endforeach()
endfunction()

# The installed tree as an application developer meets it (cmake/tests/install_test.sh).
if(VZ_BUILD_TESTS)
    add_test(NAME cmake_install_consumer
             COMMAND "${CMAKE_CURRENT_LIST_DIR}/tests/install_test.sh" "${CMAKE_BINARY_DIR}")
    set_tests_properties(cmake_install_consumer PROPERTIES LABELS cmake TIMEOUT 900)
endif()
