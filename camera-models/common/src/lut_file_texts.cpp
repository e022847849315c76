// The getters of the LUT file commands: a file name is only written, so each reads as empty text.
#include "models/text_buffer.h"

#define VZ_HANDLER_PREFIX models
#define VZ_HANDLER_LIST "models/lut_file_texts.def"
#include "models/declare_handlers.h"

namespace {

StatusCode empty_text(VZValue* value) {
    models::g_str[0] = '\0';
    value->value.p = models::g_str;
    return 0;
}

} // namespace

StatusCode models_get_lutFileRead(int, VZValue* value) {
    return empty_text(value);
}

StatusCode models_get_lutFileSave(int, VZValue* value) {
    return empty_text(value);
}
