// One program on vzcam, vz3dcamera and vzcCameraLib, which export the same name
// `vzGetErrorString` with different signatures: each of the program's calls goes to the library
// whose header it was compiled with, in whichever order the libraries are linked. vzcam's is
// called here, vzcCameraLib's in together_cameralib.c (the two headers declare the name each its
// own way, so they go in files of their own); vz3dcamera forms its text of a failed camera-access
// call through vzcam's.
#include "vz3dcamera/vz3dcamera.h"
#include "vzcam/vzcam.h"

#include <cstdio>

extern "C" const char* cameralib_error_name(unsigned code);

int main() {
    std::printf("vzcCameraLib: %s\n", cameralib_error_name(0x80070000u));
    std::printf("vzcam: %s\n", vzGetErrorString(-1019));

    // Port 0 holds no camera (the test gives it /dev/null): a failed camera-access call, whose
    // text vz3dcamera takes from vzcam.
    vz3dcam_error err{};
    vz3dcam_open_port(0, &err);
    std::printf("vz3dcamera: %s\n", err.error.message);
    return err.failed && err.vzlib_code != 0 ? 0 : 2;
}
