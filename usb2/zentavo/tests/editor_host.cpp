// The viewer's main window with its configuration-file editor open, for the tests that drive the
// editor with real input (the viewer opens it only through its slots, from no menu):
// zentavo_editor_host merge|swap REPORT writes "X Y" to the file REPORT, the place of the
// editor's client area in the main window's, once the editor is shown, and a line "closed" after
// it once the editor has been closed.
#include "config_editor.h"
#include "main_window.h"

#include <QApplication>
#include <QFile>
#include <QTimer>

#include <cstdio>
#include <cstring>

int main(int argc, char** argv) {
    const bool merge = argc == 3 && std::strcmp(argv[1], "merge") == 0;
    if (argc != 3 || (!merge && std::strcmp(argv[1], "swap") != 0)) {
        std::fprintf(stderr, "Usage: zentavo_editor_host merge|swap REPORT\n");
        return 2;
    }
    const QString report = QString::fromLocal8Bit(argv[2]);
    int qtArgc = 1;
    char name[] = "zentavo.exe";
    char* qtArgv[] = {name, nullptr};
    QApplication app(qtArgc, qtArgv);
    auto* window = new MyWindow(1, qtArgv);
    window->setWindowTitle("Zentavo editor host");
    window->show();
    QObject::connect(&app, &QApplication::lastWindowClosed, &app, &QApplication::quit);
    QTimer::singleShot(0, window, [&] {
        if (merge)
            window->openConfigFileEditMerge();
        else
            window->openConfigFileEditSwap();
        const QWidget* editor = window->configEditor();
        QFile out(report);
        if (editor == nullptr || !out.open(QIODevice::WriteOnly)) {
            std::fprintf(stderr, "zentavo_editor_host: the editor did not open\n");
            app.exit(1);
            return;
        }
        const QPoint at = editor->mapTo(window, QPoint(0, 0));
        out.write(QByteArray::number(at.x()) + " " + QByteArray::number(at.y()) + "\n");
        out.close();
        auto* closed = new QTimer(window);
        QObject::connect(closed, &QTimer::timeout, window, [window, closed, report] {
            if (window->configEditor() != nullptr)
                return;
            closed->stop();
            QFile told(report);
            if (told.open(QIODevice::Append))
                told.write("closed\n");
        });
        closed->start(50);
    });
    const int rc = app.exec();
    delete window;
    return rc;
}
