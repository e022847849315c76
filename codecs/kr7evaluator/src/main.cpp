// KR7Evaluator: shows what the Kroval coding of the cameras does to an 8-bit image.
#include "kr7evaluator/evaluator_app.h"

#include <QApplication>

int main(int argc, char** argv) {
    QApplication::setAttribute(Qt::AA_EnableHighDpiScaling);
    QApplication app(argc, argv);
    QApplication::setApplicationName("KR7 Evaluator");
    QApplication::setApplicationVersion("0.0.1");
    CMFC_TemplateApp theApp;
    if (!theApp.InitInstance()) {
        return 0;
    }
    return QApplication::exec();
}
