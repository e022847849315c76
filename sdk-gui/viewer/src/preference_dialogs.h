// The two preference dialogs: how images are saved and shown (written to the settings file on
// Apply), and the stream channel's time-outs with the image time-out report switch.
#pragma once

#include "VZDeviceManager/ICameraDevice.h"
#include "viewer_settings.h"

#include <QDialog>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace vzviewer {

class ViewerPrompts;

class ImagePreferencesDialog : public QDialog {
    Q_OBJECT
public:
    ImagePreferencesDialog(ViewerSettings* settings, QWidget* parent,
                           ViewerPrompts* prompts = nullptr);

    QCheckBox* savingBox() const { return saving_; }
    QGroupBox* directoryGroup() const { return directoryGroup_; }
    QGroupBox* formatGroup() const { return formatGroup_; }
    QLineEdit* directoryEdit() const { return directory_; }
    QComboBox* formatBox() const { return format_; }
    QCheckBox* wheelDownBox() const { return wheelDown_; }
    QCheckBox* corruptedBox() const { return corrupted_; }
    QCheckBox* lostFramesBox() const { return lostFrames_; }
    QCheckBox* allImagesBox() const { return allImages_; }
    QLineEdit* frameRateEdit() const { return frameRate_; }
    QPushButton* applyButton() const { return apply_; }
    QPushButton* cancelButton() const { return cancel_; }
    const QString& currentPath() const { return currentPath_; }

public slots:
    void enableSaving(bool checked);
    void enableShowImages(bool checked);
    void onSetPreferences();
    void selectFolder();

private:
    // The fixed size, wider where the folder's path needs it to show whole (within the screen).
    void fitToFolder();

    ViewerSettings* settings_;
    ViewerPrompts* prompts_;
    QString currentPath_;
    QCheckBox* saving_;
    QGroupBox* directoryGroup_;
    QLineEdit* directory_;
    QGroupBox* formatGroup_;
    QComboBox* format_;
    QCheckBox *wheelDown_, *corrupted_, *lostFrames_, *allImages_;
    QLineEdit* frameRate_;
    QPushButton *apply_, *cancel_;
};

class StreamPreferencesDialog : public QDialog {
    Q_OBJECT
public:
    StreamPreferencesDialog(ViewerSettings* settings, QWidget* parent);

    void setStreamChannelConfig(VZStreamChannelConfig* config);

    QCheckBox* imageTimeoutBox() const { return showTimeout_; }
    QLineEdit* imageTimeoutEdit() const { return imageTimeout_; }
    QLineEdit* packetTimeoutEdit() const { return packetTimeout_; }
    // Says what the camera's images are received through.
    QLabel* receivingLabel() const { return receiving_; }
    QPushButton* applyButton() const { return apply_; }
    QPushButton* cancelButton() const { return cancel_; }

public slots:
    void onSetPreferences();

private:
    ViewerSettings* settings_;
    VZStreamChannelConfig* config_ = nullptr;
    QCheckBox* showTimeout_;
    QLineEdit *imageTimeout_, *packetTimeout_;
    QLabel* receiving_;
    QPushButton *apply_, *cancel_;
};

// Title bar with a close button only, kept above other windows.
Qt::WindowFlags toolDialogFlags();

} // namespace vzviewer
