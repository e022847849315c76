// The register link under the engine for the variants that export vzRead and vzWrite (16-bit
// addresses, the basic engine).
#include "camera/framework.h"

namespace {

// vzRead and vzWrite have C linkage; the engine calls them through these.
StatusCode link_read(int port, uint32_t address, void* data, int length) {
    return vzRead(port, address, data, length);
}

StatusCode link_write(int port, uint32_t address, const void* data, int length) {
    return vzWrite(port, address, data, length);
}

} // namespace

namespace camera {
const RegisterLink& register_link() {
    static constexpr RegisterLink link{link_read, link_write, false};
    return link;
}
} // namespace camera
