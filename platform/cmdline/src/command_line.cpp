// The command line of the demos that take no arguments, on the shared parser.
#include "platform/command_line.h"
#include "platform/demo_command_line.h"

#include <vector>

extern "C" int vz_demo_command_line(int argc, char** argv, const char* program, const char* usage) {
    std::vector<const char*> operands(static_cast<std::size_t>(argc) + 1);
    int count = 0;
    return vz_parse_command_line(argc, argv, program, usage, nullptr, 0, 0, 0, operands.data(),
                                 &count);
}
