#ifndef PLATFORM_DEMO_COMMAND_LINE_H
#define PLATFORM_DEMO_COMMAND_LINE_H
/* The command line of a demo program that takes no arguments, for C and C++: "-h" or "--help"
 * prints `usage` and gives 0, any other argument is refused on standard error with 2, and -1
 * means go on. Call from main() only. */
#ifdef __cplusplus
extern "C" {
#endif

int vz_demo_command_line(int argc, char** argv, const char* program, const char* usage);

#ifdef __cplusplus
}
#endif
#endif
