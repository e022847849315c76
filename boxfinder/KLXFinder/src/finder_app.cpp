// Program start-up: reads the user's settings (warning once when they cannot be read) and runs
// the main dialog with the real prompts and the installed remote-display archive.
#include "klxfinder/finder_app.h"

#include "klxfinder/finder_dialog.h"

#include <QCoreApplication>

bool CKLXFinderApp::InitInstance() {
    // The settings key of the framework; the finder keeps its own settings in its INI file.
    QCoreApplication::setOrganizationName("Local AppWizard-Generated Applications");
    klxfinder::QtPrompts prompts;
    std::string problem;
    klxfinder::FinderSettings settings = klxfinder::FinderSettings::for_user(&problem);
    if (!problem.empty())
        prompts.Message(nullptr,
                        QString::fromStdString("The settings could not be read (" + problem +
                                               ").\nThe default settings are used; the file is "
                                               "replaced when a setting is changed."),
                        klxfinder::PromptIcon::warning);
    klxfinder::FinderEnvironment environment;
    environment.prompts = &prompts;
    environment.settings = &settings;
    environment.archive = klxfinder::installed_archive();
    CKLXFinderDlg dialog(environment);
    dialog.exec();
    return false;
}
