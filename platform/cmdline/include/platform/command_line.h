#ifndef PLATFORM_COMMAND_LINE_H
#define PLATFORM_COMMAND_LINE_H
/* The one command-line convention of every program, for C and C++: "-h" or "--help" prints the
 * usage on standard output and gives 0; an unknown option, an option without its value, an
 * argument too many or too few is named on standard error, followed by the usage, and gives 2,
 * and so does a variable that selects simulated devices holding a value it does not take
 * (platform/selecting_variables.h). Call from main() only (it prints, and keeps pointers into
 * argv). */
#ifdef __cplusplus
extern "C" {
#endif

/* One option a program takes. The parser fills in `value`. */
typedef struct vz_option {
    const char* name;  /* as typed: "-n", "--out" */
    const char* alias; /* another spelling of it, or NULL */
    int takes_value;   /* 1: "--out DIR" (also "--out=DIR"); 0: a flag */
    const char* value; /* out: the last value given, "" for a flag given, NULL when not given */
} vz_option;

/* The result that means: the command line is good, go on. */
#define VZ_COMMAND_LINE_GO_ON (-1)
/* No upper bound on the operands. */
#define VZ_ANY_NUMBER (-1)

/* Reads argv[1..argc) against `options` (ended by an entry with a NULL name; NULL for none).
 * Operands, the arguments that are not options, go to operands[0..*operand_count) in order; the
 * array holds argc entries. "--" ends the options, and an argument that reads as a negative
 * number ("-5", "-0.5") is an operand. With `options_first` the options end at the first operand,
 * for programs whose operands may begin with '-' (a value to write). Returns 0 or 2 when the
 * program should end with that code (having printed why), else VZ_COMMAND_LINE_GO_ON. */
int vz_parse_command_line(int argc, char** argv, const char* program, const char* usage,
                          vz_option* options, int min_operands, int max_operands, int options_first,
                          const char** operands, int* operand_count);

#ifdef __cplusplus
}

#include <optional>
#include <string>
#include <vector>

namespace platform {

// The same for C++: `options` ends with a NULL name as above; the exit code when the program
// should end, else nothing, with the operands in `operands` when it is given.
std::optional<int> parse_command_line(int argc, char** argv, const char* program, const char* usage,
                                      vz_option* options, int min_operands, int max_operands,
                                      std::vector<std::string>* operands = nullptr,
                                      bool options_first = false);

} // namespace platform
#endif
#endif
