#include "models/text_buffer.h"

namespace models {

char g_str[64] = {};

} // namespace models
