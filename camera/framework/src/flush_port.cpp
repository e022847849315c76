// The flush every link variant offers: up to ten waiting bytes are drained.
#include "camera/block_link.h"
#include "camera/framework.h"

StatusCode flushPort(int port) {
    return camera::blocklink::drain(port, 10);
}

VZ_C_API StatusCode vzFlushPort(int port) {
    return flushPort(port);
}
