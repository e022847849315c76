/* vzcCameraLib's result names for together.cpp, apart from vzcam's declarations of the same name.
 */
#include "vzcCameraLib/vzcCameraLib.h"

const char* cameralib_error_name(unsigned code);

const char* cameralib_error_name(unsigned code) {
    static char name[64], text[160];
    return vzGetErrorString(code, name, text) == 0 ? name : "(none)";
}
