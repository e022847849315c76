// The model name: the name of the port's root record.
#include "camera/framework.h"

StatusCode get_cameraName(int port, VZValue* value) {
    const DeviceRecord* device = camera::device_record(port);
    const PropertyRecord* root = getProperty_ByToken(device ? device->root : 0);
    value->value.p = const_cast<char*>(root ? root->name : "");
    return 0;
}
