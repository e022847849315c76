// "Event Monitor": the event log's lines and switches; and the list of errors a project
// operation reported.
#pragma once

#include "tavrin/log_buffer.h"
#include "tavrin_ui/dialog.h"

class QPlainTextEdit;

namespace tavrin {

class EventMonitorDlg : public TavrinDialog {
public:
    enum {
        IDD = 132,
        IDC_LOG = 1046,
        IDC_CLEAR = 1040,
        IDC_SAVE_TO_FILE = 1112,
        IDC_FILE_NAME = 1146,
        IDC_BROWSE = 1042,
        IDC_GENICAM = 1149,
        IDC_EVENTS = 1193,
        IDC_BUFFER_ERRORS = 1153,
        IDC_BUFFER_ALL = 1158,
        IDC_CHUNK = 1159,
        IDC_SDK_LOG = 1160,
        IDC_SERIAL = 1103,
        kTextLimit = 0x80000,  // the most characters the log ever holds
        kShownLimit = 0x40000, // past this, each append takes as much from the start
        kTimerMs = 200,
    };

    EventMonitorDlg(LogBuffer& log, QWidget* parent = nullptr, IPrompt* prompt = nullptr);
    void LoadControls();
    // One tick of the window's timer: the pending lines appended.
    void OnTimer();
    bool IsTimerRunning() const { return timer_ != 0; }
    int ShownCharacters() const { return shown_; }

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void timerEvent(QTimerEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void reject() override;
    // The controls moved with the texts: resizing starts from here.
    void TextsFitted() override { client_ = size(); }

private:
    void EnableControls();
    LogBuffer& log_;
    QPlainTextEdit* edit_ = nullptr;
    int timer_ = 0;
    int shown_ = 0;
    QSize client_;
};

class ErrorsDlg : public TavrinDialog {
public:
    enum { IDD = 151, IDC_ERRORS = 1175, IDOK = 1 };
    ErrorsDlg(const PvStringList& errors, QWidget* parent = nullptr);
};

} // namespace tavrin
