#pragma once
// camtest run as a program on the simulated camera of a model, for the checks that go through
// the whole path a user takes (camtest, vzcam, the plug-in, serlink).
#include <string>

namespace model_testing {

// camtest's standard output for `args` with the simulated camera of `model` on port 0; `camtest`
// is the program's path.
std::string run_camtest(const std::string& camtest, const std::string& model,
                        const std::string& args);

// The value camtest prints for `property` (the text after "Value: "), or its whole output when it
// prints none, so that a failed check shows why.
std::string camtest_value(const std::string& camtest, const std::string& model,
                          const std::string& property);

} // namespace model_testing
