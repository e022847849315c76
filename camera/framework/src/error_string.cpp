// The exported text of a status code, from the framework's one table of status texts.
#include "camera/device_access.h"
#include "camera/status_texts.h"

VZ_C_API const char* vzGetErrorString(int code) {
    return camera::status_text(code);
}
