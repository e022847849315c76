// The main dialog: the device list, the search on the worker and its list shown on return (or what
// to check when nothing answered), the properties of the chosen entry, the community kept in the
// settings, and the About menu.
#include "klxfinder/finder_dialog.h"

#include "klxfinder/about_dialog.h"
#include "klxfinder/device_view.h"
#include "klxfinder/no_answer.h"
#include "klxfinder/version.h"

#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <system_error>

using klxfinder::PromptIcon;

CKLXFinderDlg::CKLXFinderDlg(klxfinder::FinderEnvironment environment, QWidget* parent)
    : QDialog(parent), env_(std::move(environment)), remote_display_(env_.archive) {
    std::string version;
    setWindowTitle(klxfinder::ReadFileVersion(version) == 0
                       ? QString("KLXFinder %1").arg(QString::fromStdString(version))
                       : QString("KLXFinder"));
    setWindowIcon(QIcon(KLXFinderPicture(32)));

    list_ = new QTreeWidget;
    list_->setObjectName("deviceList");
    list_->setRootIsDecorated(false);
    list_->setSelectionBehavior(QAbstractItemView::SelectRows);
    list_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    list_->setHeaderLabels({"IP Address", "Description", "MAC Address"});
    list_->setMinimumSize(460, 200);
    for (int c = 0; c < 3; ++c)
        list_->resizeColumnToContents(c);
    auto* list_label = new QLabel("Device list:");
    list_label->setBuddy(list_);
    no_answer_ = new QLabel;
    no_answer_->setObjectName("noAnswer");
    no_answer_->setWordWrap(true);
    no_answer_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    no_answer_->hide();

    find_ = new QPushButton("&Find Devices");
    properties_ = new QPushButton("&Show Properties");
    auto* exit = new QPushButton("E&xit");
    find_->setEnabled(false);
    properties_->setEnabled(false);
    connect(find_, &QPushButton::clicked, this, &CKLXFinderDlg::OnFindDevices);
    connect(properties_, &QPushButton::clicked, this, &CKLXFinderDlg::OnShowProperties);
    connect(exit, &QPushButton::clicked, this, &CKLXFinderDlg::OnExit);
    connect(list_, &QTreeWidget::itemDoubleClicked, this, [this] {
        if (list_->selectedItems().size() == 1)
            OnShowProperties();
    });

    community_ = new QLineEdit(QString::fromStdString(env_.settings->community()));
    community_->setEchoMode(QLineEdit::PasswordEchoOnEdit);
    connect(community_, &QLineEdit::editingFinished, this, &CKLXFinderDlg::SaveCommunity);
    auto* community_label = new QLabel("SNMP &Community:");
    community_label->setBuddy(community_);

    auto* buttons = new QVBoxLayout;
    buttons->addWidget(find_);
    buttons->addWidget(properties_);
    buttons->addStretch();
    buttons->addWidget(exit);
    auto* middle = new QHBoxLayout;
    middle->addWidget(list_, 1);
    middle->addLayout(buttons);
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(community_label);
    bottom->addWidget(community_, 1);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(list_label);
    layout->addLayout(middle);
    layout->addWidget(no_answer_);
    layout->addLayout(bottom);

    controls_ = {{kExit, exit},        {kFindDevices, find_},    {kShowProperties, properties_},
                 {kDeviceList, list_}, {kCommunity, community_}, {kNoAnswer, no_answer_}};

    connect(this, &CKLXFinderDlg::searchDone, this, &CKLXFinderDlg::OnSearchDone,
            Qt::QueuedConnection);
    connect(
        this, &CKLXFinderDlg::networkFailure, this,
        [this](const QString& text) { env_.prompts->Message(this, text, PromptIcon::none); },
        Qt::QueuedConnection);

    boxfinder::BoxNetwork network = env_.network;
    network.report = [this](const std::string& text) {
        emit networkFailure(QString::fromStdString(text));
    };
    worker_ = std::make_unique<klxfinder::DiscoveryWorker>(
        network, [this](klxfinder::SearchResult result) {
            {
                std::lock_guard lock(found_mutex_);
                found_ = std::move(result);
            }
            emit searchDone();
        });
    // The first search starts at once.
    idle_ = false;
    setCursor(Qt::WaitCursor);
    worker_->Find(env_.settings->community());
}

CKLXFinderDlg::~CKLXFinderDlg() {
    worker_.reset();
}

void CKLXFinderDlg::ClearBoxList() {
    boxes_.clear();
    list_->clear();
    no_answer_->hide();
    properties_->setEnabled(false);
}

void CKLXFinderDlg::OnFindDevices() {
    if (!idle_)
        return;
    ClearBoxList();
    find_->setEnabled(false);
    setCursor(Qt::WaitCursor);
    idle_ = false;
    worker_->Find(env_.settings->community());
}

void CKLXFinderDlg::OnSearchDone() {
    std::vector<boxfinder::SearchPath> searched;
    {
        std::lock_guard lock(found_mutex_);
        if (found_) {
            boxes_ = std::move(found_->boxes);
            searched = std::move(found_->searched);
            found_.reset();
        }
    }
    list_->clear();
    for (const auto& entry : boxes_) {
        const klxfinder::DeviceRow row = klxfinder::RowOf(*entry);
        list_->addTopLevelItem(new QTreeWidgetItem({QString::fromStdString(row.address),
                                                    QString::fromStdString(row.description),
                                                    QString::fromStdString(row.mac)}));
    }
    for (int c = 0; c < 3; ++c)
        list_->resizeColumnToContents(c);
    // An empty list alone would not tell a quiet network from a search that went nowhere.
    no_answer_->setText(QString::fromStdString(klxfinder::NoAnswerText(searched, env_.network)));
    no_answer_->setVisible(boxes_.empty());
    // The words take a row of their own below the list: the window grows to the height its rows
    // need at its width (a wrapped text's height follows the width, which a window does not
    // follow of itself), rather than the list being squeezed under the text.
    // Kept as the window's least height while they show, so that the user cannot squeeze it
    // back; the layout's own least height once they go.
    layout()->activate();
    const int needed = boxes_.empty() ? layout()->totalHeightForWidth(width()) : 0;
    setMinimumHeight(needed);
    if (needed > height())
        resize(width(), needed);
    properties_->setEnabled(!boxes_.empty());
    find_->setEnabled(true);
    // Disabling the button for the search moved the keyboard focus on to "Exit", where the next
    // Enter would end the program; it goes back to "Find Devices" unless the user is typing in
    // the list or the community field.
    if (!community_->hasFocus() && !list_->hasFocus())
        find_->setFocus();
    idle_ = true;
    setCursor(Qt::ArrowCursor);
}

void CKLXFinderDlg::OnShowProperties() {
    const QList<QTreeWidgetItem*> selected = list_->selectedItems();
    if (selected.size() != 1) {
        env_.prompts->Message(this, "Select a device first!", PromptIcon::none);
        return;
    }
    const int index = list_->indexOfTopLevelItem(selected.front());
    if (index < 0 || index >= static_cast<int>(boxes_.size()))
        return;
    boxfinder::iKLXBox& entry = *boxes_[static_cast<size_t>(index)];
    CActionDlg dialog(entry, {env_.prompts, env_.settings, &remote_display_, env_.update_timeouts},
                      this);
    dialog.exec();
    if (dialog.ResetConfirmed()) {
        entry.Reset();
        ClearBoxList(); // the user searches again
    }
}

void CKLXFinderDlg::OnAbout() {
    CAboutDlg about(this);
    about.exec();
}

void CKLXFinderDlg::SaveCommunity() {
    const std::string text = community_->text().toStdString();
    if (text == env_.settings->community())
        return;
    try {
        env_.settings->set_community(text);
    } catch (const std::exception&) {
        env_.prompts->Message(this, "Failed to save the SNMP community.", PromptIcon::warning);
    }
}

void CKLXFinderDlg::OnExit() {
    remote_display_.remove();
    ClearBoxList();
    QDialog::reject();
}

void CKLXFinderDlg::reject() {
    OnExit();
}

void CKLXFinderDlg::closeEvent(QCloseEvent* event) {
    remote_display_.remove();
    ClearBoxList();
    QDialog::closeEvent(event);
}

void CKLXFinderDlg::keyPressEvent(QKeyEvent* event) {
    // A main window stays open on Escape, where a dialog would be rejected; "E&xit" and the
    // window's close button end the program.
    if (event->matches(QKeySequence::Cancel)) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void CKLXFinderDlg::contextMenuEvent(QContextMenuEvent* event) {
    // In place of the system menu's entry.
    QMenu menu(this);
    menu.addAction("&About KLXFinder...", this, &CKLXFinderDlg::OnAbout);
    menu.exec(event->globalPos());
}
