// The fixture's fake camera and the device connected to it.
#include "fixture.h"

namespace vazi_test {
namespace {
const bool g_private = sim::enter_private_network();
}
bool private_network() {
    return g_private;
}
} // namespace vazi_test
