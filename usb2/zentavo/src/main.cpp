// zentavo: the USB2 camera viewer.
#include "main_window.h"
#include "settings_file.h"
#include "signal_exit.h"
#include "simulated.h"

#include "platform/atomic_file.h"
#include "platform/gui_command_line.h"
#include "usb2cli/cli.h"

#include <QApplication>

#include <cstdio>
#include <filesystem>

int main(int argc, char** argv) {
    // Before the toolkit: --help needs no display.
    static const char kUsage[] =
        "Usage: zentavo [CONFIGURATION.mcf]\n"
        "The USB2 camera viewer. With a camera configuration file it binds the camera library\n"
        "that file names and applies it; without one it reads Zentavo.ini in the current folder.\n"
        "Simulated boards: VZ_USB2_SIMULATED=n (1 to 16).\n";
    if (const auto rc = usb2cli::check_command_line(argc, argv, "zentavo", kUsage, nullptr, 1))
        return *rc;
    if (argc == 2)
        if (const auto problem = configurationFileProblem(QString::fromLocal8Bit(argv[1]))) {
            std::fprintf(stderr, "zentavo: %s\n", problem->toLocal8Bit().constData());
            return 1;
        }
    if (const auto rc = platform::check_gui_display("zentavo", platform::GuiToolkit::qt))
        return *rc;
    std::string simulated;
    auto cleanUp = [&] {
        // A save still in progress (a recording a second signal cut short) leaves no temporary
        // file: the file it was to replace stays as it was.
        platform::abandon_saves_for_exit();
        std::error_code ec;
        if (!simulated.empty())
            std::filesystem::remove_all(simulated, ec);
    };
    SignalExit signalled(cleanUp);
    simulated = prepareSimulatedMachine();
    // The toolkit gets an argument list of its own: the process's arguments are the viewer's.
    int qtArgc = 1;
    char name[] = "zentavo.exe";
    char* qtArgv[] = {name, nullptr};
    QApplication app(qtArgc, qtArgv);
    signalled.listen();
    auto* window = new MyWindow(argc, argv);
    window->state().version = "2.4.2";
    window->setWindowTitle("Halvemark ZentavoUSB " + window->state().version + " Buildversion # " +
                           QString::number(61));
    window->show();
    QObject::connect(&signalled, &SignalExit::ending, window, &MyWindow::endRunningCommands);
    QObject::connect(&app, &QApplication::lastWindowClosed, &app, &QApplication::quit);
    QObject::connect(window, &MyWindow::signalNotLane, &app, &QApplication::quit);
    if (!window->showStartPicture(argc)) {
        delete window;
        cleanUp();
        signalled.endAsSignalled();
        return 1;
    }
    // A signal during the start picture ends the program before its loop runs.
    const int rc = signalled.received() ? 0 : app.exec();
    delete window;
    cleanUp();
    signalled.endAsSignalled();
    return rc;
}
