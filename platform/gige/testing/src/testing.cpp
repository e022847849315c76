// The core's test support: the control holder.
#include "platform/gige/testing.h"

#include <arv.h>

namespace platform::gige::testing {

// Opens a second Aravis connection to the camera, whose object keeps control until the destructor
// drops its reference. An address that does not parse, or a connection that fails, leaves the
// device null, and holds() then gives false.
ControlHolder::ControlHolder(const std::string& address) {
    GInetAddress* camera = g_inet_address_new_from_string(address.c_str());
    if (camera == nullptr)
        return;
    GInetAddress* host = g_inet_address_new_from_string("127.0.0.1");
    ArvDevice* device = arv_gv_device_new(host, camera, nullptr);
    g_object_unref(host);
    g_object_unref(camera);
    device_ = device;
}

ControlHolder::~ControlHolder() {
    if (device_ != nullptr)
        g_object_unref(static_cast<ArvDevice*>(device_));
}

bool ControlHolder::holds() const {
    return device_ != nullptr && arv_gv_device_is_controller(ARV_GV_DEVICE(device_));
}

} // namespace platform::gige::testing
