// One program on vzcam, vz3dcamera and vzcCameraLib, which export the same name
// `vzGetErrorString` with different signatures: each library's error text comes from its own
// definition. The program's own reference goes to vzcCameraLib (together_cameralib.c, linked
// first); vzcam's is asked of vzcam alone; vz3dcamera forms its text of a failed camera-access
// call through vzcam's.
#include "vz3dcamera/vz3dcamera.h"

#include <cstdio>
#include <dlfcn.h>

extern "C" const char* cameralib_error_name(unsigned code);

int main() {
    std::printf("vzcCameraLib: %s\n", cameralib_error_name(0x80070000u));

    void* vzcam = dlopen("libvzcam.so", RTLD_NOW | RTLD_NOLOAD);
    auto* vzcam_text =
        vzcam ? reinterpret_cast<const char* (*)(int)>(dlsym(vzcam, "vzGetErrorString")) : nullptr;
    if (vzcam_text == nullptr)
        return 1;
    std::printf("vzcam: %s\n", vzcam_text(-1019));

    // Port 0 holds no camera (the test gives it /dev/null): a failed camera-access call, whose
    // text vz3dcamera takes from vzcam.
    vz3dcam_error err{};
    vz3dcam_open_port(0, &err);
    std::printf("vz3dcamera: %s\n", err.error.message);
    return err.failed && err.vzlib_code != 0 ? 0 : 2;
}
