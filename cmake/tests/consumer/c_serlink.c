/* serlink from C: the ports it finds (SERLINK_PORTS, here the installed camsim's) and the name
 * of the first. */
#include <stdio.h>

#include "platform/serlink.h"

int main(void) {
    int ports = 0;
    int status = PortInit(&ports);
    if (status < 0 || ports < 1) {
        printf("serlink failed: %d (%d ports)\n", status, ports);
        return 1;
    }
    char manufacturer[64] = "", name[64] = "";
    int manufacturer_length = (int)sizeof manufacturer, name_length = (int)sizeof name;
    int version = 0, type = 0;
    status = PortInfo(0, manufacturer, &manufacturer_length, name, &name_length, &version, &type);
    if (status < 0) {
        printf("serlink failed: %d\n", status);
        return 2;
    }
    printf("serlink: %d ports, port 0 %s\n", ports, name);
    return 0;
}
