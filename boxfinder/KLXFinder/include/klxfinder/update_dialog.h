#pragma once
// "Firmware Update": choose a ".kxu" file, upload it to the box, then start the update. The
// upload and the start run on threads of their own and report through queued signals; closing
// is refused while one runs.
#include "klxfinder/firmware_update.h"
#include "klxfinder/prompts.h"

#include "klxfinder/dialog_controls.h"

#include <QDialog>

#include <atomic>
#include <functional>
#include <thread>

class QLabel;
class QPlainTextEdit;
class QPushButton;

class KLXUpdateDlg : public QDialog, public klxfinder::DialogControls {
    Q_OBJECT
public:
    static constexpr int kClose = 1;
    static constexpr int kStart = 1007;
    static constexpr int kChangeFile = 1008;
    static constexpr int kLog = 1009;
    static constexpr int kSaveLog = 1010;
    static constexpr int kFileLabel = 1011;

    // `address` in network byte order.
    KLXUpdateDlg(uint32_t address, uint16_t port, klxfinder::Prompts& prompts,
                 boxfinder::UpdateTimeouts timeouts = {}, QWidget* parent = nullptr);
    ~KLXUpdateDlg() override;

    bool StepRunning() const { return upload_running_ || start_running_; }
    const klxfinder::FirmwareUpdate& Session() const { return session_; }

    void OnChangeFile();
    void OnStart();
    void OnSaveLog();
    void reject() override;

signals:
    void logChanged();
    void warning(const QString& text);
    void stepFinished(bool success, int step);

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    class Events;
    void OnLogChanged();
    void OnStepFinished(bool success, int step);
    bool RefuseClose();
    void JoinThreads();
    // Runs `step` on `thread`, `running` set while it runs; tells when no thread can start.
    void StartStep(std::atomic<bool>& running, std::thread& thread, std::function<void()> step);

    klxfinder::Prompts& prompts_;
    klxfinder::FirmwareUpdate session_;
    QPushButton* close_ = nullptr;
    QPushButton* start_ = nullptr;
    QPushButton* change_file_ = nullptr;
    QPushButton* save_log_ = nullptr;
    QPlainTextEdit* log_ = nullptr;
    QLabel* file_label_ = nullptr;
    bool shown_ = false;
    std::unique_ptr<Events> events_;
    std::atomic<bool> upload_running_{false};
    std::atomic<bool> start_running_{false};
    std::thread upload_thread_;
    std::thread start_thread_;
};
