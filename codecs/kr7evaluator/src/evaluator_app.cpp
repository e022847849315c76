// Program start-up: the application's settings key, then the dialog run modally.
#include "kr7evaluator/evaluator_app.h"

#include "kr7evaluator/evaluator_dialog.h"

#include <QCoreApplication>

bool CMFC_TemplateApp::InitInstance() {
    // The settings key of the application; the tool stores nothing under it.
    QCoreApplication::setOrganizationName(
        "Vom lokalen Anwendungs-Assistenten generierte Anwendungen");
    CMFC_TemplateDlg dlg;
    dlg.exec();
    return false;
}
