// A second program on a serial port for the tests: opens port 0 of the serial-port library
// (SERLINK_PORTS), prints "OpenCom <result>", and with "hold" keeps the port open until its
// standard input ends.
#include "platform/serlink.h"

#include <cstdio>
#include <cstring>
#include <unistd.h>

int main(int argc, char** argv) {
    int count = 0;
    if (PortInit(&count) < 0 || count < 1) {
        std::printf("no port\n");
        return 2;
    }
    const int opened = OpenCom(0);
    std::printf("OpenCom %d\n", opened);
    std::fflush(stdout);
    if (opened == 0 && argc > 1 && std::strcmp(argv[1], "hold") == 0) {
        char c;
        while (::read(STDIN_FILENO, &c, 1) > 0) {
        }
    }
    if (opened == 0)
        CloseCom(0);
    return 0;
}
