/* vzTessoval from C. */
#include <stdio.h>

#include "tessoval/vzTessoval.h"

/* Prints the version as an int, which the %d needs. */
int main(void) {
    printf("vzTessoval: version %d\n", (int)vzTessoval_GetVersion());
    return 0;
}
