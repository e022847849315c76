// The test fixture plug-ins' simulated cameras registered by name.
#include "simulators/test_fixtures.h"

#include "platform/serlink_simulator.h"
#include "simulators/conveyer.h"
#include "simulators/mcam.h"

#include <memory>

namespace simulators::testing {

void register_test_fixtures() {
    platform::serlink::register_simulator("vzfixture", [] {
        auto camera = std::make_unique<ecam::ECamera>();
        conveyer::place_name_text(*camera, "vzfixture");
        return camera;
    });
    mcam::register_mcam("vzfixture_m");
}

} // namespace simulators::testing
