// The viewer's window and controller: menus, tool bar, the image view, the message pane and the
// buttons; it starts a camera worker for every blocking camera call and a render worker for every
// grab, and keeps each command's enabled state in step with the connection and grab state.
//
// Threads: every slot runs on the GUI thread; device and worker events arrive queued. The workers'
// threads are joined before the window goes.
#pragma once

#include "VZDeviceManager/ICameraDevice.h"
#include "VZFeatureBrowserWidget/IEventFeatureReceiver.h"
#include "viewer_settings.h"
#include "viewer_state.h"
#include "worker_threads.h"

#include <QImage>
#include <QMainWindow>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>
#include <mutex>
#include <thread>

class QAction;
class QPushButton;
class QSplitter;

namespace platform::firewall {
class Policy;
}

namespace vzviewer {

class CameraWorkerThread;
class DiscoveryController;
class ElidedLabel;
class HistogramController;
class HistogramWindow;
class ImagePreferencesDialog;
class PropertyBrowserController;
class RenderStopLatch;
class RenderWorkerThread;
class StatusTextWidget;
class StreamPreferencesDialog;
class ViewerPrompts;
class VZImageViewer;

// What a host or a test puts in place of the platform's parts; empty fields take the defaults.
struct MainWindowOptions {
    ViewerPrompts* prompts = nullptr;
    std::unique_ptr<platform::firewall::Policy> firewall;
    // Creates the histogram window the histogram controller drives.
    std::function<std::unique_ptr<HistogramWindow>()> histogramWindow;
    // Ends the program (default: the event loop ends with the code).
    std::function<void(int)> exitProcess;
    QString settingsFile;
    // Delay before the browser windows come back after the window is restored.
    int restoreDelayMs = 250;
};

class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    explicit MainWindow(QWidget* parent = nullptr, MainWindowOptions options = {});
    ~MainWindow() override;

    void initWithDevice(ICameraDevice* device);
    void setState(ViewerState state);
    void startCameraWorker(int operation, int cameraIndex, const QString& path);
    void startRenderWorker();
    void appendStatusText(const QString& text);

    // For hosts and tests.
    ViewerState state() const { return state_; }
    bool isCommandEnabled(Command command) const;
    QAction* grabAction() const { return grabAction_; }
    QAction* stopAction() const { return stopAction_; }
    QAction* saveImageAction() const { return saveImageAction_; }
    QAction* showHistogramAction() const { return showHistogramAction_; }
    QAction* fullScreenAction() const { return fullScreenAction_; }
    QAction* exitAction() const { return exitAction_; }
    QAction* aboutAction() const { return aboutAction_; }
    QPushButton* discoveryButton() const { return discoveryButton_; }
    QPushButton* disconnectButton() const { return disconnectButton_; }
    QPushButton* featuresButton() const { return featuresButton_; }
    ElidedLabel* statisticsLabel() const { return statisticsLabel_; }
    ElidedLabel* zoomLabel() const { return zoomLabel_; }
    ElidedLabel* pixelLabel() const { return pixelLabel_; }
    ElidedLabel* cameraLabel() const { return cameraLabel_; }
    ElidedLabel* lostFramesLabel() const { return lostFramesLabel_; }
    StatusTextWidget* statusText() const { return statusText_; }
    VZImageViewer* imageView() const { return imageView_; }
    QSplitter* splitter() const { return splitter_; }
    ViewerSettings& settings() { return settings_; }
    DiscoveryController* discoveryController() const { return discoveryController_; }
    PropertyBrowserController* propertyBrowserController() const {
        return propertyBrowserController_;
    }
    HistogramController* histogramController() const { return histogramController_; }
    ImagePreferencesDialog* imagePreferencesDialog() const { return imagePreferencesDialog_; }
    StreamPreferencesDialog* streamPreferencesDialog() const { return streamPreferencesDialog_; }
    RenderWorkerThread* renderWorker() const { return renderWorker_.get(); }
    bool isRendering() const { return rendering_; }
    bool dialogsHidden() const { return dialogsHidden_; }
    int imageCounter() const { return imageCounter_; }
    const QString& modelName() const { return modelName_; }

public slots:
    void onDiscoverCameras(QString listOfCameras);
    void onConnectCamera(int iSelectedCamera, QString sCameraName, QString sModelName);
    void onShowCameraError(QString errorMsg);
    void onCameraConnected();
    void onGrabStarted();
    void onGrabError(QString sMsg);
    void onGrabFinished();
    void onConnectionLost();
    void onSetImage(QImage image);
    void onRenderStopped();
    void onRenderFinished();
    void onImageDisplayed();
    void onDiscover();
    void onDisconnectClicked();
    void onMouseSceneMove(int x, int y, QString sValue);
    void onZoomImageView(int zoomLevel);
    void onLeaveImageWidget();
    void onImageFullScreen();
    void onSaveImage();
    // The camera worker saved the current image into `file`.
    void onImageSaved(QString file);
    void onComputeHistogram(VZCameraBuffer* buffer);
    void onCloseHistogram();
    void onCloseDiscovery();
    void onRefreshedHistogram();
    void onSplitterMoved(int pos, int index);
    void onRestoreDialogs();

    // Commands; public so hosts can run them as the menus do.
    void onStartGrab();
    void onStopGrab();
    void onShowFeatures();
    void onChangeDimensions();
    void onShowLostFrames(qlonglong framesCounter);
    void onShowStatistics(QString msg);
    void onShowHistogram();
    void onCloseFeatures(int xPos, int yPos, TYPE_LEVEL level);
    void loadConfigurationFile();
    void saveCurrentConfiguration();
    void saveGenICam();
    void exitApplication();
    // File > Exit and its keys: exitApplication once the user says so.
    void onExitCommand();
    void saveImagePreferences();
    void onConfigStream();
    void connectWithConfigurationFile();
    void about();

protected:
    void changeEvent(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void buildMenus();
    void buildCentralWidget();
    void setCommandEnabled(Command command, bool enabled);
    void detachRenderSignals();
    void clearReadouts();
    QString deviceErrorText();
    // A failed save's box text: the command's own text, then the file and why it failed (the
    // device's result `code` and the errno `err` right after it).
    QString saveFailure(const char* text, const QString& path, int code, int err);
    // Save Current Image's tool tip: where it saves, or why it is off.
    QString saveImageTip() const;
    QString imageFolder() const;

    MainWindowOptions options_;
    ViewerPrompts* prompts_;
    int lastWorkerOperation_ = -1;
    ViewerState state_ = Disconnected;
    QAction* grabAction_ = nullptr;
    QAction* stopAction_ = nullptr;
    StatusTextWidget* statusText_ = nullptr;
    VZImageViewer* imageView_ = nullptr;
    bool rendering_ = false;
    bool dialogsHidden_ = false;
    QPushButton* discoveryButton_ = nullptr;
    QPushButton* disconnectButton_ = nullptr;
    QPushButton* featuresButton_ = nullptr;
    QAction* saveImageAction_ = nullptr;
    QAction* showHistogramAction_ = nullptr;
    QAction* fullScreenAction_ = nullptr;
    QAction* exitAction_ = nullptr;
    QAction* loadConfigAction_ = nullptr;
    QAction* saveConfigAction_ = nullptr;
    QAction* connectWithFileAction_ = nullptr;
    QAction* saveGenICamAction_ = nullptr;
    QAction* imagePreferencesAction_ = nullptr;
    QAction* streamPreferencesAction_ = nullptr;
    QAction* aboutAction_ = nullptr;
    ElidedLabel* statisticsLabel_ = nullptr;
    ElidedLabel* zoomLabel_ = nullptr;
    ElidedLabel* pixelLabel_ = nullptr;
    ElidedLabel* cameraLabel_ = nullptr;
    ElidedLabel* lostFramesLabel_ = nullptr;
    QString cameraName_, modelName_;
    ViewerSettings settings_;
    HistogramController* histogramController_ = nullptr;
    QSplitter* splitter_ = nullptr;
    int imageCounter_ = 1;
    std::mutex saveMutex_;
    ImagePreferencesDialog* imagePreferencesDialog_ = nullptr;
    StreamPreferencesDialog* streamPreferencesDialog_ = nullptr;
    DiscoveryController* discoveryController_ = nullptr;
    PropertyBrowserController* propertyBrowserController_ = nullptr;
    ICameraDevice* device_ = nullptr;
    // The render worker lives on this thread and runs its loop on renderThread_; both go together
    // once the loop has ended.
    std::unique_ptr<RenderWorkerThread> renderWorker_;
    std::thread renderThread_;
    int renderGeneration_ = 0;
    // Last: joined first.
    WorkerThreads cameraWorkers_;
    std::shared_ptr<RenderStopLatch> renderStopped_;
    bool waitingForRenderStop_ = false;
    bool exiting_ = false;
    // Whether the message pane has said once that saving is off for the grab.
    bool savingOffTold_ = false;
    // The grab stopped for a new image size starts again when its render worker has stopped.
    bool restartGrab_ = false;
};

} // namespace vzviewer
