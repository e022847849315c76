/* A C program built with pkg-config against an installed tree: the camera library's result
 * texts and the line decoder's version, from the installed headers and libraries alone. */
#include <stdio.h>

#include "vzKroval/vzKroval.h"
#include "vzcCameraLib/vzcCameraLib.h"

int main(void) {
    char name[64], text[160];
    if (vzGetErrorString(0x80070000u, name, text) != 0)
        return 1;
    printf("vzcCameraLib: %s\n", name);
    printf("vzKroval: version %d\n", (int)vzKroval_GetVersion());
    return 0;
}
