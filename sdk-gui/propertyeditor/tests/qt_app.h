#pragma once
// One QApplication for a whole test program, made before the first widget.
#include <QApplication>

inline QApplication& testApplication() {
    static int argc = 1;
    static char name[] = "gui_test";
    static char* argv[] = {name, nullptr};
    static QApplication app(argc, argv);
    return app;
}
