#pragma once
// The three image operators, reached only through the registration.
#include "halcon/hpackage.h"

namespace velzora {

Herror CIPvzKRDemod(Hproc_handle proc);
Herror CIPvzKRDemodColor(Hproc_handle proc);
Herror CIPDetectLaserLine(Hproc_handle proc);

} // namespace velzora
