/* vzcCameraLib from C: the name of a result code. */
#include <stdio.h>

#include "vzcCameraLib/vzcCameraLib.h"

int main(void) {
    char name[64], text[160];
    if (vzGetErrorString(0x80070000u, name, text) != 0)
        return 1;
    printf("vzcCameraLib: %s\n", name);
    return 0;
}
