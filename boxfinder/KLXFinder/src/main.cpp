// KLXFinder: finds Kelvabox PCs and serial device servers on the local network.
#include "klxfinder/finder_app.h"

#include <QApplication>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName("KLXFinder");
    CKLXFinderApp theApp;
    if (!theApp.InitInstance())
        return 0;
    return QApplication::exec();
}
