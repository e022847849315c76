#include "model_testing/camtest.h"

#include <cstdio>

namespace model_testing {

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
    return out;
}

} // namespace model_testing
