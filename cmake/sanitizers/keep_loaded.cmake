# Sanitizer builds: every program carries the dlclose of keep_loaded.c, so that the modules named
# in VZ_SANITIZER_KEEP_LOADED stay loaded to the end and the leak check at exit sees them whole.
add_library(vz_sanitizer_keep_loaded OBJECT "${CMAKE_CURRENT_LIST_DIR}/keep_loaded.c")
target_link_libraries(vz_sanitizer_keep_loaded PUBLIC ${CMAKE_DL_LIBS})
# Exported, so that it takes precedence over the sanitizer runtime's and the C library's for the
# modules loaded later.
target_link_options(vz_sanitizer_keep_loaded INTERFACE "-Wl,--export-dynamic-symbol=dlclose")
link_libraries("$<$<STREQUAL:$<TARGET_PROPERTY:TYPE>,EXECUTABLE>:vz_sanitizer_keep_loaded>")
