// The framework's reset handler, for models whose reset needs nothing of their own.
#include "camera/framework.h"

StatusCode set_reset(int port, const VZValue*) {
    return camera::restart_camera(port, 255);
}
