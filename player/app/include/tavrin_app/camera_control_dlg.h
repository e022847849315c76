// How the camera behind a frame grabber is controlled over the grabber's serial link (a Camera
// Link protocol template, GenCP, a camera file, or manual set-up later) and how it is powered.
// Acts on the grabber's first camera bridge, through CameraBridgeAccess.
//
// GUI thread only; the bridge stays the caller's.
#pragma once

#include "tavrin_ui/dialog.h"
#include "vazi/result.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QCheckBox;

namespace tavrin {

class AppPrompts;

// The camera bridge operations the dialog uses, on the bridge's device.
class CameraBridgeAccess {
public:
    virtual ~CameraBridgeAccess() = default;
    virtual bool IsPoCLEnabled() = 0;
    virtual bool IsPoCLSupported() = 0;
    virtual PvResult SetPoCLEnabled(bool enabled) = 0;
    virtual PvResult GetCLProtocolTemplates(PvStringList& templates) = 0;
    virtual PvResult ConnectCLProtocol(const PvString& protocol_template,
                                       const PvString& parameters) = 0;
    virtual PvResult ConnectGenCP(const PvString& parameters) = 0;
    virtual PvResult ConnectDoziveCameraFile(const PvString& path) = 0;
};

// A template as listed: up to two times, what precedes and includes the first '#' is dropped
// when that '#' is not the first character; remaining '#' become blanks.
QString TemplateDisplayName(const QString& protocol_template);

class CameraControlDlg : public TavrinDialog {
    Q_OBJECT
public:
    CameraControlDlg(CameraBridgeAccess& bridge, QWidget* parent, bool offer_camera_files,
                     AppPrompts* prompts = nullptr);

    bool DontShowAgain() const { return dont_show_again_; }
    void EnableRule();
    void OnBrowse();
    void accept() override;
    void reject() override;

private:
    CameraBridgeAccess& bridge_;
    AppPrompts& prompts_;
    bool offer_files_;
    bool dont_show_again_ = false;
    PvStringList templates_;
    QRadioButton *protocol_, *gencp_, *camera_file_, *manual_, *external_power_, *pocl_;
    QLabel *template_label_, *path_label_, *manual_text_;
    QComboBox* template_list_;
    QLineEdit* path_;
    QPushButton *browse_, *ok_;
    QCheckBox* dont_show_;
};

} // namespace tavrin
