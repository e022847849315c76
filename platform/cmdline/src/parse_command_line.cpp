// The shared command-line parser: options from the program's table, operands counted, the
// variables that select simulated devices checked, help and refusals printed in one wording for
// every program.
#include "platform/command_line.h"
#include "platform/selecting_variables.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

bool is_help(const char* arg) {
    return std::strcmp(arg, "-h") == 0 || std::strcmp(arg, "--help") == 0;
}

// "-5", "-0.5", "-.5": a value, not an option.
bool is_negative_number(const char* arg) {
    if (arg[0] != '-')
        return false;
    const char* p = arg + 1;
    if (*p == '.')
        ++p;
    // One digit after the optional dot decides, so "-5x" counts as a value too, and an option
    // spelled "-3" in a table would never be matched. The cast is needed because isdigit is
    // undefined for negative char values.
    return std::isdigit(static_cast<unsigned char>(*p)) != 0;
}

// Compares exactly `length` characters, since `text` may run on into "=DIR". The equal-length test
// keeps "--ou" from matching "--out".
bool spelled(const vz_option& option, const char* text, std::size_t length) {
    const auto same = [&](const char* name) {
        return name != nullptr && std::strlen(name) == length &&
               std::strncmp(name, text, length) == 0;
    };
    return same(option.name) || same(option.alias);
}

} // namespace

// Walks the whole line even after a problem, because a later help request still wins. Returns 0
// after help, 2 after a refusal, otherwise VZ_COMMAND_LINE_GO_ON. Option values and operands point
// into argv, so they last only as long as its strings. `operands` needs room for max_operands
// entries, or for argc - 1 if that is fewer or any number is allowed.
extern "C" int vz_parse_command_line(int argc, char** argv, const char* program, const char* usage,
                                     vz_option* options, int min_operands, int max_operands,
                                     int options_first, const char** operands, int* operand_count) {
    std::string error; // the first problem met; help, wherever it stands, wins over it
    bool help = false;
    bool options_ended = false;
    int count = 0;
    for (int i = 1; i < argc; ++i) {
        const char* arg = argv[i];
        // A lone "-" is an operand, and so is everything once options have ended, including a
        // second "--".
        const bool option =
            !options_ended && arg[0] == '-' && arg[1] != '\0' && !is_negative_number(arg);
        if (!option) {
            if (options_first)
                options_ended = true;
            if (max_operands != VZ_ANY_NUMBER && count >= max_operands) {
                if (error.empty())
                    error = std::string("unexpected argument \"") + arg + "\"";
            } else {
                operands[count++] = arg;
            }
            continue;
        }
        if (std::strcmp(arg, "--") == 0) {
            options_ended = true;
            continue;
        }
        if (is_help(arg)) {
            help = true;
            continue;
        }
        // "--out=DIR" names the option up to the '='.
        const char* equals = arg[1] == '-' ? std::strchr(arg, '=') : nullptr;
        // For "--out=d" the length is 5, leaving "--out". With a single dash the '=' stays in the
        // name, so "-n=5" is looked up whole.
        const std::size_t length =
            equals ? static_cast<std::size_t>(equals - arg) : std::strlen(arg);
        vz_option* found = nullptr;
        // The search does not stop at a match, so the later of two entries with the same spelling
        // is used.
        for (vz_option* o = options; o != nullptr && o->name != nullptr; ++o)
            if (spelled(*o, arg, length))
                found = o;
        const std::string name(arg, length);
        if (found == nullptr) {
            if (error.empty())
                error = "unknown option \"" + name + "\"";
            continue;
        }
        if (!found->takes_value) {
            if (equals != nullptr && error.empty())
                error = "option \"" + name + "\" takes no value";
            // An empty string marks a flag as given; null means it never appeared.
            found->value = "";
        } else if (equals != nullptr) {
            found->value = equals + 1;
        } else if (i + 1 < argc) {
            // The next argument is taken whatever it looks like, so "-n -h" gives -n the value
            // "-h" and asks for no help.
            found->value = argv[++i];
        } else if (error.empty()) {
            error = "option \"" + name + "\" needs a value";
        }
    }
    *operand_count = count;
    if (help) {
        std::fputs(usage, stdout);
        return 0;
    }
    // With a minimum of 2, one operand gives the singular wording and none the plural.
    if (error.empty() && count < min_operands)
        error = min_operands - count == 1 ? "an argument is missing" : "arguments are missing";
    if (!error.empty()) {
        std::fprintf(stderr, "%s: %s\n%s", program, error.c_str(), usage);
        return 2;
    }
    // The variables that select simulated devices belong to the command line as well.
    if (const std::string problem = platform::selecting_variables_problem(); !problem.empty()) {
        std::fprintf(stderr, "%s: %s\n", program, problem.c_str());
        return 2;
    }
    return VZ_COMMAND_LINE_GO_ON;
}

namespace platform {

std::optional<int> parse_command_line(int argc, char** argv, const char* program, const char* usage,
                                      vz_option* options, int min_operands, int max_operands,
                                      std::vector<std::string>* operands, bool options_first) {
    // argv[0] is never an operand, so at most argc - 1 entries are filled, whatever max_operands
    // is.
    std::vector<const char*> found(static_cast<std::size_t>(argc) + 1);
    int count = 0;
    const int code =
        vz_parse_command_line(argc, argv, program, usage, options, min_operands, max_operands,
                              options_first ? 1 : 0, found.data(), &count);
    // After help or a refusal `operands` keeps its old contents, though option values may already
    // be set.
    if (code != VZ_COMMAND_LINE_GO_ON)
        return code;
    if (operands != nullptr)
        operands->assign(found.begin(), found.begin() + count);
    return std::nullopt;
}

} // namespace platform
