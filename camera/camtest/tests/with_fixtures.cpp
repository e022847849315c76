// camtest as its tests run it: the same program, with the test fixtures' cameras registered
// before main beside the catalogue that camtest registers itself. The installed camtest does not
// know them: their plug-ins exist in the test run only.
#include "simulators/test_fixtures.h"

namespace {
const bool g_registered = (simulators::testing::register_test_fixtures(), true);
} // namespace
