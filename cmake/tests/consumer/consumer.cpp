// A C++ program built with find_package against an installed tree: it reads the name of the
// camera on port 0 through vzcam (the installed plug-ins answer), makes a frame in acquire, and
// calls into vz3dcamera, vzxpeakfinder, vzTessoval and vzKroval. (vzcCameraLib stands apart: its
// result-text call has vzcam's name, so it has a program of its own, consumer.c.)
#include "acquire/frame.h"
#include "tessoval/vzTessoval.h"
#include "vz3dcamera/vz3dcamera.h"
#include "vzKroval/vzKroval.h"
#include "vzcam/vzcam.h"
#include "vzxpeakfinder/vzxpeakfinder.h"

#include <cstdio>

int main() {
    int ports = 0;
    if (vzPortInit(&ports) < 0 || ports < 1 || vzDeviceOpen(0) < 0)
        return 1;
    char name[64] = {};
    const PropertyToken token = vzProperty_ParseName(0, "CameraName");
    const int read = vzDevice_GetProperty_String(0, token, name, sizeof name);
    vzDeviceClose(0);
    if (read < 0)
        return 2;
    std::printf("vzcam: %s\n", name);

    orv3d_error err{};
    orv3d::core::Frame* frame = nullptr;
    if (orv3d_frame_new(64, 32, 1, &frame, &err) != 0)
        return 3;
    std::printf("acquire: frame %d wide\n", orv3d_frame_get_width(frame, &err));
    orv3d_frame_release(frame, &err);

    vz3dcam_error camera_err{};
    std::printf("vz3dcamera: version %d\n", vz3dcam_get_dll_version(&camera_err));
    std::printf("vzxpeakfinder: a null handle gives %d\n",
                orv3d_vzx_peak_finder_check_validity(nullptr, &err));
    std::printf("vzTessoval: version %d\n", vzTessoval_GetVersion());
    std::printf("vzKroval: version %d\n", vzKroval_GetVersion());
    return 0;
}
