// The kernel's arbitrary-rate interface lives in headers that clash with <termios.h>, so it has a
// file of its own.
#include "line_rate.h"

#include <asm/ioctls.h>
#include <asm/termbits.h>
#include <sys/ioctl.h>

namespace camsim {

int line_rate(int fd) {
    struct termios2 tio {};
    if (ioctl(fd, TCGETS2, &tio) != 0)
        return 0;
    return static_cast<int>(tio.c_ospeed);
}

} // namespace camsim
