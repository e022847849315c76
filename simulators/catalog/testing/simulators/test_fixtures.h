#pragma once
// The simulated cameras of the test fixture plug-ins, for test programs only: their plug-ins are
// built into the test plug-in folder and never installed, so only a test run registers them, beside
// the catalogue (simulators/catalog.h), under the names SERLINK_SIMULATED lists:
//
//   vzfixture    E-generation camera whose name text selects the fixture plug-in "vzfixture"
//   vzfixture_m  M-generation camera whose name text selects the fixture plug-in "vzfixture_m"
//
// Call before the ports are enumerated, from any one thread; registering again changes nothing.
namespace simulators::testing {
void register_test_fixtures();
} // namespace simulators::testing
