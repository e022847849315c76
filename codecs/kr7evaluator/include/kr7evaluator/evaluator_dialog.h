#pragma once
// The evaluation tool's one dialog: choose an input and an output image file, code the input
// with the Kroval encoder, decode it again and write the decoded and the difference image. The
// program's main window: Escape does not close it.
//
// GUI thread only; the prompts stay the caller's.

#include "kr7evaluator/evaluator_prompts.h"

#include <QDialog>
#include <QIcon>

#include <map>
#include <string>

class QCheckBox;
class QKeyEvent;
class QLabel;
class QPushButton;
class QString;

class CMFC_TemplateDlg : public QDialog {
public:
    // Control ids of the dialog template.
    static constexpr int kStatusBar = 1005;
    static constexpr int kSelectInputFile = 1006;
    static constexpr int kInputFileText = 1007;
    static constexpr int kSelectOutputFile = 1008;
    static constexpr int kOutputFileText = 1009;
    static constexpr int kRun = 1010;
    static constexpr int kGenerateDifferenceImage = 1011;
    static constexpr int kHelpBar = 1012;
    static constexpr int kColorImage = 1013;

    // Longest path text kept, in bytes of the local 8-bit encoding.
    static constexpr size_t kMaxPath = 511;

    // Asks through `prompts`, the standard ones without.
    explicit CMFC_TemplateDlg(QWidget* parent = nullptr, kr7::EvaluatorPrompts* prompts = nullptr);
    ~CMFC_TemplateDlg() override;

    // The control of a template id, nullptr for an unknown id.
    QWidget* GetDlgItem(int id) const;

    const std::string& InputPath() const { return input_path_; }
    const std::string& OutputPath() const { return output_path_; }

    void OnSelectInputFile();
    void OnSelectOutputFile();
    void OnRun();

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void OnInitDialog();
    void CreateControls();
    // The chosen path into `target` (cut to kMaxPath); false, and `target` as it was, when the
    // chooser was cancelled.
    bool ChooseImageFile(std::string& target, kr7::EvaluatorPrompts::Chooser chooser);
    void ShowWarning(const QString& text);
    void SetStatus(const QString& text);

    kr7::EvaluatorPrompts& prompts_;

    std::string input_path_;
    std::string output_path_;
    QIcon icon_;
    std::map<int, QWidget*> controls_;
    QLabel* status_ = nullptr;
    QLabel* help_ = nullptr;
    QLabel* input_text_ = nullptr;
    QLabel* output_text_ = nullptr;
    QCheckBox* color_image_ = nullptr;
    QCheckBox* difference_image_ = nullptr;
};
