// zentavo: the USB2 camera viewer.
#include "main_window.h"
#include "simulated.h"

#include <QApplication>

#include <filesystem>

int main(int argc, char** argv) {
    const std::string simulated = prepareSimulatedMachine();
    auto cleanUp = [&] {
        std::error_code ec;
        if (!simulated.empty())
            std::filesystem::remove_all(simulated, ec);
    };
    // The toolkit gets an argument list of its own: the process's arguments are the viewer's.
    int qtArgc = 1;
    char name[] = "zentavo.exe";
    char* qtArgv[] = {name, nullptr};
    QApplication app(qtArgc, qtArgv);
    auto* window = new MyWindow(argc, argv);
    window->state().version = "2.4.2";
    window->setWindowTitle("Halvemark ZentavoUSB " + window->state().version + " Buildversion # " +
                           QString::number(61));
    window->show();
    QObject::connect(&app, &QApplication::lastWindowClosed, &app, &QApplication::quit);
    QObject::connect(window, &MyWindow::signalNotLane, &app, &QApplication::quit);
    if (!window->showStartPicture(argc)) {
        delete window;
        cleanUp();
        return 1;
    }
    const int rc = app.exec();
    delete window;
    cleanUp();
    return rc;
}
