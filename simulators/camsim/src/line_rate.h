#pragma once
// The rate a terminal is set to, arbitrary rates included.
namespace camsim {

// The output rate of the terminal open as `fd`, or 0 when it cannot be read.
int line_rate(int fd);

} // namespace camsim
