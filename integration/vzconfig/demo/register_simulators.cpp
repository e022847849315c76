// Offers the simulated cameras to the C demo program (SERLINK_SIMULATED names them).
#include "simulators/catalog.h"

extern "C" void vzconfig_demo_register_simulators(void) {
    simulators::register_catalog();
}
