# cmake -DINPUT=<file> -DOUTPUT=<file.cpp> -DNAME=<symbol> -P embed_file.cmake
# Writes the bytes of INPUT as `const unsigned char NAME[]` and `const size_t NAME_size` in the
# namespace vz3dsuite::resources.
file(READ "${INPUT}" hex HEX)
string(LENGTH "${hex}" digits)
math(EXPR size "${digits} / 2")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
string(REPEAT "0x[0-9a-f][0-9a-f]," 12 line)
string(REGEX REPLACE "(${line})" "\\1\n    " bytes "${bytes}")
get_filename_component(input_name "${INPUT}" NAME)
file(WRITE "${OUTPUT}.tmp"
     "// Generated from ${input_name} by embed_file.cmake; do not edit.\n"
     "#include <cstddef>\n\n"
     "namespace vz3dsuite::resources {\n"
     "extern const unsigned char ${NAME}[] = {\n    ${bytes}\n};\n"
     "extern const std::size_t ${NAME}_size = ${size};\n"
     "} // namespace vz3dsuite::resources\n")
file(COPY_FILE "${OUTPUT}.tmp" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.tmp")
