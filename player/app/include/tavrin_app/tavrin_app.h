// The stream player program: its application object, whose start-up shows the splash window and
// then runs the main dialog until the user ends it, and the factory of the main dialog and of its
// "Device control" window.
//
// GUI thread only.
#pragma once

#include <QApplication>
#include <QString>

class PvGenBrowserWnd;

namespace tavrin {

class TavrinDlg;

class TavrinFactory {
public:
    virtual ~TavrinFactory();
    TavrinDlg* CreateDlg(const QString& file_name);
    PvGenBrowserWnd* CreateDeviceBrowser();
};

class TavrinApp : public QApplication {
public:
    TavrinApp(int& argc, char** argv);
    // Runs the program: the splash window, then the main dialog until it ends (on the project
    // named on the command line, if any). False: the program ends afterwards.
    bool InitInstance();
};

} // namespace tavrin
