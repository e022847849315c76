#pragma once
// The Tessoval camera's on-board coder for CodedCamera: the three column thirds of the image as
// the three components of an RVL codestream (built with the test-only RVL encoder, so only
// tests have this camera).
#include "gigevision/coded_camera.h"

namespace simulators::gigevision {

ImageCoder TessovalCoder();

} // namespace simulators::gigevision
