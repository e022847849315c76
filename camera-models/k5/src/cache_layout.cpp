// The register cache of the plug-in, as its model's constants give it; a file of its own, so that
// a link variant that lays out its cache itself (the 32-bit register link) keeps its layout.
#include "camera/framework.h"
#include "k5/k5.h"

namespace camera {
const RegisterCacheLayout cache_layout = k5::model.cache;
}
