// One hidden widget per browser library (discovery dialog, feature dialog, histogram window):
// it owns the library's facade, answers its event interface with Qt signals and remembers
// whether the window is shown, so the main window can hide and restore it.
#pragma once

#include "VZDeviceManager/ICameraDevice.h"
#include "VZDiscoveryBrowserWidget/IEventDiscovery.h"
#include "VZFeatureBrowserWidget/IEventFeatureReceiver.h"
#include "VZHistogramWidget/IEventHistogram.h"

#include <QString>
#include <QWidget>

#include <memory>

class VZDiscoveryBrowser;
class VZFeatureBrowser;
class VZHistogram;

namespace vzviewer {

class DiscoveryController : public QWidget, public IEventDiscovery {
    Q_OBJECT
public:
    DiscoveryController(ICameraDevice* device, QWidget* parent);
    ~DiscoveryController() override;

    void showDialog();
    void hideDialog();
    bool isDialogShown() const { return dialogShown_; }
    VZDiscoveryBrowser& browser() { return *browser_; }

    void OnCameraListEvent(std::string list) override;
    void OnConnectRequestEvent(int index, std::string cameraName, std::string modelName) override;
    void OnDiscoveryClosedEvent() override;

signals:
    void discoverCameras(QString listOfCameras);
    void connectCamera(int iSelectedIndex, QString sCameraName, QString modelName);
    void closeDiscovery();

private:
    std::unique_ptr<VZDiscoveryBrowser> browser_;
    ICameraDevice* device_;
    bool dialogShown_ = false;
};

// The histogram facade the controller drives; tests give a recording one.
class HistogramWindow {
public:
    virtual ~HistogramWindow() = default;
    virtual void init(IEventHistogram* receiver) = 0;
    virtual void show() = 0;
    virtual void hide() = 0;
    virtual void close() = 0;
    virtual int setBuffer(VZCameraBuffer* buffer) = 0;
};

class HistogramController : public QWidget, public IEventHistogram {
    Q_OBJECT
public:
    explicit HistogramController(QWidget* parent, std::unique_ptr<HistogramWindow> window = {});
    ~HistogramController() override;

    void initHistogram();
    void showWindow();
    void hideWindow();
    void closeWindow();
    int setBuffer(VZCameraBuffer* buffer);
    bool isWindowVisible() const { return visible_; }
    bool isWindowOpen() const { return open_; }

    void OnHistogramRefreshedEvent() override;
    void OnHistogramClosedEvent() override;

signals:
    void closeHistogram();
    void refreshedHistogram();

private:
    std::unique_ptr<HistogramWindow> window_;
    bool visible_ = false;
    bool open_ = false;
};

class PropertyBrowserController : public QWidget, public IEventFeatureReceiver {
    Q_OBJECT
public:
    PropertyBrowserController(ICameraDevice* device, QWidget* parent);
    ~PropertyBrowserController() override;

    int loadFeatureBrowser();
    void showDialog(int x, int y, TYPE_LEVEL level);
    void closeDialog();
    void hideDialog();
    void restoreDialog();
    void refreshStates();
    void setAcquisitionActive(bool active) { acquisitionActive_ = active; }
    bool isAcquisitionActive() const { return acquisitionActive_; }
    bool isDialogShown() const { return dialogShown_; }
    VZFeatureBrowser& browser() { return *browser_; }

    void OnIntFeatureChanged(std::string name, std::int64_t value) override;
    void OnEnumFeatureChanged(std::string, std::string, int) override {}
    void OnBoolFeatureChanged(std::string, int) override {}
    void OnStringFeatureChanged(std::string, std::string) override {}
    void OnAddressFeatureChanged(std::string, std::string) override {}
    void OnDoubleFeatureChanged(std::string, double) override {}
    void OnCommandFeatureExecuted(std::string name) override;
    void OnFeatureSelected(std::string name) override { selected_ = std::move(name); }
    void OnFeatureDialogClosed(int x, int y, int level) override;
    void OnFeatureError(int code, std::string text) override;

signals:
    void acquisitionStart();
    void acquisitionStop();
    void closingDialog(int xPos, int yPos, TYPE_LEVEL level);
    void changeDimensions();
    // A write the camera or the camera library refused, as the user is to read it.
    void featureRefused(QString message);

private:
    ICameraDevice* device_;
    // Copies of a facade share one implementation: the controller holds one, which it leaves
    // alive as long as the controller.
    std::unique_ptr<VZFeatureBrowser> browser_;
    bool acquisitionActive_ = false;
    bool dialogShown_ = false;
    // The row last made current: the one an edit comes from.
    std::string selected_;
};

} // namespace vzviewer

Q_DECLARE_METATYPE(TYPE_LEVEL)
