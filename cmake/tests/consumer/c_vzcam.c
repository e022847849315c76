/* vzcam from C: the name of the camera on port 0, read through the plug-in that the library finds
 * beside itself in the installed tree. */
#include <stdio.h>

#include "vzcam/vzcam.h"

int main(void) {
    int ports = 0;
    StatusCode status = vzPortInit(&ports);
    if (status >= 0 && ports < 1)
        status = -1020;
    if (status >= 0)
        status = vzDeviceOpen(0);
    if (status < 0) {
        printf("vzcam failed: %s\n", vzGetErrorString(status));
        return 1;
    }
    char name[64] = {0};
    status = vzDevice_GetProperty_String(0, vzProperty_ParseName(0, "CameraName"), name,
                                         (int)sizeof name);
    vzDeviceClose(0);
    if (status < 0) {
        printf("vzcam failed: %s\n", vzGetErrorString(status));
        return 2;
    }
    printf("vzcam: %s\n", name);
    return 0;
}
