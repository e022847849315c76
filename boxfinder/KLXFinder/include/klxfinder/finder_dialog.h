#pragma once
// The finder's main dialog: the device list with "&Find Devices", "&Show Properties" and
// "E&xit", and below it what to check when a search found nothing. The searches run on the worker
// thread, which hands each result back through a queued signal; the worker stops when the dialog
// goes. A main window: Escape does not close it.
#include "klxfinder/action_dialog.h"
#include "klxfinder/discovery_worker.h"
#include "klxfinder/finder_settings.h"
#include "klxfinder/launcher.h"
#include "klxfinder/prompts.h"

#include "boxfinder/box_entry.h"
#include "boxfinder/update_frame.h"

#include "klxfinder/dialog_controls.h"

#include <QDialog>

#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>

class QLabel;
class QLineEdit;
class QPushButton;
class QTreeWidget;

namespace klxfinder {

struct FinderEnvironment {
    Prompts* prompts = nullptr;
    FinderSettings* settings = nullptr;
    std::filesystem::path archive; // the remote-display archive; missing: no remote display
    boxfinder::BoxNetwork network; // its error sink is the dialog's
    boxfinder::UpdateTimeouts update_timeouts;
};

} // namespace klxfinder

class CKLXFinderDlg : public QDialog, public klxfinder::DialogControls {
    Q_OBJECT
public:
    static constexpr int kExit = 2;
    static constexpr int kFindDevices = 1000;
    static constexpr int kShowProperties = 1003;
    static constexpr int kDeviceList = 1013;
    static constexpr int kCommunity = 1014;
    static constexpr int kNoAnswer = 1015;

    explicit CKLXFinderDlg(klxfinder::FinderEnvironment environment, QWidget* parent = nullptr);
    ~CKLXFinderDlg() override;

    const boxfinder::BoxList& Boxes() const { return boxes_; }
    bool Idle() const { return idle_; }
    bool ArchiveAvailable() const { return remote_display_.available(); }
    const klxfinder::RemoteDisplay& Display() const { return remote_display_; }

    void OnFindDevices();
    void OnShowProperties();
    void OnExit();
    void OnAbout();

signals:
    void searchDone();
    void networkFailure(const QString& text);

protected:
    void closeEvent(QCloseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void reject() override;

private:
    void OnSearchDone();
    void ClearBoxList();
    void SaveCommunity();

    klxfinder::FinderEnvironment env_;
    klxfinder::RemoteDisplay remote_display_;
    QTreeWidget* list_ = nullptr;
    QPushButton* find_ = nullptr;
    QPushButton* properties_ = nullptr;
    QLineEdit* community_ = nullptr;
    QLabel* no_answer_ = nullptr;
    boxfinder::BoxList boxes_;
    bool idle_ = true;
    std::mutex found_mutex_;
    std::optional<klxfinder::SearchResult> found_;
    std::unique_ptr<klxfinder::DiscoveryWorker> worker_; // last: stops before the rest goes
};
