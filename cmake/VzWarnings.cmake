include_guard(GLOBAL)

# Several results are exact single-precision figures: no contraction into FMA, no fast math,
# no host-specific instruction sets.
add_compile_options(
    -Wall
    -Wextra
    -ffp-contract=off)

if(VZ_SANITIZE)
    add_compile_options(-fsanitize=${VZ_SANITIZE} -fno-omit-frame-pointer -fno-sanitize-recover=all)
    add_link_options(-fsanitize=${VZ_SANITIZE})
    include("${CMAKE_CURRENT_LIST_DIR}/sanitizers/keep_loaded.cmake")
endif()

if(VZ_BUILD_FUZZERS)
    # Coverage instrumentation everywhere; only fuzz targets link the fuzzer's main.
    add_compile_options(-fsanitize=fuzzer-no-link)
endif()
