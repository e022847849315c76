// A link loss reported to a device as the core's control-lost handler reports it.
#include "vazi/testing.h"

#include "device_impl.h"

namespace vazi::testing {

void simulate_link_loss(PvDevice* device) {
    if (device != nullptr)
        device->impl().post_loss();
}

} // namespace vazi::testing
