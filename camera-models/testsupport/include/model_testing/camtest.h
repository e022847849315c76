#pragma once
// The camtest program on a model's simulated camera: what it prints for `args` with that camera as
// the only port (SERLINK_SIMULATED=<model>), standard error left out.
#include <string>

namespace model_testing {

std::string run_camtest(const std::string& camtest, const std::string& model,
                        const std::string& args);

// Expects camtest to print the plug-in's CameraName, DLLName (<stem>.dll), XMLDialog and
// XMLResource as given.
void expect_camtest_names(const std::string& camtest, const std::string& stem,
                          const std::string& name, const std::string& dialog,
                          const std::string& resource);

} // namespace model_testing
