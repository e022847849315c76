// The viewer's GUI class: the application and main window started on the caller's thread, and
// the device's events passed to the window through the connector.
#include "VZViewerGUI/VZViewerGUI.h"

#include "camera_event_connector.h"
#include "main_window.h"

#include "platform/debuglog.h"
#include "platform/firewall.h"

#include <QApplication>
#include <QStyleFactory>

namespace {
// Null except while startGUI runs, which creates the window and deletes it before returning.
vzviewer::MainWindow* g_mainWindow = nullptr;
// Outlives the window: startGUI only detaches it from the receiver, and the destructor deletes it.
vzviewer::CameraEventConnector* g_connector = nullptr;
} // namespace

VZViewerGUI::VZViewerGUI() : receiver_(new vzviewer::CameraEventReceiver) {
    platform::debug_output("VZViewerGUI!\n");
}

// The receiver goes first, since it is the one that may hold a pointer to the connector.
VZViewerGUI::~VZViewerGUI() {
    delete receiver_;
    delete g_connector;
    g_connector = nullptr;
}

ICameraEventReceiver* VZViewerGUI::getEventReceiver() {
    return receiver_;
}

int VZViewerGUI::startGUI(ICameraDevice* device) {
    using vzviewer::MainWindow;
    device_ = device;
    // QApplication keeps references to argc and argv for its whole life, so they are static.
    static int argc = 1;
    static char name[] = "VZViewer";
    static char* argv[] = {name, nullptr};
    // A host that already runs an application (a test driver) keeps its own.
    std::unique_ptr<QApplication> app;
    // An application made here is destroyed on return, after the window is deleted below; widgets
    // need it alive.
    if (QApplication::instance() == nullptr)
        app = std::make_unique<QApplication>(argc, argv);
    g_mainWindow = new MainWindow(nullptr);
    g_connector = new vzviewer::CameraEventConnector;
    // With Qt's automatic connections, a signal emitted on another thread is queued and its slot
    // runs in the window's thread.
    QObject::connect(g_connector, &vzviewer::CameraEventConnector::grabbingStarted, g_mainWindow,
                     &MainWindow::onGrabStarted);
    QObject::connect(g_connector, &vzviewer::CameraEventConnector::grabError, g_mainWindow,
                     &MainWindow::onGrabError);
    QObject::connect(g_connector, &vzviewer::CameraEventConnector::grabbingFinished, g_mainWindow,
                     &MainWindow::onGrabFinished);
    QObject::connect(g_connector, &vzviewer::CameraEventConnector::connectionLost, g_mainWindow,
                     &MainWindow::onConnectionLost);
    // Handed over only once all four signals are connected, so no event forwarded through the
    // connector misses its slot.
    static_cast<vzviewer::CameraEventReceiver*>(receiver_)->setConnector(g_connector);
    g_mainWindow->initWithDevice(device_);
    QApplication::setStyle(QStyleFactory::create("Fusion"));
    const int code = QApplication::exec();
    // Detached before the window is deleted, so the receiver stops using the connector once the
    // event loop has ended.
    static_cast<vzviewer::CameraEventReceiver*>(receiver_)->setConnector(nullptr);
    delete g_mainWindow;
    g_mainWindow = nullptr;
    return code;
}
