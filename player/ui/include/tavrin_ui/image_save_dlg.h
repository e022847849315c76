// "Image and Video Saving Options".
#pragma once

#include "tavrin/image_saving.h"
#include "tavrin_ui/dialog.h"

namespace tavrin {

// Declares a dialog over an ImageSaving object held by reference, with its controls named by the
// identifiers in the enum.
class ImageSaveDlg : public TavrinDialog {
public:
    // GetDlgItem looks an identifier up in the dialog's own map, so a number has to be unique only
    // within this enum; SetupDlg uses 1 and 2 as well.
    enum {
        IDD = 142,
        IDC_ENABLED = 1111,
        IDC_LOCATION_GROUP = 1132,
        IDC_PATH = 1099,
        IDC_BROWSE = 1100,
        IDC_FORMAT_GROUP = 1137,
        IDC_FORMAT = 1138,
        IDC_BITRATE_LABEL = 1140,
        IDC_BITRATE = 1106,
        IDC_BITRATE_UNIT = 1142,
        IDC_THROTTLE_GROUP = 1133,
        IDC_ONE_OUT_OF = 1090,
        IDC_ONE_OUT_OF_VALUE = 1096,
        IDC_ONE_OUT_OF_UNIT = 1134,
        IDC_MAX_RATE = 1091,
        IDC_MAX_RATE_VALUE = 1097,
        IDC_MAX_RATE_UNIT = 1135,
        IDC_THROUGHPUT = 1093,
        IDC_THROUGHPUT_VALUE = 1098,
        IDC_THROUGHPUT_UNIT = 1136,
        IDC_NO_THROTTLE = 1095,
        IDOK = 1,
        IDCANCEL = 2,
    };

    ImageSaveDlg(ImageSaving& saving, QWidget* parent = nullptr, IPrompt* prompt = nullptr);
    void EnableControls();
    void OnBrowse();
    bool OnOK();

private:
    // Held by reference, so the object must outlive the dialog.
    ImageSaving& saving_;
};

} // namespace tavrin
