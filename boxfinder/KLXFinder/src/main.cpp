// KLXFinder: finds Kelvabox PCs and serial device servers on the local network.
#include "klxfinder/finder_app.h"
#include "platform/gui_command_line.h"
#include "windowlayout/window_layout.h"

#include <QApplication>

namespace {

const char* const kUsage =
    "Usage: KLXFinder [Qt options]\n"
    "  Finds Kelvabox PCs and serial device servers on the local network, shows their\n"
    "  properties and changes their addresses, resets them and updates their firmware.\n"
    "  Settings are kept in KLXFinder.ini (group Settings: SnmpCommunity, JavaLauncher,\n"
    "  WebOpener).\n";

} // namespace

int main(int argc, char** argv) {
    platform::GuiCommandLine line;
    line.program = "KLXFinder";
    line.usage = kUsage;
    line.toolkitOptions = true;
    if (const auto code = platform::check_gui_command_line(argc, argv, line))
        return *code;
    QApplication app(argc, argv);
    QApplication::setApplicationName("KLXFinder");
    // For the desktop tests: with VZ_KLXFINDER_GEOMETRY=FILE, where the windows and controls are.
    windowlayout::startDump("VZ_KLXFINDER_GEOMETRY");
    CKLXFinderApp theApp;
    if (!theApp.InitInstance())
        return 0;
    return QApplication::exec();
}
