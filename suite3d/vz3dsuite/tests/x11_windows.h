#pragma once
// The suite's tests see the X display through the shared test display helpers.
#include "platform/x_display.h"

namespace suite3d_test {

using platform::testing::Screenshot;
using platform::testing::WindowGeometry;
using platform::testing::X11Windows;

} // namespace suite3d_test
