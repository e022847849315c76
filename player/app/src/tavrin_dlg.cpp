// The main dialog: its controls and menus, the player's messages handled on the GUI thread, the
// status timer, and every command of the window.
#include "tavrin_app/tavrin_dlg.h"

#include "player_check_box.h"
#include "qtcall/qtcall.h"
#include "tavrin/display_sink.h"
#include "tavrin/player.h"
#include "tavrin_app/action_command_dlg.h"
#include "tavrin_app/bitmap_button.h"
#include "tavrin_app/profile.h"
#include "tavrin_app/prompts.h"
#include "tavrin_app/recent_projects.h"
#include "tavrin_app/register_interface_dlg.h"
#include "tavrin_app/tavrin_app.h"
#include "tavrin_app/warning_dlg.h"
#include "tavrin_ui/event_monitor_dlg.h"
#include "tavrin_ui/filtering_dlg.h"
#include "tavrin_ui/progress_dlg.h"
#include "vazi/bridges.h"
#include "vazi/display_wnd.h"
#include "vazi/gen_file.h"
#include "vazi/windows.h"

#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QThread>
#include <QTimerEvent>
#include <QVBoxLayout>

#include <algorithm>

namespace tavrin {

namespace {

// The player's messages travel as events of type QEvent::User + message.
class PlayerEvent : public QEvent {
public:
    // The event type carries the message number and the object carries a second copy. The type
    // lets event() recognise a player message before it casts, and the stored fields are what it
    // then hands to HandleMessage.
    PlayerEvent(std::uint32_t message, std::intptr_t wparam, std::intptr_t lparam)
        : QEvent(static_cast<QEvent::Type>(QEvent::User + message)), message_(message),
          wparam_(wparam), lparam_(lparam) {}
    std::uint32_t message_;
    std::intptr_t wparam_, lparam_;
};

// Asks the dialog's thread to answer the sends queued from other threads.
const QEvent::Type kServeSends = static_cast<QEvent::Type>(QEvent::User + 0x5000);

// Relies on the numeric order of the message constants: every value from WM_LINK_LOST to
// WM_DEVICE_STATE counts as a player message, while WM_UPDATE_STATUS is tested by itself.
bool IsPlayerMessage(int type) {
    // Types below QEvent::User are Qt's own. Subtracting first would give a negative number, which
    // the cast would turn into a huge unsigned one.
    if (type < QEvent::User)
        return false;
    const auto message = static_cast<std::uint32_t>(type - QEvent::User);
    return (message >= WM_LINK_LOST && message <= WM_DEVICE_STATE) || message == WM_UPDATE_STATUS;
}

// Without an application object the answer is false, so the callers take their cross-thread path
// instead of touching the dialog directly.
bool OnGuiThread() {
    return QCoreApplication::instance() != nullptr &&
           QThread::currentThread() == QCoreApplication::instance()->thread();
}

// Status box backgrounds: dark red, with white text, while recording, and yellow while a lost link
// may still come back.
const QColor kDarkRed(128, 0, 0);
const QColor kYellow(255, 255, 0);

// A source or mode list into its box, the current entry selected (none when no entry is).
void FillEntries(QComboBox* box, const std::vector<SourceEntry>& entries) {
    box->clear();
    int selected = -1;
    for (const SourceEntry& e : entries) {
        // The value is stored as qlonglong because the readers convert it back with toLongLong and
        // OnRefreshMode searches for it with findData, which has to compare the same type.
        box->addItem(QString::fromStdString(e.name.str()), QVariant::fromValue<qlonglong>(e.value));
        // The entry has just been appended, so its index is the count less one: if the second
        // entry is current, count is 2 and selected becomes 1. Should several be marked current,
        // the last one wins.
        if (e.current)
            selected = box->count() - 1;
    }
    // Qt selects the first item by itself when a box is filled, so the index is set even when it
    // is -1. OnRefreshSources depends on that -1 to see that no source is current.
    box->setCurrentIndex(selected);
}

} // namespace

PvDeviceGEV& DefaultGevDevice() {
    return Device::DefaultGevDevice();
}

PvDeviceU3V& DefaultU3vDevice() {
    return Device::DefaultU3vDevice();
}

// Order matters throughout: the controls come before the player, which is given the display sink
// and both codec boxes, and the filtering window comes after the player whose objects it uses.
// Everything that depends on being shown waits for OnInitDialog.
TavrinDlg::TavrinDlg(const QString& file_name, AppPrompts* prompts)
    : TavrinDialog(nullptr, "VZ Tavrin", 590, 326,
                   prompts != nullptr ? prompts : &standardPrompts()),
      prompts_(prompts != nullptr ? *prompts : standardPrompts()), profile_(OpenProfile()),
      recent_(std::make_unique<RecentProjects>(*profile_)), currentProject_(file_name),
      factory_(std::make_unique<TavrinFactory>()) {
    setWindowFlags(Qt::Window | Qt::WindowMinMaxButtonsHint | Qt::WindowCloseButtonHint);
    setSizeGripEnabled(true);
    SetFitTexts(false);
    setWindowIcon(QIcon(TavrinPicture(QSize(32, 32))));
    BuildMenus();
    BuildControls();

    communicationBrowser_ = std::make_unique<PvGenBrowserWnd>();
    streamBrowser_ = std::make_unique<PvGenBrowserWnd>();
    defaultU3vBrowser_ = std::make_unique<PvGenBrowserWnd>();
    defaultGevBrowser_ = std::make_unique<PvGenBrowserWnd>();
    serialTerminal_ = std::make_unique<PvSerialTerminalWnd>();
    registerDlg_ = std::make_unique<RegisterInterfaceDlg>(this, &prompts_);

    player_ = std::make_unique<Player>(this, displaySink_.get(), kroval_, tessoval_);
    filteringDlg_ = std::make_unique<FilteringDlg>(player_->GetImageFiltering(),
                                                   &player_->GetDisplayThread(), this);
    deviceBrowser_.reset(factory_->CreateDeviceBrowser());
    deviceBrowser_->ResetChanged();
    communicationBrowser_->ResetChanged();
    streamBrowser_->ResetChanged();
    // Sets the baseline for WarnPersistence. It comes last because it reads the browsers and the
    // player, which must all exist by then.
    TakeSnapshot();
}

// Releases waiting senders first, then stops the timer, then takes the windows down. The filtering
// window goes before the player because it was given the player's filtering object and display
// thread.
TavrinDlg::~TavrinDlg() {
    {
        // Nothing answers from here on: a sender still waiting is let go.
        std::lock_guard lock(sendLock_);
        // Set under the same lock that SendNotification holds while it tests the flag and queues.
        // A send is therefore either in the queue and released below, or it sees the flag and
        // returns without waiting.
        closing_ = true;
        // These sends are marked as handled although HandleMessage never ran for them; the mark
        // only ends the wait of their threads.
        for (auto& send : sends_)
            send->handled = true;
        sends_.clear();
    }
    sendDone_.notify_all();
    StopStatusTimer();
    actionCommandDlg_.reset();
    filteringDlg_.reset();
    player_.reset();
    eventMonitor_.reset();
    deviceBrowser_.reset();
}

QString TavrinDlg::GetAppTitle() const {
    return AppTitle();
}

// Positions and sizes are given in dialog units and turned into pixels by units_. The id passed to
// Add is what GetDlgItem and Item look up later; -1 goes to controls that are not looked up.
void TavrinDlg::BuildControls() {
    client_ = new QWidget(this);
    layout()->addWidget(client_);
    // Resizes of the client area reach OnClientResized through eventFilter, which is how the
    // controls follow the window.
    client_->installEventFilter(this);
    QWidget* c = client_;
    auto label = [&](const char* text, int x, int y) { Add(new QLabel(text, c), -1, x, y, 50, 8); };
    auto edit = [&](int id, int y) {
        auto* e = Add(new QLineEdit(c), id, 65, y, 119, 14);
        e->setReadOnly(true);
        e->setEnabled(false);
    };
    Add(new QGroupBox("Connection", c), -1, 4, 4, 187, 138);
    connect(Add(new QPushButton("Select / Connect", c), IDC_CONNECT, 10, 16, 86, 16),
            &QPushButton::clicked, this, [this] { OnSelectConnect(); });
    auto* disconnect = Add(new QPushButton("Disconnect", c), IDC_DISCONNECT, 97, 16, 87, 16);
    disconnect->setEnabled(false);
    // The false keeps the warning about unsaved changes, which Disconnect shows before it lets the
    // device go.
    connect(disconnect, &QPushButton::clicked, this, [this] { Disconnect(false); });
    const struct {
        int id, y;
        const char* text;
    } attributes[] = {{IDC_IP, 37, "IP address"}, {IDC_MAC, 55, "MAC address"},
                      {IDC_GUID, 72, "GUID"},     {IDC_VENDOR, 89, "Vendor"},
                      {IDC_MODEL, 106, "Model"},  {IDC_NAME, 123, "Name"}};
    // The label sits 3 units below the top of its field, which centres 8 units of text in a box of
    // 14: (14 - 8) / 2 = 3. For the IP row at 37 the label is at 40.
    for (const auto& a : attributes) {
        label(a.text, 10, a.y + 3);
        edit(a.id, a.y);
    }

    Add(new QGroupBox("Acquisition Control", c), 1045, 4, 144, 187, 77);
    label("Source", 10, 158);
    source_ = Add(new QComboBox(c), IDC_SOURCE, 65, 156, 119, 14);
    label("Mode", 10, 174);
    mode_ = Add(new QComboBox(c), IDC_MODE, 65, 172, 119, 14);
    // The activated signal comes only from a choice by the user. Refilling the box or setting its
    // index in code does not emit it, so the refresh handlers do not apply a source by accident.
    connect(source_, QOverload<int>::of(&QComboBox::activated), this,
            [this](int) { SendNotification(WM_APPLY_SOURCE, 0, 0); });
    connect(mode_, QOverload<int>::of(&QComboBox::activated), this,
            [this](int index) { OnModeSelected(index); });
    auto* play = Add(new BitmapButton("Play", c), IDC_PLAY, 10, 189, 86, 26);
    play->SetBitmap(133);
    connect(play, &QPushButton::clicked, this, [this] {
        if (IsConnected())
            player_->Play();
    });
    auto* stop = Add(new BitmapButton("Stop", c), IDC_STOP, 98, 189, 86, 26);
    stop->SetBitmap(134);
    connect(stop, &QPushButton::clicked, this, [this] {
        if (!IsConnected())
            return;
        // OnUpdateStatus writes only while streaming, so the last figures would stay in the box
        // after a stop unless they were cleared here.
        SetStatusColor(StatusNormal);
        status_->clear();
        player_->ForceStop();
    });

    Add(new QGroupBox("Parameters and Controls", c), 1041, 4, 221, 187, 99);
    const struct {
        int id, y;
        const char* text;
    } buttons[] = {{IDC_COMMUNICATION, 234, "Communication control"},
                   {IDC_DEVICE, 253, "Device control"},
                   {IDC_STREAM, 272, "Image stream control"},
                   {IDC_CAMERA_LINK, 290, "Camera Link camera control"}};
    for (const auto& b : buttons) {
        auto* button = Add(new QPushButton(b.text, c), b.id, 10, b.y, 174, 17);
        button->setEnabled(false);
        // The id is copied into the lambda because b refers to a local array that is gone by the
        // time a button is clicked.
        connect(button, &QPushButton::clicked, this, [this, id = b.id] { OnCommand(id); });
    }
    // The two codec boxes take the rows below the buttons; while a frame grabber shows its
    // Camera Link button, they move down below it (PlaceCodecRows).
    kroval_ =
        Add(new PlayerCheckBox("Kroval", c), IDC_KROVAL, 10, kCodecRowTop, 174, kCodecRowHeight);
    tessoval_ = Add(new PlayerCheckBox("Tessoval", c), IDC_TESSOVAL, 10,
                    kCodecRowTop + kCodecRowPitch, 174, kCodecRowHeight);
    for (PlayerCheckBox* box : {kroval_, tessoval_}) {
        box->setEnabled(false);
        // As with the lists, clicked is emitted for the user's click and not for setChecked, so
        // Disconnect can untick the boxes without starting a codec switch. The argument is true
        // for the Kroval box and false for the Tessoval box.
        connect(box, &QCheckBox::clicked, this,
                [this, box] { OnCompressedSwitch(box == kroval_); });
    }

    Add(new QGroupBox("Display", c), 1043, 198, 4, 385, 316);
    // Never shown: it only holds the rectangle of the display area. OnInitDialog and
    // OnClientResized copy its geometry to the real display window.
    auto* placeholder = Add(new QWidget(c), IDC_DISPLAY_PLACEHOLDER, 205, 17, 371, 238);
    placeholder->hide();
    placeholder->setEnabled(false);
    status_ = Add(new QPlainTextEdit(c), IDC_STATUS, 205, 259, 371, 30);
    status_->setReadOnly(true);
    // Placed on the display area at initialisation.
    display_ = new PvDisplayWnd(c);
    display_->hide();
    // The sink is built on a reference to the display window, so the window has to be created
    // first.
    displaySink_ = std::make_unique<WindowDisplaySink<PvDisplayWnd>>(*display_);
    // Room for every control below the menu bar, whatever the font's dialog units come to.
    QRect extent;
    // Only direct children count, because their geometry is relative to the client area. Hidden
    // ones are included, so the display area has its room before the display is shown.
    for (QWidget* w : c->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
        extent |= w->geometry();
    // QRect::right() and bottom() name the last pixel inside, hence the + 1. The Display group
    // alone reaches 198 + 385 = 583 units across and 4 + 316 = 320 down, so with the margin of 4
    // the extent is at least 587 by 324 units before rounding to pixels.
    controlsExtent_ = QSize(extent.right() + 1, extent.bottom() + 1) + units_.size(4, 4);
}

// Second half of the set-up, reached from exec() or from the first show event, whichever comes
// first; the flag makes later calls do nothing. The steps are ordered: sizes, display, enabling,
// the message about the settings file, the defaults, then the project.
void TavrinDlg::OnInitDialog() {
    if (initialised_)
        return;
    // Must be set before EnableInterface is called below, since that returns at once while the
    // flag is false.
    initialised_ = true;
    // The filtering window exists from here on, hidden.
    filteringDlg_->hide();
    statusColor_ = StatusNormal;
    // Room for every control before the resizing rules start: they keep what the client lacks.
    UpdateMinimumSize();
    resize(size().expandedTo(minimumSize()));
    // The client area takes its size from the layout, which has not run before the first show.
    layout()->activate();
    // The reference for the next resize: OnClientResized moves controls by the difference from
    // this size. It has to be recorded before resizing is allowed, or the first layout pass would
    // count as growth by the user.
    clientSize_ = client_->size();
    sizingDisabled_ = false;

    QWidget* placeholder = GetDlgItem(IDC_DISPLAY_PLACEHOLDER);
    display_->setObjectName(QString::number(IDC_DISPLAY_WINDOW));
    display_->setGeometry(placeholder->geometry());
    QPalette palette = display_->palette();
    palette.setColor(QPalette::Window, QColor(128, 128, 128));
    display_->setPalette(palette);
    // Qt does not paint a plain child widget's palette background unless this is set, and the grey
    // area would not appear.
    display_->setAutoFillBackground(true);
    display_->show();
    UpdateMinimumSize();
    EnableInterface();

    // A settings file that cannot be used is told before anything changes it.
    if (!profile_->Problem().isEmpty())
        prompts_.message(this, GetAppTitle(),
                         "The settings file could not be used:\r\n\r\n" +
                             QString(profile_->Problem()).replace("\n", "\r\n") +
                             "\r\n\r\nThe player starts with its default settings. The file "
                             "is left as it is until a setting changes.",
                         MessageIcon::Warning);

    // The untouched start-up state, before any project is opened.
    SaveConfig(GetDefaultsPath(), false);
    // A project named at the start wins over the stored preferences; only one of the two is
    // opened. With neither, the start-up state stays.
    if (!currentProject_.isEmpty())
        OpenConfig(currentProject_);
    else if (QFileInfo::exists(GetPreferencesPath()))
        OpenConfig(GetPreferencesPath());
    setWindowTitle(GetAppTitle());
    LoadRecentFiles();
    BuildRecentMenu();
}

int TavrinDlg::exec() {
    // Done before the base class starts its loop, so the prompts of the set-up come ahead of the
    // dialog. showEvent covers a dialog that is shown without exec().
    OnInitDialog();
    return TavrinDialog::exec();
}

void TavrinDlg::showEvent(QShowEvent* event) {
    OnInitDialog();
    TavrinDialog::showEvent(event);
}

// Disconnecting comes first, while the dialog and its controls can still take part, including the
// warning about unsaved changes.
void TavrinDlg::closeEvent(QCloseEvent* event) {
    Disconnect(false);
    if (actionCommandDlg_)
        actionCommandDlg_.reset();
    event->accept();
    // Ends the loop that exec() runs. The qualified name calls the QDialog version directly and
    // passes over any override.
    QDialog::done(QDialog::Rejected);
}

int TavrinDlg::RunModal(QDialog& dialog) {
    // When the runModal callable is set, it replaces the dialog's own loop and supplies the
    // result.
    return runModal ? runModal(dialog) : dialog.exec();
}

// --- IPlayerController -------------------------------------------------------------------

void TavrinDlg::PostNotification(std::uint32_t message, std::intptr_t wparam,
                                 std::intptr_t lparam) {
    if (OnGuiThread()) {
        // Even on the dialog's own thread the message is queued and handled after the caller has
        // returned. The event must come from new, because Qt deletes it after delivery.
        QCoreApplication::postEvent(this, new PlayerEvent(message, wparam, lparam));
        return;
    }
    // From a worker the message goes through our own hand-over, which orders what the worker
    // wrote before it with the handling, and drops it once the dialog has gone.
    vzqt::runOnThreadOf(
        this, [this, message, wparam, lparam] { HandleMessage(message, wparam, lparam); }, false);
}

// Returns only after the message has been handled, or once the dialog is closing. On the dialog's
// thread that is a plain nested call; from another thread the request is queued and the caller
// sleeps until ServeSends marks it. The sender must therefore hold no lock that the handler needs.
void TavrinDlg::SendNotification(std::uint32_t message, std::intptr_t wparam,
                                 std::intptr_t lparam) {
    if (OnGuiThread()) {
        HandleMessage(message, wparam, lparam);
        return;
    }
    // Answered from whatever loop the dialog's thread runs; a progress window's loop answers
    // the sends of the task it waits for.
    auto send = std::make_shared<PendingSend>(PendingSend{message, wparam, lparam});
    // Held from the closing_ test through queueing until wait() gives it up, so neither the
    // destructor nor ServeSends can slip in between and leave this thread waiting for a wake-up
    // that has already passed.
    std::unique_lock lock(sendLock_);
    if (closing_)
        return;
    sends_.push_back(send);
    // Each send posts its own event although one ServeSends call empties the whole queue. Later
    // events then find nothing and return.
    QCoreApplication::postEvent(this, new QEvent(kServeSends));
    // One condition variable serves all senders, so a thread may be woken for another's message.
    // The predicate sends it back to sleep until its own request is marked.
    sendDone_.wait(lock, [&] { return send->handled; });
}

// Works through the queue in the order of arrival until it is empty.
void TavrinDlg::ServeSends() {
    for (;;) {
        std::shared_ptr<PendingSend> next;
        {
            std::lock_guard lock(sendLock_);
            if (sends_.empty())
                return;
            next = sends_.front();
            // Removed before it is handled: a handler may run a loop of its own, such as a message
            // box, and a nested ServeSends would otherwise handle the same request again.
            sends_.pop_front();
        }
        // The lock is not held here. Other threads can go on queueing, and a nested ServeSends can
        // take the lock without a deadlock.
        HandleMessage(next->message, next->wparam, next->lparam);
        {
            std::lock_guard lock(sendLock_);
            // Changed under the lock so that a sender between testing the flag and falling asleep
            // cannot miss it.
            next->handled = true;
        }
        sendDone_.notify_all();
    }
}

// Handled at once on the dialog's thread and posted from any other. Unlike SendNotification it
// does not make a worker wait for the handler.
void TavrinDlg::DeliverNotification(std::uint32_t message, std::intptr_t wparam,
                                    std::intptr_t lparam) {
    if (OnGuiThread())
        HandleMessage(message, wparam, lparam);
    else
        PostNotification(message, wparam, lparam);
}

IProgress* TavrinDlg::CreateProgressDlg() {
    return new ProgressDlg(this);
}

void TavrinDlg::StartStatusTimer() {
    // Qt timers belong to the thread of their object, so a call from elsewhere is repeated on the
    // dialog's thread.
    if (!OnGuiThread()) {
        vzqt::runOnThreadOf(
            this, [this] { StartStatusTimer(); }, false);
        return;
    }
    // Zero means that no timer runs. A second start keeps the running one, so there is at most one
    // timer and one id to kill.
    if (timerId_ == 0)
        timerId_ = startTimer(kStatusPeriodMs);
}

void TavrinDlg::StopStatusTimer() {
    if (!OnGuiThread()) {
        vzqt::runOnThreadOf(
            this, [this] { StopStatusTimer(); }, false);
        return;
    }
    // Clearing the id makes a repeated stop harmless and lets the next start create a new timer.
    if (timerId_ != 0) {
        killTimer(timerId_);
        timerId_ = 0;
    }
}

bool TavrinDlg::event(QEvent* event) {
    // The queued sends have their own type because the event carries no data: what is to be
    // handled lies in sends_.
    if (event->type() == kServeSends) {
        ServeSends();
        return true;
    }
    if (IsPlayerMessage(event->type())) {
        // The cast rests on the type test above together with PostNotification, which creates a
        // PlayerEvent for these types.
        auto* e = static_cast<PlayerEvent*>(event);
        HandleMessage(e->message_, e->wparam_, e->lparam_);
        return true;
    }
    return TavrinDialog::event(event);
}

void TavrinDlg::timerEvent(QTimerEvent* event) {
    if (event->timerId() == timerId_ && timerId_ != 0) {
        // Already on the dialog's thread, so this calls HandleMessage directly and the status is
        // updated before the tick ends.
        SendNotification(WM_UPDATE_STATUS, 0, 0);
        return;
    }
    TavrinDialog::timerEvent(event);
}

// The one place where messages become actions, whichever way they came: posted, sent or delivered.
// It runs on the dialog's thread, so the handlers may use the controls freely. Only the two
// refresh messages for sources and for the current mode read a parameter; unknown messages are
// ignored.
void TavrinDlg::HandleMessage(std::uint32_t message, std::intptr_t wparam, std::intptr_t lparam) {
    switch (message) {
    case WM_LINK_LOST:
        OnLinkLost();
        break;
    case WM_LINK_RESTORED:
        OnLinkRestored();
        break;
    case WM_APPLY_SOURCE:
        OnApplySource();
        break;
    case WM_REFRESH_SOURCES:
        OnRefreshSources(lparam);
        break;
    case WM_REFRESH_ACQ_MODE:
        OnRefreshMode(wparam);
        break;
    case WM_REFRESH_ACQ_MODES:
        OnRefreshModes();
        break;
    case WM_DEVICE_STATE:
        EnableAcquisitionControls(IsConnected());
        break;
    case WM_UPDATE_STATUS:
        OnUpdateStatus();
        break;
    default:
        break;
    }
}

// --- State and enabling ------------------------------------------------------------------

bool TavrinDlg::IsConnected() const {
    const Device* device = player_->GetDeviceObject();
    return device != nullptr && device->IsConnected();
}

bool TavrinDlg::IsLinkLost() const {
    // The device's link reads as unconnected while it is down.
    const Device* device = player_->GetDeviceObject();
    return device != nullptr && device->IsLinkDisconnected();
}

bool TavrinDlg::IsAcquisitionLocked() const {
    // IsConnected() has to come first: it also establishes that there is a device object, which
    // the second half uses without a test.
    return IsConnected() && player_->GetDeviceObject()->IsAcquisitionLocked();
}

bool TavrinDlg::IsFrameGrabber() const {
    return IsConnected() && player_->GetDeviceObject()->IsFrameGrabber();
}

// Unlike the tests above this does not ask for a connection. Classes 1 and 3 are the ones whose
// source and mode lists are filled; callers that need a live device also test IsConnected().
bool TavrinDlg::HasSuitableDevice() const {
    const Device* device = player_->GetDeviceObject();
    return device != nullptr && (device->GetDeviceClass() == 1 || device->GetDeviceClass() == 3);
}

// Gathers in one value everything the enabling rules look at, so that a pass over several controls
// decides them all from the same picture instead of asking the player again for each.
UiState TavrinDlg::State() const {
    UiState s;
    Player& p = *player_;
    s.connected = IsConnected();
    s.streamOpen = p.IsStreamOpen();
    s.streaming = p.IsStreaming();
    s.linkLost = IsLinkLost();
    s.acquisitionLocked = IsAcquisitionLocked();
    s.frameGrabber = IsFrameGrabber();
    s.role = p.GetSetup().GetRole();
    // While unconnected, the acquisition part keeps the defaults of UiState.
    if (s.connected)
        p.GetAcquisitionControls(s.acquisition);
    s.hasKroval = p.HasKroval();
    s.hasTessoval = p.HasTessoval();
    // s.connected guards this line and the next: the device object may be null otherwise. The
    // bridge flags below work the same way, testing the manager before asking whether it is open.
    s.serialSupported = s.connected && p.GetDeviceObject()->IsSerialSupported();
    s.fileAccess = s.connected && PvGenFile::IsSupported(p.GetDeviceParameters());
    s.videoFormat = p.GetImageSaving().IsVideoFormat();
    s.cameraBridgeManager = p.GetCameraBridgeManager() != nullptr;
    s.cameraBridgeOpen = s.cameraBridgeManager && p.GetCameraBridgeManager()->IsOpen();
    s.serialBridgeManager = p.GetSerialBridgeManager() != nullptr;
    s.serialBridgeOpen = s.serialBridgeManager && p.GetSerialBridgeManager()->IsOpen();
    s.communicationOpen = communicationBrowser_->GetHandle() != nullptr;
    s.deviceOpen = deviceBrowser_ && deviceBrowser_->GetHandle() != nullptr;
    s.streamBrowserOpen = streamBrowser_->GetHandle() != nullptr;
    s.eventMonitorVisible = eventMonitor_ && eventMonitor_->isVisible();
    s.actionCommandOpen = actionCommandDlg_ && actionCommandDlg_->isVisible();
    s.serialTerminalOpen = serialTerminal_->IsOpen();
    s.filteringVisible = filteringDlg_->isVisible();
    const DisplayThread& display = p.GetDisplayThread();
    s.deinterlacing = display.GetDeinterlacing();
    s.targetFps = display.GetTargetFPS();
    s.chunkData = display.GetDisplayChunkDataEnabled();
    s.partialImages = display.GetKeepPartialImagesEnabled();
    return s;
}

// Brings every button and box in line with the present state. To be called after anything that
// changes the connection; before OnInitDialog it does nothing.
void TavrinDlg::EnableInterface() {
    if (!initialised_)
        return;
    const UiState s = State();
    for (int id : {IDC_CONNECT, IDC_DISCONNECT})
        GetDlgItem(id)->setEnabled(ConnectionEnabled(id, s));
    EnableParameterButtons(true);
    EnableAcquisitionControls(s.connected);
}

// The flag is passed to the enabling rules along with the state; OnLinkLost passes false while it
// waits for the link to return. This also shows or hides the Camera Link row and adapts the window
// to it.
void TavrinDlg::EnableParameterButtons(bool flag) {
    const UiState s = State();
    for (int id : {IDC_COMMUNICATION, IDC_DEVICE, IDC_STREAM})
        GetDlgItem(id)->setEnabled(ParameterButtonEnabled(id, s, flag));
    QWidget* camera_link = GetDlgItem(IDC_CAMERA_LINK);
    // Comes before UpdateMinimumSize, which reads the codecRowsMoved_ flag set here to add the
    // height of the extra row.
    PlaceCodecRows(s.connected && s.frameGrabber);
    if (s.connected && s.frameGrabber) {
        camera_link->show();
        camera_link->setEnabled(ParameterButtonEnabled(IDC_CAMERA_LINK, s, flag));
        UpdateMinimumSize();
        // The window is enlarged when it is too low for a frame grabber. It is not shrunk again
        // afterwards; the other branch only lowers the minimum.
        if (height() <= kMinHeightFrameGrabber - 1)
            resize(width(), kMinHeightFrameGrabber);
    } else {
        camera_link->hide();
        camera_link->setEnabled(false);
        UpdateMinimumSize();
    }
}

void TavrinDlg::EnableAcquisitionControls(bool flag) {
    const UiState s = State();
    for (int id : {IDC_PLAY, IDC_STOP, IDC_MODE, IDC_SOURCE})
        GetDlgItem(id)->setEnabled(AcquisitionControlEnabled(id, s, flag));
    // A camera without the codec, or none at all, leaves its box off.
    kroval_->setEnabled(AcquisitionControlEnabled(IDC_KROVAL, s, flag));
    tessoval_->setEnabled(AcquisitionControlEnabled(IDC_TESSOVAL, s, flag));
}

// Both positions are computed from the fixed top row and not from where the boxes are now, so
// repeated calls with the same argument do not let them drift.
void TavrinDlg::PlaceCodecRows(bool below_camera_link) {
    codecRowsMoved_ = below_camera_link;
    const int top = kCodecRowTop + (below_camera_link ? kCameraLinkRow : 0);
    kroval_->move(kroval_->x(), units_.y(top));
    tessoval_->move(tessoval_->x(), units_.y(top + kCodecRowPitch));
}

void TavrinDlg::UpdateMinimumSize() {
    const int menu = menuBar_ != nullptr ? menuBar_->sizeHint().height() : 0;
    // The group of the buttons grows with the window: the Camera Link row takes that much more.
    const int camera_link = codecRowsMoved_ ? units_.y(kCameraLinkRow) : 0;
    // The larger of the fixed minimum and the measured extent wins in each direction, so a large
    // font raises the limit and a small one cannot take it below the constants.
    setMinimumSize(std::max(kMinWidth, controlsExtent_.width()),
                   std::max(IsFrameGrabber() ? kMinHeightFrameGrabber : kMinHeight,
                            controlsExtent_.height() + menu + camera_link));
}

void TavrinDlg::ShowAttributes() {
    // An open stream is enough, even without a connected device. With neither, the fields are left
    // as they are; Disconnect is what empties them.
    if (!IsConnected() && !player_->IsStreamOpen())
        return;
    const Player& p = *player_;
    const struct {
        int id;
        const PvString& text;
    } fields[] = {{IDC_VENDOR, p.GetVendorName()},    {IDC_MODEL, p.GetModelName()},
                  {IDC_NAME, p.GetUserDefinedName()}, {IDC_IP, p.GetIPAddress()},
                  {IDC_MAC, p.GetMACAddress()},       {IDC_GUID, p.GetDeviceGUID()}};
    for (const auto& f : fields)
        Item<QLineEdit>(f.id)->setText(QString::fromStdString(f.text.str()));
}

void TavrinDlg::EnsureEventMonitor() {
    // Created on first use and kept hidden from then on. The controls are loaded again on each
    // call, which means after each connection attempt.
    if (!eventMonitor_) {
        eventMonitor_ = std::make_unique<EventMonitorDlg>(player_->GetLogBuffer(), this, &prompts_);
        eventMonitor_->hide();
    }
    eventMonitor_->LoadControls();
}

void TavrinDlg::SetStatusColor(int state) {
    statusColor_ = state;
    // Starts from the application's palette and not from the box's present one, so the colours of
    // the previous state disappear and the normal state needs no branch.
    QPalette palette = QApplication::palette(status_);
    if (state == StatusRecording) {
        palette.setColor(QPalette::Base, kDarkRed);
        palette.setColor(QPalette::Text, Qt::white);
    } else if (state == StatusLinkLost) {
        palette.setColor(QPalette::Base, kYellow);
    }
    status_->setPalette(palette);
    status_->update();
}

void TavrinDlg::ClearStatus() {
    status_->clear();
    SetStatusColor(StatusNormal);
}

// --- Resizing ----------------------------------------------------------------------------

bool TavrinDlg::eventFilter(QObject* watched, QEvent* event) {
    if (watched == client_ && event->type() == QEvent::Resize)
        OnClientResized(static_cast<QResizeEvent*>(event)->size());
    return TavrinDialog::eventFilter(watched, event);
}

// Shares out the change since the last size. Going from 900 x 500 to 950 x 520 gives dx 50 and dy
// 20: the display and its group gain both, the parameter group gains 20 in height, and the status
// box moves down 20 and widens by 50. Empty sizes are skipped, because controls shrunk by that
// much would be clamped and would not grow back to the same place.
void TavrinDlg::OnClientResized(const QSize& size) {
    if (sizingDisabled_ || size.width() == 0 || size.height() == 0)
        return;
    const int dx = size.width() - clientSize_.width();
    const int dy = size.height() - clientSize_.height();
    clientSize_ = size;
    auto grow = [](QWidget* w, int gx, int gy) {
        const QRect r = w->geometry();
        w->setGeometry(r.x(), r.y(), r.width() + gx, r.height() + gy);
    };
    grow(GetDlgItem(1041), 0, dy);
    grow(GetDlgItem(1043), dx, dy);
    QWidget* placeholder = GetDlgItem(IDC_DISPLAY_PLACEHOLDER);
    grow(placeholder, dx, dy);
    // The placeholder has just been grown, so copying its rectangle keeps the display in step with
    // it.
    display_->setGeometry(placeholder->geometry());
    const QRect r = status_->geometry();
    status_->setGeometry(r.x(), r.y() + dy, r.width() + dx, r.height());
}

// --- Connection --------------------------------------------------------------------------

void TavrinDlg::Connect(const PvDeviceInfo* info) {
    if (info == nullptr)
        return;
    // Only GEV devices are asked for their class; any other type counts as class 1 and so skips
    // the question below.
    const std::int32_t device_class =
        info->GetType() == PvDeviceTypeGEV ? static_cast<std::int32_t>(info->GetClass()) : 1;
    Setup& setup = player_->GetSetup();
    const std::int32_t role = setup.GetRole();
    // Classes 2 to 4 do not fit a role that receives data. For example, class 2 with kRoleData
    // asks about a receiver while set up as a data receiver; class 4 gives the word peripheral.
    if ((device_class >= 2 && device_class <= 4) && (role == kRoleCtrlData || role == kRoleData)) {
        const std::string title = GetAppTitle().toStdString();
        std::string question;
        if (device_class == 3) {
            question = "You have chosen to connect to a transceiver. " + title +
                       " does not fully\r\nsupport transceivers in this version. Re-attempt "
                       "connection as a \r\ncontroller?";
        } else {
            question = std::string("You have chosen to connect to a ") +
                       (device_class == 2 ? "receiver" : "peripheral") + " however " + title +
                       " is currently set up to connect as a " +
                       (role == kRoleData ? "data receiver" : "controller and data receiver") +
                       ". \r\n\r\nRe-attempt connection as a controller?";
        }
        // Any answer but Yes leaves before the setup is touched and before a connection is tried.
        if (prompts_.MessageBox(this, question, title, IPrompt::Warning, IPrompt::YesNo) !=
            IPrompt::AnswerYes)
            return;
        // The reset comes first so that it cannot overwrite the role chosen on the next line.
        setup.Reset();
        setup.SetRole(kRoleCtrl);
    }
    const PvResult result = player_->Connect(info, nullptr);
    if (!result.IsOK())
        ShowErrorBox(prompts_, this, ConnectFailure(result));
    // Reached after a failed attempt too, so that the controls show the state the player is really
    // in.
    EnsureEventMonitor();
    ShowAttributes();
    EnableInterface();
    // Whatever connecting itself did to the browsers is not an edit by the user. Clearing the
    // marks here lets WarnPersistence report only what changes afterwards.
    deviceBrowser_->ResetChanged();
    communicationBrowser_->ResetChanged();
    streamBrowser_->ResetChanged();
}

// Replaces the text of one failure with advice on the power supply, keeping the code and appending
// its name as the details. Other results pass through unchanged.
PvResult TavrinDlg::ConnectFailure(const PvResult& result) {
    if (result.GetCode() != PvResult::Code::DEVICE_CONNECTION_FAILED)
        return result;
    return PvResult(
        result.GetCode(),
        "Connection Failed. Ensure the device has the correct amount of power supplied to it. For "
        "example, your device may require an external power supply when powering a camera. See "
        "the documentation accompanying the video interface for detailed power information and "
        "troubleshooting tips. Details: " +
            result.GetCodeString().str());
}

// Also called with nothing connected, as when the window closes: it then skips the warning and
// simply resets the interface. The windows on the device close first, the warning follows while
// the connection can still be queried, and only then does the player disconnect.
void TavrinDlg::Disconnect(bool no_warning) {
    communicationBrowser_->Close();
    if (deviceBrowser_)
        deviceBrowser_->Close();
    streamBrowser_->Close();
    filteringDlg_->hide();
    serialTerminal_->Close();
    if (PvCameraBridgeManagerWnd* bridges = player_->GetCameraBridgeManager())
        bridges->Close();
    if (PvSerialBridgeManagerWnd* bridges = player_->GetSerialBridgeManager())
        bridges->Close();
    if (registerDlg_->isVisible())
        registerDlg_->done(QDialog::Rejected);
    // Has to precede player_->Disconnect(), which ends the very states tested here. OnLinkLost
    // passes true, so the warning is left out when the device has gone by itself.
    if (!no_warning && (IsConnected() || player_->IsStreamOpen()))
        WarnPersistence();

    // What the camera had, before the disconnect forgets it.
    const bool had_kroval = player_->HasKroval();
    const bool had_tessoval = player_->HasTessoval();
    // Set only after the warning, so that the user does not answer it under a wait cursor.
    // Override cursors are stacked, so the pair in OnLinkLost can enclose this one.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    player_->Disconnect();
    display_->Clear();
    for (int id : {IDC_IP, IDC_MAC, IDC_GUID, IDC_VENDOR, IDC_MODEL, IDC_NAME})
        Item<QLineEdit>(id)->clear();
    ClearStatus();
    EnableInterface();
    setWindowTitle(GetAppTitle());
    source_->clear();
    mode_->clear();
    // A box is unticked only if this camera offered the codec; otherwise it keeps its tick.
    if (had_kroval)
        kroval_->setChecked(false);
    if (had_tessoval)
        tessoval_->setChecked(false);
    QApplication::restoreOverrideCursor();
}

// --- Link loss ---------------------------------------------------------------------------

void TavrinDlg::OnLinkLost() {
    // There are two ways on from here. With link recovery enabled the device is kept, its windows
    // close and the controls are disabled until WM_LINK_RESTORED arrives. Otherwise everything is
    // disconnected and the user is told.
    player_->LinkDisconnected();
    // The player answers for connected devices only, and the link is down now: the flag is read
    // from the device itself.
    Device* device = player_->GetDeviceObject();
    PvGenParameterArray* link = device != nullptr ? device->GetCommunicationParameters() : nullptr;
    // Stays false when there are no communication parameters or the read leaves it alone, and the
    // loss then ends in a full disconnect.
    bool recovery = false;
    if (link != nullptr)
        link->GetBooleanValue("LinkRecoveryEnabled", recovery);
    if (recovery) {
        SetStatusColor(StatusLinkLost);
        status_->setPlainText("Connection to device lost...");
        if (deviceBrowser_)
            deviceBrowser_->Close();
        communicationBrowser_->Close();
        streamBrowser_->Close();
        if (PvCameraBridgeManagerWnd* bridges = player_->GetCameraBridgeManager())
            bridges->Close();
        if (PvSerialBridgeManagerWnd* bridges = player_->GetSerialBridgeManager())
            bridges->Close();
        EnableParameterButtons(false);
        EnableAcquisitionControls(false);
        return;
    }
    ClearStatus();
    QApplication::setOverrideCursor(Qt::WaitCursor);
    Disconnect(true);
    QApplication::restoreOverrideCursor();
    // Shown last, once the cursor is restored and the interface already reads as disconnected,
    // since the box holds up this handler until it is answered.
    prompts_.message(this, GetAppTitle(), "Connection to device lost.", MessageIcon::Information);
}

void TavrinDlg::OnLinkRestored() {
    // The player recovers first, because EnableInterface then reads the new state from it.
    player_->Recover();
    ClearStatus();
    EnableInterface();
}

// --- Source and mode lists ---------------------------------------------------------------

void TavrinDlg::OnRefreshSources(std::intptr_t lparam) {
    if (HasSuitableDevice()) {
        FillEntries(source_, player_->GetSources());
        bool apply = false;
        // A value of zero or more asks for that source by its stored value, not by its position; a
        // negative one keeps the selection made by FillEntries. With the values 0, 1 and 2, an
        // lparam of 2 selects index 2 and applies it. A value not in the list applies nothing
        // here.
        if (lparam >= 0) {
            for (int i = 0; i < source_->count(); ++i)
                if (source_->itemData(i).toLongLong() == lparam) {
                    source_->setCurrentIndex(i);
                    apply = true;
                }
        }
        if (apply)
            SendNotification(WM_APPLY_SOURCE, 0, 0);
        // When the player marks no entry as current and none was asked for, the first source is
        // chosen and applied, so a filled list does not stay without a selection.
        if (source_->count() > 0 && source_->currentIndex() < 0) {
            source_->setCurrentIndex(0);
            SendNotification(WM_APPLY_SOURCE, 0, 0);
        }
    }
    // Cleared for an unsuitable device as well, and after the source has been applied: the request
    // counts as answered either way.
    player_->ClearSourceRefreshFlag();
}

void TavrinDlg::OnApplySource() {
    if (!HasSuitableDevice() || !IsConnected() || source_->currentIndex() < 0)
        return;
    // Only a successful change clears the picture of the former source and reads the mode again.
    // The 0 sent with that message leaves the player's mode refresh flag alone, since only 1
    // clears it.
    if (player_->ChangeSource(source_->currentData().toLongLong()).IsOK()) {
        display_->Clear();
        EnableAcquisitionControls(true);
        SendNotification(WM_REFRESH_ACQ_MODE, 0, 0);
    }
}

void TavrinDlg::OnRefreshModes() {
    if (!HasSuitableDevice())
        return;
    std::vector<SourceEntry> modes;
    bool writable = false;
    player_->GetAcquisitionModes(modes, writable);
    FillEntries(mode_, modes);
    // An unwritable mode is still listed, but the box is disabled.
    mode_->setEnabled(writable);
}

void TavrinDlg::OnRefreshMode(std::intptr_t wparam) {
    if (HasSuitableDevice()) {
        SourceEntry mode;
        bool writable = false;
        if (player_->GetCurrentAcquisitionMode(mode, writable)) {
            const int at = mode_->findData(QVariant::fromValue<qlonglong>(mode.value));
            // findData gives -1 for a mode that is not in the list; the present selection is then
            // kept.
            if (at >= 0)
                mode_->setCurrentIndex(at);
        }
        mode_->setEnabled(writable);
    }
    // Outside the device test, so a refresh that found no suitable device still clears the flag.
    if (wparam == 1)
        player_->ClearModeRefreshFlag();
}

void TavrinDlg::OnModeSelected(int index) {
    if (!IsConnected() || index < 0)
        return;
    // A refused mode is reported to the user, but the selection is not put back here.
    const PvResult result = player_->SetAcquisitionMode(mode_->itemData(index).toLongLong());
    if (!result.IsOK())
        ShowErrorBox(prompts_, this, result);
}

void TavrinDlg::OnUpdateStatus() {
    if (!player_->IsStreaming())
        return;
    PvString text;
    bool recording = false;
    player_->PlayerStatusText(text, recording);
    // A stopped stream's figures stay as they are: the box is drawn again only when its colour
    // or its text changes, so that a tick wakes nothing else.
    const int color = recording ? StatusRecording : StatusNormal;
    if (color != statusColor_)
        SetStatusColor(color);
    // The status text ends its lines with "\r\n"; the box gives them back as "\n".
    const QString shown = QString::fromStdString(text.str());
    // The copy is needed because replace() changes the string in place. A text of "A\r\nB" is
    // compared as "A\nB"; without this, any text of several lines would look changed at each tick,
    // and setPlainText would reset the scroll position and selection.
    if (QString(shown).replace("\r\n", "\n") != status_->toPlainText())
        status_->setPlainText(shown);
}

// --- Change tracking ---------------------------------------------------------------------

QString TavrinDlg::BrowserText() {
    // Turns the browsers' settings into one string by saving them as a configuration that is kept
    // in memory. Comparing two such strings tells whether anything differs, without tracking
    // single edits.
    PvConfigurationWriter writer;
    SaveBrowsers(writer);
    PvString text;
    writer.SaveToString(text);
    return QString::fromStdString(text.str());
}

// Makes the present state the unchanged one for all that WarnPersistence examines while no device
// is connected: both default browsers, the saved browser text and the player.
void TavrinDlg::TakeSnapshot() {
    defaultGevBrowser_->ResetChanged();
    defaultU3vBrowser_->ResetChanged();
    browserSnapshot_ = BrowserText();
    player_->ResetChanged();
}

bool TavrinDlg::HaveBrowsersChanged() {
    return BrowserText() != browserSnapshot_;
}

void TavrinDlg::ResetBrowsersChanged() {
    if (deviceBrowser_)
        deviceBrowser_->ResetChanged();
    communicationBrowser_->ResetChanged();
    streamBrowser_->ResetChanged();
}

// With a connected device it looks for edits in the three device browsers; otherwise it looks at
// the preferences, meaning the player, the default browsers and the snapshot. The dialog appears
// only if something changed and the user has not switched it off.
void TavrinDlg::WarnPersistence() {
    const bool connected = IsConnected();
    if (!ProfileFlag("DontShowPersistenceWarning")) {
        PersistenceInfoDlg dialog(this);
        bool show = false;
        if (connected) {
            dialog.UseDeviceTexts();
            show = (deviceBrowser_ && deviceBrowser_->HasChanged()) ||
                   communicationBrowser_->HasChanged() || streamBrowser_->HasChanged();
        } else {
            dialog.UsePreferenceTexts();
            show = player_->HasChanged() || defaultGevBrowser_->HasChanged() ||
                   defaultU3vBrowser_->HasChanged() || HaveBrowsersChanged();
        }
        if (show) {
            RunModal(dialog);
            if (dialog.DontShowAgain())
                SetProfileFlag("DontShowPersistenceWarning");
        }
    }
    // The marks are cleared whether or not the dialog was shown, so the same edits are not
    // reported a second time.
    if (connected)
        ResetBrowsersChanged();
    else
        TakeSnapshot();
}

bool TavrinDlg::ProfileFlag(const char* key) const {
    // A missing key reads as "0", and text that is not a number also converts to 0, so the flag is
    // on only for a non-zero number.
    return profile_->Value(key, "0").toInt() != 0;
}

void TavrinDlg::SetProfileFlag(const char* key) {
    ReportProfileFailure(profile_->SetValue(key, "1"));
}

void TavrinDlg::ReportProfileFailure(const QString& failure) {
    // An empty text means success. After the first failure has been shown the later ones stay
    // silent, so a settings file that cannot be written does not bring up a box at each change.
    if (failure.isEmpty() || profileFailureShown_)
        return;
    profileFailureShown_ = true;
    prompts_.message(this, GetAppTitle(), "The settings could not be saved.\r\n\r\n" + failure,
                     MessageIcon::Warning);
}

} // namespace tavrin
