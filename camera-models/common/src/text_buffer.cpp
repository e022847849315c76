// The plug-in's one text buffer that the text getters return.
#include "models/text_buffer.h"

namespace models {

char g_str[64] = {};

} // namespace models
