// Copying a file between the PC and the connected device's file system: "Download" reads a
// device file into a PC file, "Upload" writes a PC file into a device file. The copy runs on a
// worker thread; the dialog polls its progress every 50 ms and ends when it is done.
//
// GUI thread only; the worker touches nothing but the open device file and the result, and the
// device file is closed only after the worker has ended.
#pragma once

#include "tavrin_ui/dialog.h"
#include "vazi/device.h"
#include "vazi/gen_file.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <thread>

class QComboBox;
class QGroupBox;
class QLabel;
class QProgressBar;
class QPushButton;
class QTimer;

namespace tavrin {

class AppPrompts;

// The bar's percentage (0 while the total is unknown, at most 100) and the byte-count text.
struct TransferProgress {
    int percent;
    QString text;
};
TransferProgress ProgressOf(std::int64_t done, std::int64_t total);

class FileTransferDlg : public TavrinDialog, private PvDeviceEventSink {
    Q_OBJECT
public:
    // The device's files through `parameters` (the device's own when null); `device` may be
    // null (no link-loss notice).
    FileTransferDlg(PvDevice* device, QWidget* parent = nullptr, AppPrompts* prompts = nullptr,
                    PvGenParameterArray* parameters = nullptr);
    ~FileTransferDlg() override;

    bool IsTransferring() const { return file_ != nullptr; }
    void OnDownload();
    void OnUpload();
    // The timer's tick: shows the progress and finishes an ended transfer.
    void OnTimer();

    void accept() override;
    void reject() override;

private:
    void OnLinkDisconnected(PvDevice* device) override;
    void EnableRule();
    void Start(const QString& pc_path, PvGenFileMode mode);

    PvDevice* device_;
    PvGenParameterArray* parameters_;
    AppPrompts& prompts_;
    std::unique_ptr<PvGenFile> file_;
    bool upload_ = false;
    std::string pc_path_;
    PvResult result_;
    std::thread worker_;
    std::atomic<bool> worker_done_{false};
    QTimer* timer_;
    QComboBox* files_;
    QGroupBox *file_group_, *transfer_group_;
    QPushButton *download_, *upload_button_, *cancel_;
    QProgressBar* progress_;
    QLabel* bytes_;
};

} // namespace tavrin
