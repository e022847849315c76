// Two small modal dialogs that warn once and offer "Don't show me this again": a general
// warning with the caller's texts, and the reminder that changed settings are not saved yet.
// Each only reports whether the box was ticked when OK was pressed; the caller keeps the choice.
//
// GUI thread only.
#pragma once

#include "tavrin_ui/dialog.h"

class QCheckBox;
class QLabel;

namespace tavrin {

class WarningDlg : public TavrinDialog {
    Q_OBJECT
public:
    explicit WarningDlg(QWidget* parent = nullptr);

    // Set before the dialog is shown: it takes the room its texts need when it first shows.
    void SetMessage(const QString& text);
    void SetCheckBoxText(const QString& text);
    bool DontShowAgain() const { return dont_show_again_; }

    void accept() override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    QString message_, check_box_text_;
    bool dont_show_again_ = false;
    QLabel* text_;
    QCheckBox* box_;
};

class PersistenceInfoDlg : public TavrinDialog {
    Q_OBJECT
public:
    explicit PersistenceInfoDlg(QWidget* parent = nullptr);

    void UseDeviceTexts();
    void UsePreferenceTexts();
    const QString& Message() const { return message_; }
    const QString& Title() const { return title_; }
    bool DontShowAgain() const { return dont_show_again_; }

    void accept() override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    QString message_, title_;
    bool dont_show_again_ = false;
    QLabel* text_;
    QCheckBox* box_;
};

} // namespace tavrin
