// A front end's library in miniature: installs a file chooser through the setter it is given
// and is then unloaded by the test, as a window library loaded for a while would be.
#include "drivers/file_chooser.h"

using Setter = orv3d::driver::FileChooserProvider (*)(orv3d::driver::FileChooserProvider);

extern "C" __attribute__((visibility("default"))) void install_chooser(Setter set) {
    set([](const orv3d::driver::OpenFileRequest& request) {
        orv3d::driver::OpenFileResult result;
        result.confirmed = true;
        result.selection.strings = {"/fixture/" + request.title};
        result.selection.file_offset = 9;
        return result;
    });
}
