// The viewer's main window: menus, tool bar and panes, commands enabled by state, camera and
// render workers started, and every command's handler.
#include "main_window.h"

#include "about_dialog.h"
#include "browser_controllers.h"
#include "camera_worker.h"
#include "device_text.h"
#include "elided_label.h"
#include "firewall_rule.h"
#include "image_names.h"
#include "image_view.h"
#include "preference_dialogs.h"
#include "render_stop_latch.h"
#include "render_worker.h"
#include "viewer_prompts.h"
#include "zoom_rules.h"

#include "VZDiscoveryBrowserWidget/NoCameraHint.h"
#include "platform/firewall.h"
#include "qtcall/qtcall.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenuBar>
#include <QPushButton>
#include <QSplitter>
#include <QStatusBar>
#include <QTime>
#include <QTimer>
#include <QToolBar>
#include <QWindowStateChangeEvent>

namespace vzviewer {

namespace {
// The limit, 5 seconds, that onDisconnectClicked gives to its wait for the render loop. The
// window's own thread is blocked during that wait, so a larger value means a longer frozen window.
constexpr std::uint64_t kRenderStopWaitMs = 5000;

// Why Save Current Image stays off while grabbing: the grab keeps no image to save.
const char* const kSavingOffHint =
    "Save Current Image is off: the grab keeps no images to save. Turn on Enable Image Saving "
    "in Tools > Image Preferences, then grab again.";

// The button is made without a parent; adding it to the row layout in buildCentralWidget gives it
// to the group box, which then owns it.
QPushButton* commandButton(const QString& text) {
    auto* button = new QPushButton(text);
    button->setFixedSize(120, 35);
    return button;
}
} // namespace

// The initialisers read the member options_ and not the parameter, which has been moved from by
// then. The window is complete but idle after this: with no device yet, setState turns every
// command off until initWithDevice is called.
MainWindow::MainWindow(QWidget* parent, MainWindowOptions options)
    : QMainWindow(parent), options_(std::move(options)),
      prompts_(options_.prompts ? options_.prompts : &standardPrompts()),
      settings_(options_.settingsFile), renderStopped_(std::make_shared<RenderStopLatch>()) {
    // Qt can carry these types through a queued connection only once they are registered. The
    // render loop runs on its own thread, so its computeHistogram signal needs this for the buffer
    // pointer.
    qRegisterMetaType<VZCameraBuffer*>("VZCameraBuffer*");
    qRegisterMetaType<TYPE_LEVEL>("TYPE_LEVEL");
    if (!options_.firewall)
        options_.firewall = platform::firewall::open_system_policy();
    // The prompt gets a null parent because it can appear here, before the window has any menus or
    // panes.
    enableFirewallRule(
        options_.firewall.get(), QCoreApplication::applicationFilePath().toStdString(),
        [this](const char* title, const char* text) { prompts_->critical(nullptr, title, text); });
    if (!options_.exitProcess)
        options_.exitProcess = [](int code) { QCoreApplication::exit(code); };

    setWindowTitle("VZViewer v." + versionText());
    buildMenus();
    buildCentralWidget();
    setWindowState(Qt::WindowMaximized);
    // Comes after both build calls, because setState writes to the actions, buttons and labels
    // they create.
    setState(Disconnected);
}

// The order matters: first the render loop and the device are told to stop, then the threads are
// joined, and the controllers and dialogs are deleted when no worker is left to use them.
MainWindow::~MainWindow() {
    // No worker may outlive the window, the device or the settings it uses: a grab still running
    // is ended first.
    if (renderWorker_)
        renderWorker_->requestStop();
    if (device_ != nullptr && device_->isGrabbing() != 0)
        device_->stopGrab();
    // A camera worker's thread holds this window's pointer and the address of settings_, so it has
    // to end before either goes away.
    cameraWorkers_.joinAll();
    // Joins the render thread and then destroys its worker; with no grab ever started it does
    // nothing.
    onRenderFinished();
    delete discoveryController_;
    delete propertyBrowserController_;
    delete imagePreferencesDialog_;
    delete streamPreferencesDialog_;
    delete histogramController_;
}

void MainWindow::buildMenus() {
    menuBar()->setObjectName("Main menu");
    // Makes a menu command, gives it its shortcut and connects it to its handler. The returned
    // action is kept in a member so that setCommandEnabled can switch it later.
    auto add = [this](QMenu* menu, const char* text, const char* shortcut, auto slot) {
        QAction* a = menu->addAction(text);
        a->setShortcut(QKeySequence(shortcut));
        connect(a, &QAction::triggered, this, slot);
        return a;
    };
    QMenu* file = menuBar()->addMenu("&File");
    file->setObjectName("fileMenu");
    loadConfigAction_ =
        add(file, "&Load Configuration File", "Ctrl+L", &MainWindow::loadConfigurationFile);
    saveConfigAction_ =
        add(file, "&Save Current Configuration", "Ctrl+S", &MainWindow::saveCurrentConfiguration);
    // Each shortcut once: a key given to two commands would run neither.
    saveGenICamAction_ = add(file, "&Save GenICam XML file", "Ctrl+G", &MainWindow::saveGenICam);
    // Ctrl+X is also the keys for Cut: the command asks before it ends the program.
    exitAction_ = add(file, "E&xit", "Ctrl+X", &MainWindow::onExitCommand);
    QMenu* tools = menuBar()->addMenu("&Tools");
    tools->setObjectName("toolsMenu");
    imagePreferencesAction_ =
        add(tools, "&Image Preferences", "Ctrl+I", &MainWindow::saveImagePreferences);
    streamPreferencesAction_ =
        add(tools, "&Stream Preferences", "Ctrl+Shift+S", &MainWindow::onConfigStream);
    QMenu* connectMenu = menuBar()->addMenu("&Connect");
    connectMenu->setObjectName("connectMenu");
    connectWithFileAction_ = add(connectMenu, "&Connect With Configuration File", "Ctrl+C",
                                 &MainWindow::connectWithConfigurationFile);
    QMenu* help = menuBar()->addMenu("&Help");
    help->setObjectName("helpMenu");
    aboutAction_ = add(help, "A&bout", "Ctrl+A", &MainWindow::about);

    QToolBar* bar = addToolBar("toolbar");
    bar->setFloatable(false);
    bar->setMovable(false);
    // A null icon gives an action with text alone, as Save Current Image has.
    auto tool = [this, bar](const char* icon, const char* text, auto slot) {
        QAction* a = icon ? bar->addAction(QIcon(icon), text) : bar->addAction(text);
        connect(a, &QAction::triggered, this, slot);
        return a;
    };
    grabAction_ = tool(":/images/play.png", "&Grab Camera", &MainWindow::onStartGrab);
    stopAction_ = tool(":/images/stop.png", "&Stop Grabbing", &MainWindow::onStopGrab);
    saveImageAction_ = tool(nullptr, "&Save Current Image", &MainWindow::onSaveImage);
    showHistogramAction_ =
        tool(":/images/histogram.png", "&Show Histogram", &MainWindow::onShowHistogram);
    fullScreenAction_ =
        tool(":/images/full_screen.png", "&Full Screen", &MainWindow::onImageFullScreen);

    statisticsLabel_ = new ElidedLabel;
    zoomLabel_ = new ElidedLabel;
    pixelLabel_ = new ElidedLabel;
    cameraLabel_ = new ElidedLabel;
    lostFramesLabel_ = new ElidedLabel;
    // The second argument is a stretch factor, a share of the bar's width and not a number of
    // pixels. The five add up to 195, so the statistics get about 60/195, or 31 percent, and the
    // zoom about 15/195, or 8 percent. The status bar becomes the labels' owner.
    statusBar()->addPermanentWidget(statisticsLabel_, 60);
    statusBar()->addPermanentWidget(zoomLabel_, 15);
    statusBar()->addPermanentWidget(pixelLabel_, 20);
    statusBar()->addPermanentWidget(cameraLabel_, 60);
    statusBar()->addPermanentWidget(lostFramesLabel_, 40);
}

// Stacks three panes in the splitter: image at index 0, status text at 1, buttons at 2.
// onSplitterMoved and the three sizes set in initWithDevice rely on this order.
void MainWindow::buildCentralWidget() {
    splitter_ = new QSplitter(Qt::Vertical);
    imageView_ = new VZImageViewer(&settings_);
    imageView_->setMinimumHeight(300);
    imageView_->setBackgroundRole(QPalette::Base);
    imageView_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    statusText_ = new StatusTextWidget;
    statusText_->setMaximumHeight(500);
    statusText_->setMinimumHeight(0);
    statusText_->setFrameStyle(QFrame::NoFrame);
    statusText_->setReadOnly(true);
    auto* buttons = new QGroupBox;
    // The same 70 is the third size in initWithDevice; change both together.
    buttons->setFixedHeight(70);
    auto* row = new QHBoxLayout(buttons);
    row->setSpacing(5);
    discoveryButton_ = commandButton("Discovery");
    disconnectButton_ = commandButton("Disconnect");
    featuresButton_ = commandButton("Features");
    row->addWidget(discoveryButton_);
    row->addWidget(disconnectButton_);
    row->addWidget(featuresButton_);
    // Takes up the free width on the right, which keeps the buttons together on the left.
    row->addStretch();
    splitter_->addWidget(imageView_);
    splitter_->addWidget(statusText_);
    splitter_->addWidget(buttons);
    // With no stretch and no collapsing, the button row keeps its height when the window grows and
    // cannot be dragged out of sight.
    splitter_->setStretchFactor(2, 0);
    splitter_->setCollapsible(2, false);
    setCentralWidget(splitter_);

    connect(discoveryButton_, &QPushButton::clicked, this, &MainWindow::onDiscover);
    connect(disconnectButton_, &QPushButton::clicked, this, &MainWindow::onDisconnectClicked);
    connect(featuresButton_, &QPushButton::clicked, this, &MainWindow::onShowFeatures);
    connect(splitter_, &QSplitter::splitterMoved, this, &MainWindow::onSplitterMoved);
    connect(imageView_, &VZImageViewer::imageDisplayed, this, &MainWindow::onImageDisplayed);
    connect(imageView_, &VZImageViewer::mouseSceneMove, this, &MainWindow::onMouseSceneMove);
    connect(imageView_, &VZImageViewer::zoomImageView, this, &MainWindow::onZoomImageView);
    connect(imageView_, &VZImageViewer::leaveWidget, this, &MainWindow::onLeaveImageWidget);
}

// Second half of the set-up, to be called once: it makes the controllers and dialogs that the
// handlers use without checking for null. The settings are read first because the pane sizes and
// the dialogs depend on them. The device is only borrowed; the destructor stops its grab but does
// not delete it.
void MainWindow::initWithDevice(ICameraDevice* device) {
    device_ = device;
    settings_.read();
    if (!settings_.problem().isEmpty())
        appendStatusText("The settings could not be read whole; the defaults stand in for what is "
                         "damaged, and the file is kept until the image preferences are saved:\n" +
                         settings_.problem());
    // One height per pane, from top to bottom. The splitter treats them as proportions when they
    // do not add up to its real height.
    splitter_->setSizes({settings_.Height_Viewer, settings_.Height_StatusText, 70});

    propertyBrowserController_ = new PropertyBrowserController(device_, this);
    connect(propertyBrowserController_, &PropertyBrowserController::changeDimensions, this,
            &MainWindow::onChangeDimensions);
    connect(propertyBrowserController_, &PropertyBrowserController::closingDialog, this,
            &MainWindow::onCloseFeatures);
    // A direct connection runs the handler inside the emit, so Grab is already off, or the grab
    // already stopped, when the feature browser's code continues.
    connect(propertyBrowserController_, &PropertyBrowserController::acquisitionStart, this,
            &MainWindow::onStartGrab, Qt::DirectConnection);
    connect(propertyBrowserController_, &PropertyBrowserController::acquisitionStop, this,
            &MainWindow::onStopGrab, Qt::DirectConnection);
    connect(propertyBrowserController_, &PropertyBrowserController::featureRefused, this,
            &MainWindow::appendStatusText);

    discoveryController_ = new DiscoveryController(device_, this);
    connect(discoveryController_, &DiscoveryController::connectCamera, this,
            &MainWindow::onConnectCamera);
    connect(discoveryController_, &DiscoveryController::closeDiscovery, this,
            &MainWindow::onCloseDiscovery);
    connect(discoveryController_, &DiscoveryController::discoverCameras, this,
            &MainWindow::onDiscoverCameras);

    // Without a factory in the options the controller is handed a null window pointer.
    histogramController_ = new HistogramController(
        this, options_.histogramWindow ? options_.histogramWindow() : nullptr);
    connect(histogramController_, &HistogramController::refreshedHistogram, this,
            &MainWindow::onRefreshedHistogram);
    connect(histogramController_, &HistogramController::closeHistogram, this,
            &MainWindow::onCloseHistogram, Qt::DirectConnection);

    imagePreferencesDialog_ = new ImagePreferencesDialog(&settings_, this, prompts_);
    streamPreferencesDialog_ = new StreamPreferencesDialog(&settings_, this);
    // Applies the current state a second time. In the constructor there was no device and
    // everything was turned off; now the same state goes through the table of commands.
    setState(state_);
    show();
}

// ---- state ----

void MainWindow::setCommandEnabled(Command command, bool enabled) {
    // There is no default branch, so a compiler that checks switches over enums can point out a
    // new Command that has no case here.
    switch (command) {
    case Command::Grab:
        grabAction_->setEnabled(enabled);
        break;
    case Command::Stop:
        stopAction_->setEnabled(enabled);
        break;
    case Command::Discovery:
        discoveryButton_->setEnabled(enabled);
        break;
    case Command::Disconnect:
        disconnectButton_->setEnabled(enabled);
        break;
    case Command::Features:
        featuresButton_->setEnabled(enabled);
        break;
    case Command::ConnectWithFile:
        connectWithFileAction_->setEnabled(enabled);
        break;
    case Command::LoadConfig:
        loadConfigAction_->setEnabled(enabled);
        break;
    case Command::SaveConfig:
        saveConfigAction_->setEnabled(enabled);
        break;
    case Command::SaveXml:
        saveGenICamAction_->setEnabled(enabled);
        break;
    case Command::ImagePreferences:
        imagePreferencesAction_->setEnabled(enabled);
        break;
    case Command::StreamPreferences:
        streamPreferencesAction_->setEnabled(enabled);
        break;
    case Command::Histogram:
        showHistogramAction_->setEnabled(enabled);
        break;
    case Command::SaveImage:
        saveImageAction_->setEnabled(enabled);
        break;
    case Command::FullScreen:
        fullScreenAction_->setEnabled(enabled);
        break;
    case Command::ImageView:
        imageView_->setEnabled(enabled);
        break;
    case Command::Count:
        break;
    }
}

// Asks the control itself and not a stored table, so changes made outside setState count too, such
// as onDiscover turning off its own button.
bool MainWindow::isCommandEnabled(Command command) const {
    switch (command) {
    case Command::Grab:
        return grabAction_->isEnabled();
    case Command::Stop:
        return stopAction_->isEnabled();
    case Command::Discovery:
        return discoveryButton_->isEnabled();
    case Command::Disconnect:
        return disconnectButton_->isEnabled();
    case Command::Features:
        return featuresButton_->isEnabled();
    case Command::ConnectWithFile:
        return connectWithFileAction_->isEnabled();
    case Command::LoadConfig:
        return loadConfigAction_->isEnabled();
    case Command::SaveConfig:
        return saveConfigAction_->isEnabled();
    case Command::SaveXml:
        return saveGenICamAction_->isEnabled();
    case Command::ImagePreferences:
        return imagePreferencesAction_->isEnabled();
    case Command::StreamPreferences:
        return streamPreferencesAction_->isEnabled();
    case Command::Histogram:
        return showHistogramAction_->isEnabled();
    case Command::SaveImage:
        return saveImageAction_->isEnabled();
    case Command::FullScreen:
        return fullScreenAction_->isEnabled();
    case Command::ImageView:
        return imageView_->isEnabled();
    case Command::Count:
        break;
    }
    return false;
}

// The one place that turns a state into enabled and disabled commands. It also asks the device
// whether it is connected, so the same state can give another result after the connection has
// changed.
void MainWindow::setState(ViewerState state) {
    state_ = state;
    if (device_ == nullptr) {
        // Nothing that needs the device (or the controllers made with it) before it is given.
        for (std::size_t i = 0; i < kCommandCount; ++i)
            setCommandEnabled(static_cast<Command>(i), false);
    } else {
        const auto row = resolveRow(state, device_->isConnected() != 0, settings_.Enable_Saving);
        // An entry of the row may be empty, which leaves that command as it is. The condition
        // tests whether there is an entry, not its value: an entry holding false passes the test
        // and disables the command.
        for (std::size_t i = 0; i < kCommandCount; ++i)
            if (row[i])
                setCommandEnabled(static_cast<Command>(i), *row[i]);
    }
    if (state == Disconnected) {
        cameraLabel_->clear();
        zoomLabel_->clear();
    }
    // Has to follow the loop above, because saveImageTip reads whether the save action is enabled.
    saveImageAction_->setToolTip(saveImageTip());
    update();
}

// Picks one of three texts: the target folder when saving is possible, the hint about the setting
// when a grab runs with saving off, and otherwise the general conditions.
QString MainWindow::saveImageTip() const {
    if (saveImageAction_->isEnabled())
        return "Save Current Image into " + imageFolder();
    if (device_ != nullptr && state_ == Grabbing && !settings_.Enable_Saving)
        return kSavingOffHint;
    return "Save Current Image: available while grabbing, with Enable Image Saving on in "
           "Tools > Image Preferences";
}

// An empty setting means the current working directory, and a relative one is resolved against it:
// "shots" under /data gives /data/shots. The folder is neither created nor checked here.
QString MainWindow::imageFolder() const {
    return QDir(settings_.Image_Directory.isEmpty() ? QDir::currentPath()
                                                    : settings_.Image_Directory)
        .absolutePath();
}

// Adds one line with the time in front, such as "09:05:03 - Connected...". The text is joined on
// after the formatting, so a percent sign in a device message is not read as a format. A text of
// several lines gets one time, on its first line.
void MainWindow::appendStatusText(const QString& text) {
    const QTime now = QTime::currentTime();
    statusText_->appendPlainText(
        QString::asprintf("%02d:%02d:%02d - ", now.hour(), now.minute(), now.second()) + text);
}

// Needs a device: the pointer is dereferenced without a check.
QString MainWindow::deviceErrorText() {
    return lastErrorText(*device_);
}

// Empties the read-outs that belong to a grab. The camera and zoom labels are not touched;
// setState clears those on Disconnected.
void MainWindow::clearReadouts() {
    statisticsLabel_->clear();
    pixelLabel_->clear();
    lostFramesLabel_->clear();
}

// ---- workers ----

void MainWindow::startCameraWorker(int operation, int cameraIndex, const QString& path) {
    lastWorkerOperation_ = operation;
    // The worker object is the thread's own; its results reach this window through a hand-over
    // that is dropped when the window has gone.
    cameraWorkers_.start([this, operation, cameraIndex, path, device = device_] {
        // The worker is built inside the thread's function and lives until process() returns.
        // Operation, index, path and device pointer are captured by value because
        // startCameraWorker may have returned long before they are used.
        CameraWorkerThread worker(operation, cameraIndex, path, &settings_, device);
        // No receiver is named in these three connections, so the lambda runs directly on the
        // worker's thread. It must not touch widgets there and only passes the call on to the
        // window's thread.
        QObject::connect(&worker, &CameraWorkerThread::cameraConnected, [this] {
            vzqt::runOnThreadOf(
                this, [this] { onCameraConnected(); }, false);
        });
        // The text is copied into the inner lambda, since the reference is good only during the
        // emit and the hand-over may run later.
        QObject::connect(&worker, &CameraWorkerThread::sendError, [this](const QString& text) {
            vzqt::runOnThreadOf(
                this, [this, text] { onShowCameraError(text); }, false);
        });
        QObject::connect(&worker, &CameraWorkerThread::imageSaved, [this](const QString& file) {
            vzqt::runOnThreadOf(
                this, [this, file] { onImageSaved(file); }, false);
        });
        // Does the whole operation on this thread; the connections above have to be in place
        // before it.
        worker.process();
    });
}

// Starts the loop that feeds the image view, replacing any earlier one. The earlier thread must be
// joined first: assigning to a std::thread that is still joinable ends the program.
void MainWindow::startRenderWorker() {
    // A loop that has ended but whose end has not come through yet goes first.
    onRenderFinished();
    renderWorker_ = std::make_unique<RenderWorkerThread>(
        device_, settings_.Show_AllImages, settings_.Show_LostFrames, settings_.FPS,
        settings_.Show_ImageTimeout, histogramController_->isWindowVisible());
    // The thread and the connections use this plain pointer, while renderWorker_ keeps the
    // ownership.
    RenderWorkerThread* worker = renderWorker_.get();
    // One latch serves successive workers, so it is armed and handed over before the new thread
    // can report a stop to it.
    renderStopped_->arm();
    worker->setStopLatch(renderStopped_);
    // All connections are made before the thread starts, so nothing the loop emits early is lost.
    // Signals emitted on the render thread are queued and their handlers run on the window's
    // thread.
    connect(worker, &RenderWorkerThread::error, this, &MainWindow::onGrabError);
    connect(worker, &RenderWorkerThread::waitingForImages, this,
            [this](QString text) { appendStatusText(text); });
    // Only this worker's own end: a late one of an earlier worker must not end this one.
    const int generation = ++renderGeneration_;
    // If worker 4's end is still in the queue when worker 5 starts, the captured 4 no longer
    // equals renderGeneration_ and the call is dropped. Without the test, onRenderFinished would
    // join the running loop of worker 5 and block the window.
    connect(worker, &RenderWorkerThread::finished, this, [this, generation] {
        if (generation == renderGeneration_)
            onRenderFinished();
    });
    connect(worker, &RenderWorkerThread::setImage, this, &MainWindow::onSetImage);
    connect(worker, &RenderWorkerThread::stopRender, this, &MainWindow::onRenderStopped);
    connect(worker, &RenderWorkerThread::lostFrames, this, &MainWindow::onShowLostFrames);
    connect(worker, &RenderWorkerThread::showGrabStatistics, this, &MainWindow::onShowStatistics);
    connect(worker, &RenderWorkerThread::computeHistogram, this, &MainWindow::onComputeHistogram);
    // While this is false, onSetImage and onShowStatistics drop what the loop sends.
    rendering_ = true;
    renderThread_ = std::thread([worker] { worker->process(); });
}

// Waits for the loop to return and only then frees the worker, because the thread still runs on
// that object. It blocks, so call it when the loop has ended or has been told to stop. Calling it
// again is harmless.
void MainWindow::onRenderFinished() {
    if (renderThread_.joinable())
        renderThread_.join();
    renderWorker_.reset();
}

// Cuts the messages and histogram requests of a grab that is being ended. The connections for
// stopRender and finished stay, because onRenderStopped and the join depend on them.
void MainWindow::detachRenderSignals() {
    if (!renderWorker_)
        return;
    disconnect(renderWorker_.get(), &RenderWorkerThread::error, this, &MainWindow::onGrabError);
    // This signal is connected to a lambda, which cannot be named here; a null slot removes all
    // its connections to this window.
    disconnect(renderWorker_.get(), &RenderWorkerThread::waitingForImages, this, nullptr);
    disconnect(renderWorker_.get(), &RenderWorkerThread::computeHistogram, this,
               &MainWindow::onComputeHistogram);
}

// ---- discovery and connection ----

void MainWindow::onDiscover() {
    // Stays off while the dialog is open, and onCloseDiscovery turns it on again.
    discoveryButton_->setEnabled(false);
    statusText_->clear();
    appendStatusText("Discovering...");
    discoveryController_->showDialog();
}

void MainWindow::onDiscoverCameras(QString listOfCameras) {
    statusText_->appendPlainText(listOfCameras);
    // Both an empty list and this exact text, line break included, count as no camera found and
    // bring the extra advice.
    if (listOfCameras.trimmed().isEmpty() || listOfCameras == "No Cameras found\n")
        appendStatusText(QString::fromStdString(NoCameraAnsweredText()));
    update();
}

void MainWindow::onConnectCamera(int iSelectedCamera, QString sCameraName, QString sModelName) {
    // Override cursors are stacked, so this one needs a matching restore. It comes in
    // onCameraConnected or onShowCameraError, after the worker has reported.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    setState(Connecting);
    // Kept in members because the connection is made on another thread: onCameraConnected receives
    // no arguments and takes the name for its label from here.
    cameraName_ = sCameraName;
    modelName_ = sModelName;
    startCameraWorker(Connect, iSelectedCamera, QString());
    appendStatusText("Connecting...");
}

void MainWindow::onCameraConnected() {
    // A failure to load the features is reported, but the camera still counts as connected.
    if (propertyBrowserController_->loadFeatureBrowser() != 0)
        appendStatusText("Error loading Browser");
    rendering_ = false;
    setState(Connected);
    QApplication::restoreOverrideCursor();
    cameraLabel_->setText(cameraName_);
    appendStatusText("Connected...");
}

void MainWindow::onShowCameraError(QString errorMsg) {
    appendStatusText(errorMsg);
    // Errors also arrive from operations that set no wait cursor; restoring with none set does
    // nothing.
    QApplication::restoreOverrideCursor();
}

void MainWindow::onCloseDiscovery() {
    // The dialog can close while a connection is being made or already stands. The button then
    // keeps what setState gave it.
    if (state_ == Disconnected)
        discoveryButton_->setEnabled(true);
}

// Ends a running grab and the connection in one blocking call. The order is device grab, render
// loop, then disconnect, so that the loop is given time to stop before the device is disconnected.
void MainWindow::onDisconnectClicked() {
    // Cancels a restart that onChangeDimensions may have asked for.
    restartGrab_ = false;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    if (state_ == Grabbing) {
        detachRenderSignals();
        if (device_->stopGrab() != 0)
            appendStatusText(deviceErrorText());
        if (renderWorker_) {
            // Set before the stop so that images already in the queue are dropped by onSetImage
            // when this method has returned.
            rendering_ = false;
            waitingForRenderStop_ = true;
            renderWorker_->requestStop();
            // The worker reports its stop to the latch itself: this thread's queue is blocked.
            renderStopped_->wait(kRenderStopWaitMs);
            waitingForRenderStop_ = false;
        }
    }
    // The result only chooses the status line below; the window goes to Disconnected in either
    // case.
    const int result = device_->disconnect();
    histogramController_->closeWindow();
    propertyBrowserController_->closeDialog();
    propertyBrowserController_->setAcquisitionActive(false);
    cameraLabel_->clear();
    setState(Disconnected);
    rendering_ = false;
    imageView_->clearImage();
    appendStatusText(result != 0 ? deviceErrorText() : QString("Disconnected..."));
    QApplication::restoreOverrideCursor();
    clearReadouts();
}

// Clears up after a camera that has gone by itself. Unlike onDisconnectClicked it neither calls
// the device nor waits for the loop, which is only asked to stop; its finished signal leads to the
// join later.
void MainWindow::onConnectionLost() {
    restartGrab_ = false;
    detachRenderSignals();
    setState(Disconnected);
    clearReadouts();
    if (rendering_ && renderWorker_) {
        rendering_ = false;
        renderWorker_->requestStop();
    }
    imageView_->clearImage();
    propertyBrowserController_->closeDialog();
    histogramController_->closeWindow();
    // Shown last, so the window behind the prompt already stands at Disconnected with an empty
    // view.
    prompts_->critical(this, "Error", "Heartbeat timeout error. Camera connection lost!");
}

// ---- grabbing ----

void MainWindow::onStartGrab() {
    if (device_ == nullptr)
        return;
    // Turned off at once and not with the change of state, which comes only in onGrabStarted. A
    // second click in between would start a second worker.
    grabAction_->setEnabled(false);
    fullScreenAction_->setEnabled(true);
    clearReadouts();
    startCameraWorker(StartGrab, 0, QString());
    appendStatusText("Start grab...");
}

// Runs when the device is grabbing: state and feature browser are brought up to date and the view
// is enabled before the render loop is started as the last step.
void MainWindow::onGrabStarted() {
    setState(Grabbing);
    propertyBrowserController_->refreshStates();
    propertyBrowserController_->setAcquisitionActive(true);
    appendStatusText("Grabbing...");
    if (!settings_.Enable_Saving && !savingOffTold_) {
        // The flag is not reset here, so the hint is not repeated with each new grab; the tool tip
        // still gives it.
        savingOffTold_ = true;
        appendStatusText(kSavingOffHint);
    }
    imageView_->setEnabled(true);
    startRenderWorker();
}

// Stops the device but only asks the render loop to stop. The state stays at Stopping until the
// loop's stopRender signal reaches onRenderStopped, which moves it to Stopped.
void MainWindow::onStopGrab() {
    if (device_ == nullptr)
        return;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    setState(Stopping);
    // Done before the device stops, so that errors or waiting messages caused by the stop itself
    // do not fill the status pane.
    detachRenderSignals();
    const int result = device_->stopGrab();
    if (renderWorker_) {
        rendering_ = false;
        renderWorker_->requestStop();
    }
    propertyBrowserController_->refreshStates();
    propertyBrowserController_->setAcquisitionActive(false);
    // The rates were the running grab's.
    statisticsLabel_->clear();
    appendStatusText(result == 0 ? QString("Freezed...") : deviceErrorText());
    QApplication::restoreOverrideCursor();
}

// Goes back to Connected without touching the device or the render worker, in contrast to
// onStopGrab.
void MainWindow::onGrabFinished() {
    setState(Connected);
    statisticsLabel_->clear();
    propertyBrowserController_->refreshStates();
    propertyBrowserController_->setAcquisitionActive(false);
    appendStatusText("Freezed...");
}

void MainWindow::onGrabError(QString sMsg) {
    appendStatusText(sMsg);
}

void MainWindow::onRenderStopped() {
    rendering_ = false;
    statisticsLabel_->clear();
    // After a disconnect this signal can still arrive from the queue; the test keeps it from
    // replacing Disconnected with Stopped.
    if (device_ != nullptr && device_->isConnected() != 0)
        setState(Stopped);
    waitingForRenderStop_ = false;
    // The second half of a size change: onChangeDimensions stops the grab and sets the flag, and
    // the new grab starts here. The flag is cleared first so that one request gives one restart,
    // and a camera lost meanwhile gives none.
    if (restartGrab_) {
        restartGrab_ = false;
        if (state_ == Stopped)
            onStartGrab();
    }
}

// ---- images and read-outs ----

void MainWindow::onSetImage(QImage image) {
    // An image queued before the stop would otherwise appear in a view that has just been cleared.
    if (!rendering_)
        return;
    // A minimised window is not painted, so the view would not report the image as displayed. The
    // answer is given here instead, and the image is skipped.
    if (dialogsHidden_) {
        if (renderWorker_)
            renderWorker_->onImageDisplayed();
        return;
    }
    imageView_->setImage(image);
}

void MainWindow::onImageDisplayed() {
    // Passes the view's report of a painted image back to the loop, which completes the round that
    // onSetImage began.
    if (rendering_ && renderWorker_)
        renderWorker_->onImageDisplayed();
}

void MainWindow::onShowStatistics(QString msg) {
    // A line the render loop sent before it was told to stop is no longer true.
    if (rendering_)
        statisticsLabel_->setText(msg);
}

void MainWindow::onShowLostFrames(qlonglong framesCounter) {
    // Not tied to rendering_, so the last count stays readable after a stop until the next grab
    // clears it.
    lostFramesLabel_->setText(QString("lost frames: %1").arg(framesCounter));
}

void MainWindow::onMouseSceneMove(int x, int y, QString sValue) {
    pixelLabel_->setText(QString("X: %1 Y: %2 Value: %3").arg(x).arg(y).arg(sValue));
}

void MainWindow::onLeaveImageWidget() {
    pixelLabel_->clear();
}

void MainWindow::onZoomImageView(int zoomLevel) {
    zoomLabel_->setText(vzviewer::zoomLabel(zoomLevel));
}

void MainWindow::onImageFullScreen() {
    // Resets the zoom of the image view; the window's own state does not change.
    imageView_->resetZoom();
}

void MainWindow::onSplitterMoved(int, int index) {
    // Index 1 is the handle between the image and the status text, the one that changes the image
    // pane's height. The handle above the buttons has index 2 and is ignored.
    if (index == 1 && rendering_)
        imageView_->reapplyZoom();
}

void MainWindow::onChangeDimensions() {
    // Done in any state, so that the next image sets the view's size even if no grab is running
    // now.
    imageView_->resizeToNextImage();
    // A running stream keeps the buffers of the size it started with, which the camera's
    // frames no longer fit: the grab starts again once this one's images have stopped.
    if (device_ == nullptr || state_ != Grabbing)
        return;
    appendStatusText("Image size changed: grabbing again at the new size...");
    onStopGrab();
    // Set only if the device really stopped and a render worker exists, because that worker's
    // stopRender signal triggers the restart. Setting it after onStopGrab is early enough: the
    // signal is queued and cannot be handled before this method returns.
    restartGrab_ = device_->isGrabbing() == 0 && renderWorker_ != nullptr;
}

// ---- histogram ----

void MainWindow::onShowHistogram() {
    // With no grab running there is no worker to tell; startRenderWorker asks whether the window
    // is visible when the next one starts.
    histogramController_->initHistogram();
    if (renderWorker_)
        renderWorker_->setHistogramShown(true);
}

void MainWindow::onComputeHistogram(VZCameraBuffer* buffer) {
    // As in onSetImage, the loop gets its answer at once while the dialogs are hidden.
    if (dialogsHidden_) {
        if (renderWorker_)
            renderWorker_->onHistogramDisplayed();
        return;
    }
    // The buffer is the render loop's: read only while the loop still waits for it.
    if (rendering_ && renderWorker_)
        renderWorker_->useHistogramBuffer(buffer, [this](VZCameraBuffer* b) {
            if (b->data == nullptr)
                return;
            std::lock_guard lock(saveMutex_);
            // The answer to the loop comes later, when the controller's refreshedHistogram signal
            // reaches onRefreshedHistogram.
            histogramController_->setBuffer(b);
        });
}

void MainWindow::onRefreshedHistogram() {
    if (rendering_ && renderWorker_)
        renderWorker_->onHistogramDisplayed();
}

void MainWindow::onCloseHistogram() {
    if (renderWorker_)
        renderWorker_->setHistogramShown(false);
}

// ---- features ----

void MainWindow::onShowFeatures() {
    propertyBrowserController_->showDialog(settings_.Pos_Features.x(), settings_.Pos_Features.y(),
                                           static_cast<TYPE_LEVEL>(settings_.Level_Features));
}

// Remembers position and level in settings_ for the next onShowFeatures; nothing is written to the
// file here.
void MainWindow::onCloseFeatures(int xPos, int yPos, TYPE_LEVEL level) {
    settings_.Pos_Features = QPoint(xPos, yPos);
    settings_.Level_Features = level;
}

// ---- window events ----

void MainWindow::changeEvent(QEvent* event) {
    QMainWindow::changeEvent(event);
    // Without a device the controllers used below have not been made.
    if (event->type() != QEvent::WindowStateChange || device_ == nullptr)
        return;
    const Qt::WindowStates before = static_cast<QWindowStateChangeEvent*>(event)->oldState();
    const Qt::WindowStates now = windowState();
    // Window states are flags that combine: a maximised window that is minimised carries both, so
    // that case tests bits, while a normal window goes from no flag to exactly the minimised one.
    const bool minimising = (before == Qt::WindowNoState && now == Qt::WindowMinimized) ||
                            ((before & Qt::WindowMaximized) && (now & Qt::WindowMinimized));
    // The way back: the minimised flag was set before, and what is left now is exactly maximised
    // or normal.
    const bool restoring =
        (before & Qt::WindowMinimized) && (now == Qt::WindowMaximized || now == Qt::WindowNoState);
    if (minimising) {
        // onRestoreDialogs asks the same questions to decide what to bring back, so hiding must
        // not make a dialog count as closed.
        if (discoveryController_->isDialogShown())
            discoveryController_->hideDialog();
        if (propertyBrowserController_->isDialogShown())
            propertyBrowserController_->hideDialog();
        if (histogramController_->isWindowOpen())
            histogramController_->hideWindow();
        dialogsHidden_ = true;
    } else if (restoring) {
        // The flag dialogsHidden_ stays set until the timer fires, so images go on being skipped
        // for that time. The timer is tied to this window and does not fire after its end.
        QTimer::singleShot(options_.restoreDelayMs, this, &MainWindow::onRestoreDialogs);
    }
}

void MainWindow::onRestoreDialogs() {
    if (discoveryController_->isDialogShown()) {
        statusText_->clear();
        appendStatusText("Discovering...");
        // The discovery dialog is opened afresh, with the status pane cleared as in onDiscover,
        // while the other two are only shown again.
        discoveryController_->showDialog();
    }
    if (propertyBrowserController_->isDialogShown())
        propertyBrowserController_->restoreDialog();
    if (histogramController_->isWindowOpen())
        histogramController_->showWindow();
    dialogsHidden_ = false;
}

// Closing the window also ends the program. The event is accepted whatever exitApplication did, so
// the close cannot be called off here.
void MainWindow::closeEvent(QCloseEvent* event) {
    exitApplication();
    event->accept();
}

} // namespace vzviewer
