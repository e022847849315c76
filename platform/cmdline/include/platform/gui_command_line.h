#pragma once
// The command line of a GUI program. Before the toolkit starts: "-h" or "--help" prints the usage
// and ends the program with 0, also where there is no display; a variable that selects simulated
// devices holding a value it does not take ends it with 2 (platform/selecting_variables.h); and a
// program without a display ends with a message and 1 rather than the toolkit's abort. After the
// toolkit has taken its own options (-platform, -display, -style, ...): an option left over, or an
// argument beyond those the program takes, is refused with 2. Call from main() only.
#include <optional>

namespace platform {

// The exit code when the program should end now, or nothing to go on. Usage goes to standard
// output, errors to standard error, each beginning with `program`.
std::optional<int> check_gui_command_line(int argc, char** argv, const char* program,
                                          const char* usage);

// The exit code 2 when an argument is an option (the toolkit took its own already) or one more
// than the `max_operands` the program takes, or nothing.
std::optional<int> refuse_unknown_arguments(int argc, char** argv, const char* program,
                                            const char* usage, int max_operands = 0);

} // namespace platform
