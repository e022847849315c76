#pragma once
// What the E and M register links share above the block protocol: the handshake, opening and
// closing a port, and switching camera and port to another baud rate through the camera's command
// register. Each link defines `variant` with what differs between them.
#include "camera/framework.h"

#include <span>

namespace camera::reglink {

// The query, answer and set codes of one rate in the command register.
struct RateCodes {
    int baud;
    uint32_t query, answer, set;
};

// In the order of the port library's mask bits.
inline constexpr RateCodes kRates[] = {
    {9600, 192, 193, 194},   {19200, 195, 196, 197},  {38400, 198, 199, 200},
    {57600, 201, 202, 203},  {115200, 206, 207, 208}, {230400, 209, 210, 211},
    {460800, 215, 216, 217}, {921600, 218, 219, 220}, {1500000, 221, 222, 223},
};

inline constexpr uint32_t kRequestConfirmation = 204;
inline constexpr uint32_t kConfirm = 205;
inline constexpr uint32_t kConfirmed = 'Z';

struct Variant {
    uint8_t greeting_answer; // the camera's answer to the greeting
    // Rates tried, fastest first, when the camera does not answer at the port's current rate.
    std::span<const int> search_order;
    // The model init the open calls once the register cache exists.
    StatusCode (*model_init)(int port);
    // A value written to and read from the command register, in the register's own width.
    StatusCode (*write_command)(int port, uint32_t value);
    StatusCode (*read_command)(int port, uint32_t* value);
    // The camera's time to follow a rate change before it is asked to confirm (0: no wait).
    int settle_ms;
};

// Defined by the link.
extern const Variant variant;

} // namespace camera::reglink
