#pragma once
// The M-generation register link: 32-bit register addresses, chunks of at most 32 bytes, the 'M'
// handshake and the baud-rate command register at 0x20000000 (4-byte values). A plug-in of this
// generation links `camera_plugin_mlink`, runs the extended property engine and defines
// `handler_init` in place of `board_init`. The link carries the register cache layout itself
// (4120 entries, addresses 0-4119); registers at high addresses always go to the camera.
#include "camera/framework.h"

VZ_C_API StatusCode vzRead2(int port, uint32_t address, void* buffer, int length);
VZ_C_API StatusCode vzWrite2(int port, uint32_t address, const void* buffer, int length);

// Like flushPort, but drains up to 100 bytes and prints their number ("i: %d"); for handlers
// after long camera commands. -1019 when the line went quiet, 0 after 100 bytes.
StatusCode flushPortFull(int port);

// Model init of an M-link plug-in, called once by vzDeviceOpen after the register cache exists.
StatusCode handler_init(int port);

namespace camera::mlink {
constexpr uint32_t kCommandRegister = 0x20000000;
}
