/* vzKroval from C. */
#include <stdio.h>

#include "vzKroval/vzKroval.h"

/* Prints the library's version, cast to int to match %d. */
int main(void) {
    printf("vzKroval: version %d\n", (int)vzKroval_GetVersion());
    return 0;
}
