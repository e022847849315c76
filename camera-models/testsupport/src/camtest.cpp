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

std::string camtest_value(const std::string& camtest, const std::string& model,
                          const std::string& property) {
    const std::string out = run_camtest(camtest, model, "0 " + property);
    const size_t at = out.rfind("Value: ");
    if (at == std::string::npos)
        return out;
    const size_t end = out.find('\n', at);
    return out.substr(at + 7, end == std::string::npos ? std::string::npos : end - at - 7);
}

} // namespace model_testing
