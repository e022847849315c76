// Module state of the E-generation handlers.
#include "egen/egen.h"

namespace egen {

ReadoutCycles readout{};

} // namespace egen
