// vz3dcamera from C++ through its owning classes: a port that does not exist raises the
// library's exception, whose type information comes from the packages vz3dcamera requires.
#include "vz3dcam/camera.h"

#include <cstdio>
#include <exception>

int main() {
    vz3dcam_error err{};
    std::printf("vz3dcamera: version %d\n", vz3dcam_get_dll_version(&err));
    try {
        vz3dcam::open_port(vz3dcam::get_num_ports() + 7);
    } catch (const std::exception& e) {
        std::printf("vz3dcamera: refused: %s\n", e.what());
        return 0;
    }
    return 1;
}
