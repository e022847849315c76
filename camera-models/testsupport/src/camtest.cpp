// camtest run on a model's simulated camera through a pipe, and the check of the names it prints.
#include "model_testing/camtest.h"

#include <gtest/gtest.h>

#include <cstdio>

namespace model_testing {

// Runs the program through a shell pipe and hands back the text it wrote to standard output. The
// name check builds on this, starting the program once for each property and searching the
// returned text.
std::string run_camtest(const std::string& camtest, const std::string& model,
                        const std::string& args) {
    const std::string command = "env SERLINK_PORTS= SERLINK_SIMULATED=" + model + " " + camtest +
                                " " + args + " 2>/dev/null";
    std::string out;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buf[4096];
        for (size_t n; (n = fread(buf, 1, sizeof buf, pipe)) > 0;)
            out.append(buf, n);
        pclose(pipe);
    }
    // If the pipe could not be opened the text is still empty, so a caller's search fails instead
    // of crashing.
    return out;
}

void expect_camtest_names(const std::string& camtest, const std::string& stem,
                          const std::string& name, const std::string& dialog,
                          const std::string& resource) {
    const struct {
        const char* property;
        std::string value;
    } names[] = {{"CameraName", name},
                 {"DLLName", stem + ".dll"},
                 {"XMLDialog", dialog},
                 {"XMLResource", resource}};
    for (const auto& n : names) {
        const std::string out = run_camtest(camtest, stem, std::string("0 ") + n.property);
        // The closing newline makes the whole value count: an expected "AB" does not match a
        // printed "ABC".
        EXPECT_NE(out.find("Type : String\nValue: " + n.value + "\n"), std::string::npos)
            << stem << " " << n.property << ":\n"
            << out;
    }
}

} // namespace model_testing
