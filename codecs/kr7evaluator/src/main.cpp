// KR7Evaluator: shows what the Kroval coding of the cameras does to an 8-bit image.
#include "kr7evaluator/evaluator_app.h"
#include "platform/gui_command_line.h"

#include <QApplication>

namespace {

// Checks the command line, sets up Qt and runs the dialog to its end.
const char* const kUsage =
    "Usage: KR7Evaluator [Qt options]\n"
    "  Shows what the Kroval line coding of the cameras does to an 8-bit image: the image is\n"
    "  coded and decoded again, and the two are shown side by side.\n";

} // namespace

int main(int argc, char** argv) {
    platform::GuiCommandLine line;
    line.program = "KR7Evaluator";
    line.usage = kUsage;
    line.toolkitOptions = true;
    // A returned code ends the program here, before any Qt object exists.
    if (const auto code = platform::check_gui_command_line(argc, argv, line))
        return *code;
    // Qt reads this attribute while QApplication is constructed, so it must be set first.
    QApplication::setAttribute(Qt::AA_EnableHighDpiScaling);
    QApplication app(argc, argv);
    QApplication::setApplicationName("KR7 Evaluator");
    QApplication::setApplicationVersion("0.0.1");
    CMFC_TemplateApp theApp;
    // InitInstance returns false once the dialog has closed, which gives exit code 0.
    if (!theApp.InitInstance()) {
        return 0;
    }
    return QApplication::exec();
}
