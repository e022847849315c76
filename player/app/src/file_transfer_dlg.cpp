// The file transfer dialog: download and upload started on a worker, progress polled, controls
// enabled by state, and the transfer ended when the link goes.
#include "tavrin_app/file_transfer_dlg.h"

#include "qtcall/qtcall.h"
#include "tavrin_app/html_export.h"
#include "tavrin_app/prompts.h"

#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>

#include <cmath>

namespace tavrin {

namespace {
// Moves one file between the PC and the device while the dialog stays responsive. Start opens the
// device file on the GUI thread, hands the copy to worker_ and starts timer_. OnTimer then polls
// the shared file_ and, once worker_done_ is set, joins the thread, closes the file, reports
// result_ and closes the dialog. EnableRule sets the controls from IsTransferring and the selected
// file's access, so it runs after each change of either.
enum : int {
    kFiles = 1199,
    kDownload = 1200,
    kProgress = 1202,
    kUpload = 1203,
    kBytes = 1204,
    kFileGroup = 1205,
    kTransferGroup = 1206,
};
const char kAllFiles[] = "All files (*.*)||";
} // namespace

// Rounds to the nearest percent and keeps it within 0 to 100: 2 of 3 bytes gives 66.67 + 0.5, cut
// to 67. A total of zero or less gives 0 percent instead of a division by zero.
TransferProgress ProgressOf(std::int64_t done, std::int64_t total) {
    int percent = 0;
    if (total > 0)
        percent = std::min(
            100,
            static_cast<int>(static_cast<double>(done) / static_cast<double>(total) * 100.0 + 0.5));
    return {std::max(percent, 0),
            QString::asprintf("%lld/%lld bytes transferred...", static_cast<long long>(done),
                              static_cast<long long>(total))};
}

// An explicit parameters array wins over the device's own, and device may be null. The widgets are
// created before the signals are connected and the list is filled, because adding the first item
// already triggers EnableRule, which touches them all.
FileTransferDlg::FileTransferDlg(PvDevice* device, QWidget* parent, AppPrompts* prompts,
                                 PvGenParameterArray* parameters)
    : TavrinDialog(parent, "File Transfer", 220, 110,
                   prompts != nullptr ? prompts : &standardPrompts()),
      device_(device),
      parameters_(parameters != nullptr ? parameters
                                        : (device != nullptr ? device->GetParameters() : nullptr)),
      prompts_(prompts != nullptr ? *prompts : standardPrompts()), timer_(new QTimer(this)) {
    file_group_ = Add(new QGroupBox("1. Device File", this), kFileGroup, 7, 7, 206, 32);
    files_ = Add(new QComboBox(this), kFiles, 14, 19, 192, 60);
    transfer_group_ = Add(new QGroupBox("2. Transfer", this), kTransferGroup, 7, 43, 206, 42);
    download_ = Add(new QPushButton("Download", this), kDownload, 14, 55, 60, 14);
    upload_button_ = Add(new QPushButton("Upload", this), kUpload, 80, 55, 60, 14);
    progress_ = Add(new QProgressBar(this), kProgress, 146, 56, 60, 12);
    bytes_ = Add(new QLabel("", this), kBytes, 14, 72, 192, 8);
    cancel_ = Add(new QPushButton("Cancel", this), 2, 163, 89, 50, 14);
    connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
    connect(download_, &QPushButton::clicked, this, &FileTransferDlg::OnDownload);
    connect(upload_button_, &QPushButton::clicked, this, &FileTransferDlg::OnUpload);
    connect(files_, qOverload<int>(&QComboBox::currentIndexChanged), this,
            &FileTransferDlg::EnableRule);
    connect(timer_, &QTimer::timeout, this, &FileTransferDlg::OnTimer);
    timer_->setInterval(50);

    if (device_ != nullptr)
        device_->RegisterEventSink(this);
    std::vector<PvString> names;
    files_->clear();
    if (parameters_ != nullptr && PvGenFile::GetFiles(parameters_, names).IsOK())
        for (const PvString& n : names)
            files_->addItem(QString::fromStdString(n.str()));
    progress_->setRange(0, 100);
    progress_->setValue(0);
    EnableRule();
}

// The order matters: link events are unregistered first, then the join waits for a running copy,
// and only then is the file closed, since the worker uses file_ until it ends. Destroying a
// joinable std::thread would terminate the program.
FileTransferDlg::~FileTransferDlg() {
    if (device_ != nullptr)
        device_->UnregisterEventSink(this);
    if (worker_.joinable())
        worker_.join();
    if (file_)
        file_->Close();
}

void FileTransferDlg::EnableRule() {
    const bool busy = IsTransferring();
    files_->setEnabled(!busy);
    file_group_->setEnabled(!busy);
    // Both stay false during a transfer or without a selection. For an idle, read-only file,
    // Download is enabled and Upload is not.
    bool readable = false, writable = false;
    if (!busy && files_->currentIndex() >= 0 && parameters_ != nullptr) {
        const PvString name(files_->currentText().toStdString());
        readable = PvGenFile::IsReadable(parameters_, name);
        writable = PvGenFile::IsWritable(parameters_, name);
    }
    // The group stays enabled while busy, because a disabled group box would also disable the
    // progress bar inside the transfer area's state shown to the user.
    transfer_group_->setEnabled(busy || readable || writable);
    download_->setEnabled(!busy && readable);
    upload_button_->setEnabled(!busy && writable);
    progress_->setEnabled(busy);
    bytes_->setEnabled(busy);
    cancel_->setEnabled(!busy);
}

void FileTransferDlg::OnDownload() {
    if (IsTransferring() || files_->currentIndex() < 0)
        return;
    const std::string proposed = SafeBaseName(files_->currentText().toStdString(), "file.bin");
    std::string path;
    if (prompts_.ChooseSaveFile(this, proposed, kAllFiles, path) && !path.empty())
        Start(QString::fromStdString(path), PvGenFileModeRead);
}

void FileTransferDlg::OnUpload() {
    if (IsTransferring() || files_->currentIndex() < 0)
        return;
    const QString path = prompts_.openFile(this, "Open", QtFileFilter(kAllFiles));
    if (!path.isEmpty())
        Start(path, PvGenFileModeWrite);
}

// Needs an idle dialog: assigning to worker_ while it is still joinable would terminate the
// program. Both callers check IsTransferring first.
void FileTransferDlg::Start(const QString& pc_path, PvGenFileMode mode) {
    auto file = std::make_unique<PvGenFile>();
    const PvResult opened =
        file->Open(parameters_, PvString(files_->currentText().toStdString()), mode);
    if (opened.IsFailure()) {
        prompts_.errorBox(this, opened);
        return;
    }
    // file_ is set only after a successful open, so a failed one leaves the dialog as it was.
    file_ = std::move(file);
    upload_ = mode == PvGenFileModeWrite;
    pc_path_ = pc_path.toStdString();
    worker_done_ = false;
    // The fields the worker reads are set before the thread starts. It stores result_ before
    // worker_done_, so a set flag means the result is there.
    worker_ = std::thread([this] {
        result_ = upload_ ? file_->WriteFrom(pc_path_) : file_->ReadTo(pc_path_);
        worker_done_ = true;
    });
    timer_->start();
    EnableRule();
}

void FileTransferDlg::OnTimer() {
    if (!file_)
        return;
    std::int64_t done = 0, total = 0;
    file_->GetProgress(done, total);
    const TransferProgress p = ProgressOf(done, total);
    progress_->setValue(p.percent);
    bytes_->setText(p.text);
    if (!worker_done_)
        return;
    // The timer stops before any message box, whose event loop could otherwise deliver further
    // ticks into this method.
    timer_->stop();
    worker_.join();
    file_->Close();
    file_.reset();
    if (result_.IsFailure()) {
        prompts_.errorBox(this, result_);
    } else {
        // The last poll may have come before the final bytes, so the bar is set to full here.
        progress_->setValue(100);
        prompts_.message(this, "Tavrin", "Transfer successfully completed.",
                         MessageIcon::Information);
    }
    TavrinDialog::accept();
}

void FileTransferDlg::accept() {
    if (!IsTransferring())
        TavrinDialog::accept();
}

// Cancel and the Esc key arrive here; ignoring them during a transfer keeps the dialog alive while
// the worker uses its fields.
void FileTransferDlg::reject() {
    if (!IsTransferring())
        TavrinDialog::reject();
}

void FileTransferDlg::OnLinkDisconnected(PvDevice*) {
    // The link thread only posts; the GUI thread decides, and ignores it during a transfer.
    vzqt::runOnThreadOf(
        this,
        [this] {
            if (IsTransferring())
                return;
            if (device_ != nullptr)
                device_->UnregisterEventSink(this);
            // Cleared so that the destructor does not unregister the sink a second time.
            device_ = nullptr;
            TavrinDialog::reject();
        },
        false);
}

} // namespace tavrin
