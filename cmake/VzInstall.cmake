# Install rules, included once every folder is in: the installed tree mirrors the build tree's
# output folders (programs to bin, shared libraries to lib, plug-ins and drivers to
# lib/vz/plugins, which the plug-in loader looks in beside bin and beside the loading library,
# data to share), public headers go to include, and each flat library gets a CMake package and a
# pkg-config file. Test-only targets leave VZ_INSTALLED_TARGETS where they are declared.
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
    get_target_property(test_only ${target} VZ_TEST_ONLY)
    if(test_only)
        message(FATAL_ERROR "${target} is test code (TEST_ONLY): an installed library may not "
                            "carry its headers")
    endif()
    get_target_property(type ${target} TYPE)
    get_target_property(dirs ${target} INTERFACE_INCLUDE_DIRECTORIES)
    if(dirs)
        foreach(dir IN LISTS dirs)
            # Another target's folders taken over whole: that target's headers.
            if(dir MATCHES "^\\$<TARGET_PROPERTY:([^,>]+),INTERFACE_INCLUDE_DIRECTORIES>$")
                _vz_install_headers(${CMAKE_MATCH_1})
                continue()
            endif()
            _vz_is_source_header_dir("${dir}" own)
            if(own)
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

# Where an installed target goes, by the output folder it was built into: programs to bin,
# plug-ins and drivers (and the camera-library folders under the plug-in folder) to
# lib/vz/plugins, other shared libraries to lib.
function(_vz_install_destination target out)
    get_target_property(type ${target} TYPE)
    if(type STREQUAL "EXECUTABLE")
        set(${out} bin PARENT_SCOPE)
        return()
    endif()
    get_target_property(dir ${target} LIBRARY_OUTPUT_DIRECTORY)
    cmake_path(IS_PREFIX VZ_PLUGIN_DIR "${dir}" NORMALIZE in_plugins)
    if(dir AND in_plugins)
        file(RELATIVE_PATH sub "${VZ_PLUGIN_DIR}" "${dir}")
        set(plugin_destination lib/vz/plugins)
        if(sub)
            string(APPEND plugin_destination "/${sub}")
        endif()
        set(${out} "${plugin_destination}" PARENT_SCOPE)
    else()
        set(${out} lib PARENT_SCOPE)
    endif()
endfunction()

# The targets `target` links, also through the link interfaces of what it links (the libraries
# that end up as its run-time dependencies), into `out`.
function(_vz_link_closure target out)
    set(pending ${target})
    set(seen "")
    while(pending)
        list(POP_FRONT pending current)
        if(current IN_LIST seen)
            continue()
        endif()
        list(APPEND seen ${current})
        get_target_property(type ${current} TYPE)
        set(links "")
        if(NOT type STREQUAL "INTERFACE_LIBRARY" AND current STREQUAL target)
            get_target_property(links ${current} LINK_LIBRARIES)
        endif()
        get_target_property(interface ${current} INTERFACE_LINK_LIBRARIES)
        foreach(item IN LISTS links interface)
            # $<LINK_ONLY:x> and $<LINK_LIBRARY:feature,x,...> name targets as well.
            string(REGEX REPLACE "^\\$<LINK_ONLY:(.*)>$" "\\1" item "${item}")
            string(REGEX REPLACE "^\\$<LINK_LIBRARY:[^,>]+,(.*)>$" "\\1" item "${item}")
            string(REPLACE "," ";" names "${item}")
            foreach(name IN LISTS names)
                if(TARGET ${name})
                    get_target_property(aliased ${name} ALIASED_TARGET)
                    if(aliased)
                        set(name ${aliased})
                    endif()
                    get_target_property(imported ${name} IMPORTED)
                    if(NOT imported)
                        list(APPEND pending ${name})
                    endif()
                endif()
            endforeach()
        endforeach()
    endwhile()
    list(REMOVE_ITEM seen ${target})
    set(${out} ${seen} PARENT_SCOPE)
endfunction()

# One target's install rule. Its run-time search path holds, relative to where it lies, the
# library folder and every folder of a shared library it links (HALCON packages, which live in
# the plug-in folder), so the prefix may move.
function(_vz_install_target target)
    get_target_property(excluded ${target} EXCLUDE_FROM_ALL)
    if(excluded)
        return()
    endif()
    get_target_property(type ${target} TYPE)
    _vz_install_destination(${target} destination)
    set(folders lib)
    _vz_link_closure(${target} linked)
    foreach(library IN LISTS linked)
        get_target_property(linked_type ${library} TYPE)
        if(linked_type STREQUAL "SHARED_LIBRARY")
            _vz_install_destination(${library} folder)
            list(APPEND folders "${folder}")
        endif()
    endforeach()
    list(REMOVE_DUPLICATES folders)
    set(runpath "")
    foreach(folder IN LISTS folders)
        file(RELATIVE_PATH relative "/${destination}" "/${folder}")
        if(relative STREQUAL "")
            list(APPEND runpath "$ORIGIN")
        else()
            list(APPEND runpath "$ORIGIN/${relative}")
        endif()
    endforeach()
    set_target_properties(${target} PROPERTIES INSTALL_RPATH "${runpath}")
    if(type STREQUAL "EXECUTABLE")
        install(TARGETS ${target} RUNTIME DESTINATION bin)
    elseif(destination STREQUAL "lib")
        install(TARGETS ${target} LIBRARY DESTINATION lib)
        _vz_install_headers(${target})
    else()
        install(TARGETS ${target} LIBRARY DESTINATION "${destination}")
    endif()
endfunction()

# A CMake package <name> (imported target vz::<name>) and a pkg-config file <name>.pc for a
# library that carries the packages `requires` (a program linked with it gets their headers and
# libraries too); both find the installed tree from where they lie, so the prefix may move. A
# program linked through either finds the library where the prefix lay when it was linked,
# without LD_LIBRARY_PATH: CMake gives its build an RPATH of the imported library's folder, the
# .pc file's Libs a run path of its libdir.
function(_vz_install_package name description requires)
    set(dir "${CMAKE_BINARY_DIR}/package/${name}")
    set(file "$<TARGET_FILE_NAME:${name}>")
    set(find "")
    set(targets "")
    foreach(required IN LISTS requires)
        # Also beside this package, so that it is found however this one was (a prefix path, or
        # <name>_DIR alone).
        string(APPEND find "find_dependency(${required} ${PROJECT_VERSION} CONFIG HINTS "
                           "\"\${CMAKE_CURRENT_LIST_DIR}/../${required}\")\n")
        list(APPEND targets "vz::${required}")
    endforeach()
    if(find)
        set(find "include(CMakeFindDependencyMacro)\n${find}")
    endif()
    file(GENERATE OUTPUT "${dir}/${name}Config.cmake" CONTENT
"# ${name}: ${description}
${find}get_filename_component(_vz_prefix \"\${CMAKE_CURRENT_LIST_DIR}/../../..\" ABSOLUTE)
if(NOT TARGET vz::${name})
    add_library(vz::${name} SHARED IMPORTED)
    set_target_properties(vz::${name} PROPERTIES
        IMPORTED_LOCATION \"\${_vz_prefix}/lib/${file}\"
        INTERFACE_INCLUDE_DIRECTORIES \"\${_vz_prefix}/include\"
        INTERFACE_LINK_LIBRARIES \"${targets}\")
endif()
unset(_vz_prefix)
")
    write_basic_package_version_file("${dir}/${name}ConfigVersion.cmake"
        VERSION "${PROJECT_VERSION}" COMPATIBILITY SameMajorVersion)
    string(REGEX REPLACE "^lib" "" link_name "${name}")
    list(JOIN requires " " requires_text)
    file(GENERATE OUTPUT "${dir}/${name}.pc" CONTENT
"prefix=\${pcfiledir}/../..
libdir=\${prefix}/lib
includedir=\${prefix}/include

Name: ${name}
Description: ${description}
Version: ${PROJECT_VERSION}
Requires: ${requires_text}
Libs: -L\${libdir} -Wl,-rpath,\${libdir} -l${link_name}
Cflags: -I\${includedir}
")
    install(FILES "${dir}/${name}Config.cmake" "${dir}/${name}ConfigVersion.cmake"
            DESTINATION "lib/cmake/${name}")
    install(FILES "${dir}/${name}.pc" DESTINATION lib/pkgconfig)
endfunction()

# The test code among the libraries (VZ_TEST_ONLY), for the checks that nothing of it is
# installed (scripts/check-layers, cmake/tests/install_test.sh): one line per library, its file
# and its header folders of the source tree, tab-separated (folders ';'-separated).
function(_vz_test_code_list)
    get_property(targets GLOBAL PROPERTY VZ_TEST_ONLY_TARGETS)
    set(list "")
    foreach(target IN LISTS targets)
        get_target_property(dirs ${target} INTERFACE_INCLUDE_DIRECTORIES)
        set(own "")
        foreach(dir IN LISTS dirs)
            _vz_is_source_header_dir("${dir}" in_source)
            if(in_source)
                list(APPEND own "${dir}")
            endif()
        endforeach()
        string(APPEND list "${target}\t$<TARGET_FILE:${target}>\t${own}\n")
    endforeach()
    file(GENERATE OUTPUT "${CMAKE_BINARY_DIR}/test-code.txt" CONTENT "${list}")
endfunction()

function(vz_install_rules)
    _vz_test_code_list()
    get_property(targets GLOBAL PROPERTY VZ_INSTALLED_TARGETS)
    foreach(target IN LISTS targets)
        _vz_install_target(${target})
    endforeach()
    # Fields: name | description | packages it carries (','-separated): those its headers need,
    # and serlink for vzcam, whose programs name a port's open failure through platform/serlink.h.
    # The libraries whose headers are C++ only say so; the others compile as C.
    foreach(package IN ITEMS
            "serlink|serial-port library below the camera plug-ins: the ports by index|"
            "vzcam|camera access over every port: the device-access interface|serlink"
            "acquire|3D surface library: frames, profiles, range maps, frame grabbers (C++ only)|"
            "vz3dcamera|3D camera interface (C++ only)|acquire,vzcam"
            "vzxpeakfinder|peak finder of the 3D cameras' embedded peak data (C++ only)|acquire"
            "vzKroval|Kroval line decoder|"
            "vzTessoval|Tessoval decoder|"
            "vzcCameraLib|GigE Vision and USB3 Vision camera library|")
        string(REPLACE "|" ";" fields "${package}")
        list(GET fields 0 name)
        list(GET fields 1 description)
        set(requires "")
        list(LENGTH fields count)
        if(count GREATER 2)
            list(GET fields 2 requires)
            string(REPLACE "," ";" requires "${requires}")
        endif()
        if(TARGET ${name})
            _vz_install_package(${name} "${description}" "${requires}")
        endif()
    endforeach()
    # Data the build puts in its share folder (translations, device descriptions), and the
    # camera dialogs' resources the model generator writes beside the plug-ins.
    install(DIRECTORY "${CMAKE_BINARY_DIR}/share/" DESTINATION share OPTIONAL)
    install(CODE "
file(GLOB _vz_resources \"${VZ_PLUGIN_DIR}/*.xrc\")
if(_vz_resources)
    file(INSTALL \${_vz_resources} DESTINATION \"\${CMAKE_INSTALL_PREFIX}/share/vz\")
endif()
")
endfunction()

# The installed tree as an application developer meets it (cmake/tests/install_test.sh); not of
# a sanitizer build, whose programs need their runtime loaded first and its options beside them.
if(VZ_BUILD_TESTS AND NOT VZ_SANITIZE)
    add_test(NAME cmake_install_consumer
             COMMAND "${CMAKE_CURRENT_LIST_DIR}/tests/install_test.sh" "${CMAKE_BINARY_DIR}")
    # The longest single test: started first, so that the rest of a parallel run fills in beside it.
    set_tests_properties(cmake_install_consumer PROPERTIES LABELS cmake TIMEOUT 900 COST 1000)
endif()
