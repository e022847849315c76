// The register cache of the plug-in, as its model's constants give it: in a file of its own, so
// that a plug-in whose link carries its own layout (the nibble link) links the module without it.
#include "camera/framework.h"
#include "k5/k5.h"

namespace camera {
const RegisterCacheLayout cache_layout = k5::model.cache;
}
