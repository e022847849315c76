#pragma once
// The Norrel-C9 replacements (c9.def): no line masks; everything else is the classic module's.
#include "classic/classic.h"

namespace classic_c9 {

struct ModelConstants {};
extern const ModelConstants model;

} // namespace classic_c9
