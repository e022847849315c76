/* A program as the headers of an earlier release built it: its calls name vzcCameraLib's plain
 * names under the library's version, as a `.symver` directive of that header made them. */
#include <stdio.h>

/* The header without the bindings of today's, as they were not there then. */
#define VZ_BUILDING_VZCCAMERALIB
#include "vzcCameraLib/vzcCameraLib.h"

__asm__(".symver vzGetErrorString,vzGetErrorString@VZC_1");

int main(void) {
    char name[64], text[160];
    if (vzGetErrorString(0x80070000u, name, text) != 0)
        return 2;
    printf("vzcCameraLib: %s\n", name);
    return 0;
}
