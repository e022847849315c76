// The application object and the factory of the main dialog and the device browser.
#include "tavrin_app/tavrin_app.h"

#include "tavrin_app/about.h"
#include "tavrin_app/tavrin_dlg.h"
#include "vazi/windows.h"

#include <QStringList>

#include <memory>

namespace tavrin {

TavrinFactory::~TavrinFactory() = default;

TavrinDlg* TavrinFactory::CreateDlg(const QString& file_name) {
    return new TavrinDlg(file_name);
}

PvGenBrowserWnd* TavrinFactory::CreateDeviceBrowser() {
    return new PvGenBrowserWnd();
}

TavrinApp::TavrinApp(int& argc, char** argv) : QApplication(argc, argv) {
    setApplicationName("VZ_Tavrin");
    setOrganizationName("Dozive Technologies Inc");
}

bool TavrinApp::InitInstance() {
    // The first argument that is not an option names the project to open.
    QString file_name;
    const QStringList args = arguments();
    for (int i = 1; i < args.size(); ++i)
        if (!args[i].startsWith('-')) {
            file_name = args[i];
            break;
        }
    auto factory = std::make_unique<TavrinFactory>();
    std::unique_ptr<TavrinDlg> dialog(factory->CreateDlg(file_name));
    {
        SplashDlg splash(dialog->GetAppTitle());
        splash.exec();
    }
    dialog->exec();
    dialog.reset();
    factory.reset();
    return false;
}

} // namespace tavrin
