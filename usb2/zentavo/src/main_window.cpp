// The main window: its construction, language, menus, toolbars and command enabling, the
// workspace's size, the start picture and board test, and closing.
#include "main_window.h"

#include "avi_writer.h"
#include "camera_selection.h"
#include "config_editor.h"
#include "control_display.h"
#include "display.h"
#include "options.h"
#include "prompt.h"
#include "settings_file.h"
#include "viewer_section.h"
#include "workspace.h"

#include "platform/dynload.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDateTime>
#include <QDesktopWidget>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLayout>
#include <QMenuBar>
#include <QMetaMethod>
#include <QPainter>
#include <QScreen>
#include <QScrollBar>
#include <QStatusBar>
#include <QTemporaryFile>
#include <QTextStream>

namespace {

// The hue is the text's hash modulo 360, so equal texts get the same colour: a hash of 725 gives
// hue 5. Callers pass translated text, so both colour and initial can change with the language.
QIcon commandIcon(const QString& text) {
    // A small glyph of the command's initial on a coloured ground.
    QPixmap p(16, 16);
    // Hashed with its '&' still in place, so "&Text" and "Text" may differ in colour though they
    // show the same initial.
    const uint h = qHash(text);
    p.fill(QColor::fromHsv(int(h % 360), 120, 200));
    QPainter painter(&p);
    painter.setPen(Qt::black);
    QString initial = text;
    // Without this, a text with its mnemonic in front, such as "&Datei", would show '&' as its
    // initial.
    initial.remove('&');
    painter.setFont(QFont("Arial", 8, QFont::Bold));
    painter.drawText(p.rect(), Qt::AlignCenter, initial.left(1));
    return QIcon(p);
}

// One string shared by the setter and translationFolder(); being local to the function, it is
// constructed on first use.
QString& dataFolderOverride() {
    static QString f;
    return f;
}
} // namespace

void MyWindow::setTranslationFolder(const QString& folder) {
    dataFolderOverride() = folder;
}

// Tries the override first, then the first installed data folder, then a path below the first
// installation root. The result is empty if there is no root either.
QString MyWindow::translationFolder() {
    if (!dataFolderOverride().isEmpty())
        return dataFolderOverride();
    if (const auto folders = platform::dynload::data_folders("zentavo"); !folders.empty())
        return QString::fromStdString(folders.front());
    // None installed: still an absolute folder, so nothing is read from the working folder.
    const auto roots = platform::dynload::installation_roots();
    return roots.empty() ? QString() : QString::fromStdString(roots.front()) + "/share/zentavo";
}

// The order matters. The translator is loaded before any menu text is made, because tr() is
// evaluated when an item is created. The control exists before initMyWindow() uses it, and the
// menus come before the toolbars, which take their actions from them. Configurations are loaded
// last, when the widgets they may touch are there.
MyWindow::MyWindow(int argc, char** argv, QWidget* parent)
    : QMainWindow(parent), state_(QDir::currentPath()) {
    setFont(QFont("Arial", 8));
    translator_ = new QTranslator(this);
    const QString settings = settingsFile();
    // A damaged settings file is not read and not overwritten at the close; the viewer starts on
    // its defaults until the user saves the options.
    if (const auto problem = settingsFileProblem(settings))
        settings_problem_ = *problem;
    // A folder that cannot take the file is told once, at the start, where the user can still
    // act on it, instead of at every close.
    else if (const auto unwritable = fileWriteProblem(settings))
        settings_unwritable_ = *unwritable;
    if (!settings_problem_.isEmpty()) {
        setAppLanguage("en", true);
    } else if (QFile::exists(settings)) {
        // With an empty language entry, English is loaded if state_ has a camera library folder.
        // Otherwise no translation is loaded here and the texts stay in the German of the source.
        const QString lang = FindInFile(settings, "zTavoLanguage");
        if (!lang.isEmpty())
            setAppLanguage(lang, true);
        else if (!state_.cameraLibraryFolder().isEmpty())
            setAppLanguage("en", true);
    } else {
        setAppLanguage("en", true);
    }
    scroll_ = new QScrollArea(this);
    scroll_->setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
    workspace_ = new QMdiArea;
    workspace_->setBackground(palette().dark());
    scroll_->setWidget(workspace_);
    // The scroll area must not fit the workspace to its viewport: updateWorkspace() sets the size
    // itself, and scroll bars appear when it is larger than the window.
    scroll_->setWidgetResizable(false);
    setCentralWidget(scroll_);
    control_ = new ControlDisplay(workspace_);
    connect(control_, &ControlDisplay::signalDisplayKeypressed, this,
            &MyWindow::eventDisplayKeypressed);
    connect(control_, &ControlDisplay::signalFramePerSecond, this, &MyWindow::eventsetFramesPerSec);
    connect(control_, &ControlDisplay::signalSequenceLoadFromFinish, this,
            &MyWindow::eventlSequenceLoadFromFinish);
    connect(control_, &ControlDisplay::signalSequenceRecordFinish, this,
            &MyWindow::eventSequenceRecorded);
    connect(control_, &ControlDisplay::signalSequenceLoadFromAborted, this,
            &MyWindow::eventlSequenceLoadFromAborted);
    connect(control_, &ControlDisplay::signalSequenceRecordAborted, this,
            &MyWindow::eventSequenceRecordAborted);
    connect(control_, &ControlDisplay::signalSequencePlaystop, this,
            &MyWindow::eventSequencePlaystop);
    connect(control_, &ControlDisplay::signalPicDraw, this, &MyWindow::eventCurrentSequencePic);
    connect(control_, &ControlDisplay::signalPicLoadFormFile, this,
            &MyWindow::eventCurrentLoadPicFromFile);
    connect(control_, &ControlDisplay::signalPicRecorded, this, &MyWindow::eventCurrentSequencePic);
    connect(control_, &ControlDisplay::signalDisplayclose, this, &MyWindow::eventDisplayClose);
    connect(control_, &ControlDisplay::signalDisplayStatus, this, &MyWindow::eventDisplayStatus);
    connect(control_, &ControlDisplay::signalAbruchGrab, this, &MyWindow::eventAbruchGrab);
    connect(control_, &ControlDisplay::signalAbruchAVIMaxDiskspace, this,
            &MyWindow::eventAbruchAVIMaxDiskspace);
    connect(control_, &ControlDisplay::signalDisplaygotFocus, this,
            &MyWindow::eventDisplaygotFocus);
    connect(control_, &ControlDisplay::signalresizeDisplayStatus, this,
            &MyWindow::eventresizeDisplay);
    connect(control_, &ControlDisplay::signalCantopenFile, this, &MyWindow::eventCantopenFile);
    connect(control_, &ControlDisplay::signalDisplayisInit, this, &MyWindow::eventDisplayisInit);
    connect(control_, &ControlDisplay::signalDisplayLoopPixmap, this,
            &MyWindow::eventOpenLoopWidegt);
    connect(control_, &ControlDisplay::signalAVIgestartet, this, &MyWindow::eventAVIgestartet);
    // Replaces state_ as a whole and calls control_, so it has to follow the control's creation
    // and precede everything that reads sizes, docks or placement from state_.
    initMyWindow();
    // Connected here but not started; closeEvent() stops it.
    port_timer_ = new QTimer(this);
    connect(port_timer_, &QTimer::timeout, this, &MyWindow::checkKameraPortInfo);
    connect(port_timer_, &QTimer::timeout, this, &MyWindow::checkAppletConfig);
    buildMenus();
    setMyAppToolbar();
    // Needs the actions from buildMenus(), since setCommandEnabled() silently skips a command
    // whose action and menu item do not exist yet.
    for (int n : kDisabledAtStart)
        setCommandEnabled(n, false);
    buildStatusBar();
    resize(state_.width, state_.height);
    if (state_.centre) {
        const QRect d = QApplication::primaryScreen()->availableGeometry();
        // QRect::right() is left + width - 1, hence the width() - 1. On a screen from 0 to 1919 a
        // window 1000 wide goes to 959 - 499 = 460, which leaves 460 pixels on either side.
        move((d.left() + d.right()) / 2 - (width() - 1) / 2,
             (d.top() + d.bottom()) / 2 - (height() - 1) / 2);
    } else {
        placeWindow();
    }
    // Without an argument the settings file is applied and the camera selection is opened, both
    // only with a board present. A damaged settings file skips the load but not the selection.
    if (argc <= 1) {
        if (isBoardPresent()) {
            showCameraTexts({}, {});
            showBoardText({});
            if (settings_problem_.isEmpty())
                ConfigLoad(settingsFile(), false, true);
            KameraAuswahl();
        }
    } else {
        // The named configuration is loaded without the board test made above; showStartPicture()
        // tests for the board later.
        ConfigLoad(QString::fromLocal8Bit(argv[1]), false, false);
    }
    // At most one of the two messages appears, because writing is tested only for a file that is
    // not damaged.
    if (!settings_problem_.isEmpty())
        message(tr("Die Einstellungsdatei ist beschädigt und wird nicht verwendet:\n") +
                settings_problem_ +
                tr("\nZentavo startet mit den Grundeinstellungen. Die Datei wird erst "
                   "überschrieben, wenn Sie die Optionen speichern."));
    else if (!settings_unwritable_.isEmpty())
        message(tr("Die Einstellungsdatei kann in diesem Ordner nicht geschrieben werden:\n") +
                settings_unwritable_ +
                tr("\nDie Einstellungen werden beim Beenden nicht gespeichert."));
}

QString MyWindow::settingsFile() const {
    return QDir(state_.startFolder()).filePath("Zentavo.ini");
}

// closeEvent() saves the settings only while both problem texts are empty. Clearing this one is
// enough after a damaged file, as the other was then not set at the start.
void MyWindow::settingsSavedByUser() {
    settings_problem_.clear();
}

MyWindow::~MyWindow() {
    // The options window tells this window of its end from its destructor: it goes while this
    // window is still whole, not among the children its bases delete.
    delete findChild<DialogGrundeinstellungen*>();
    // The window owns the library binding, also when it goes without being closed.
    releaseLibrary();
    // Deleted after releaseLibrary(), which still asks the control which ports hold memory and
    // resets its library pointer.
    delete control_;
}

// Puts the window's state and the control back to their defaults; only the language survives. The
// start folder is taken again from the current directory, so settingsFile() follows the directory
// at this call.
void MyWindow::initMyWindow() {
    // The language was chosen before the defaults are set.
    const QString language = state_.language;
    state_ = ViewerState(QDir::currentPath());
    state_.language = language;
    // This only forgets the pointer. A binding still held has to go through releaseLibrary()
    // first, because afterwards nothing here can free it.
    fg_ = nullptr;
    options_open_ = editor_open_ = maximised_ = false;
    control_->setNumberOfFramebuffers(2);
    control_->setStampMode(0, 0);
    control_->setStampMode(0, 1);
    seq_mode_ = write_avi_ = paused_ = loading_ = false;
    largest_ = QSize(0, 0);
}

// Any language other than "de" becomes "en". With `load` false the choice is only recorded and the
// texts stay as they are.
void MyWindow::setAppLanguage(QString lang, bool load) {
    state_.language = lang == "de" ? "de" : "en";
    if (!load)
        return;
    // Loading again replaces the contents of the same translator, so a language change needs no
    // second installation. The flag keeps installing and the removal in closeEvent() in pairs.
    translator_->load("Zentavo_" + state_.language + ".qm", translationFolder());
    if (!translator_installed_) {
        QCoreApplication::installTranslator(translator_);
        translator_installed_ = true;
    }
}

// Uses find() because operator[] would add a null entry for an unknown id. Callers must expect
// null.
QAction* MyWindow::action(const QString& id) const {
    auto it = actions_.find(id);
    return it == actions_.end() ? nullptr : it->second;
}

// Null for a number outside 0 to 11, and also for a button whose action has not been created yet.
QAction* MyWindow::sequenceAction(int button) const {
    return button >= 0 && button < 12 ? seq_actions_[size_t(button)] : nullptr;
}

QLabel* MyWindow::statusLabel(const QString& name) const {
    auto it = labels_.find(name);
    return it == labels_.end() ? nullptr : it->second;
}

// Each row of kCommands can give a menu item, a toolbar action or both. They are separate QAction
// objects that run the same command, so whatever changes the state of one must change the other
// too.
void MyWindow::buildMenus() {
    std::map<Menu, QMenu*> menus;
    menus[Menu::Datei] = menuBar()->addMenu(tr("&Datei"));
    menus[Menu::Aufnahme] = menuBar()->addMenu(tr("&Aufnahme"));
    menuBar()->addSeparator();
    menus[Menu::Einstellungen] = menuBar()->addMenu(tr("&Einstellungen"));
    menuBar()->addSeparator();
    menus[Menu::Hilfe] = menuBar()->addMenu(tr("&?"));
    for (const CommandRow& c : kCommands) {
        // The row's id is the slot's name: "savePic" is looked up as "savePic()". It must match a
        // slot without parameters; an id that matches none makes the command close the window, so
        // renaming a slot means changing its row as well.
        const int slot = metaObject()->indexOfSlot((QByteArray(c.id) + "()").constData());
        auto run = [this, slot] {
            if (slot >= 0)
                metaObject()->method(slot).invoke(this);
            else
                close();
        };
        // An empty menu text means that the command has no menu item.
        if (*c.menu_text) {
            QMenu* m = menus[c.menu];
            if (c.separator_before)
                m->addSeparator();
            QAction* item = c.checkable
                                ? m->addAction(tr(c.menu_text))
                                : m->addAction(commandIcon(tr(c.menu_text)), tr(c.menu_text));
            item->setShortcut(QKeySequence(c.accelerator));
            item->setCheckable(c.checkable);
            // Checkable menu items go to setSequenceToolbar() whatever their id says; the others
            // run the slot found above.
            if (c.checkable)
                connect(item, &QAction::triggered, this, [this] { setSequenceToolbar(); });
            else
                connect(item, &QAction::triggered, this, run);
            // Number 0 stands for "no number": such a row cannot be reached through
            // setCommandEnabled().
            if (c.number)
                menu_items_[c.number] = item;
        }
        if (*c.action_text) {
            auto* a = new QAction(commandIcon(tr(c.action_text)), tr(c.action_menu_text), this);
            a->setObjectName(tr(c.action_text));
            a->setIconText(tr(c.action_text));
            a->setCheckable(c.checkable);
            connect(a, &QAction::triggered, this, run);
            // Keyed by the untranslated id, so lookups do not depend on the language.
            actions_[c.id] = a;
        }
    }
}

// Moves a bar to the side named in the settings. A name other than the four leaves it where it is.
void MyWindow::moveToolbar(QToolBar* bar, const QString& dock) {
    static const std::map<QString, Qt::ToolBarArea> kAreas = {{"Top", Qt::TopToolBarArea},
                                                              {"Bottom", Qt::BottomToolBarArea},
                                                              {"Left", Qt::LeftToolBarArea},
                                                              {"Right", Qt::RightToolBarArea}};
    auto it = kAreas.find(dock);
    if (it == kAreas.end())
        return;
    if (toolBarArea(bar) != it->second || !bar->parent()) {
        removeToolBar(bar);
        addToolBar(it->second, bar);
        // removeToolBar() hides the bar, so it has to be shown again after it is added.
        bar->show();
    }
}

void MyWindow::setMyAppToolbar() {
    grab_bar_ = new QToolBar(tr("Grabberkontrolle"), this);
    grab_bar_->setObjectName("Grabberkontrolle");
    hardware_bar_ = new QToolBar(tr("Hardwarekontrolle"), this);
    hardware_bar_->setObjectName("Hardwarekontrolle");
    // Both bars get a place at the top first, so that they are docked even if the stored dock name
    // is unknown.
    addToolBar(Qt::TopToolBarArea, grab_bar_);
    addToolBar(Qt::TopToolBarArea, hardware_bar_);
    moveToolbar(grab_bar_, state_.grabDock);
    moveToolbar(hardware_bar_, state_.hardwareDock);
    // The order lists name actions by their untranslated text, with "|" for a separator. A text
    // that matches no row adds nothing.
    auto fill = [&](QToolBar* bar, auto order) {
        for (const char* text : order) {
            if (QString(text) == "|") {
                bar->addSeparator();
                continue;
            }
            for (const CommandRow& c : kCommands)
                if (QString(c.action_text) == text)
                    bar->addAction(actions_[c.id]);
        }
    };
    fill(grab_bar_, kGrabBarOrder);
    fill(hardware_bar_, kHardwareBarOrder);
    // operator[] would yield null for a missing id, so kCommands must keep a row for
    // setDummyWorkspace with an action text.
    actions_["setDummyWorkspace"]->setEnabled(false);
}

// Switches the toolbar action and the menu item together. Number 0 is refused because all rows
// without a number share it.
void MyWindow::setCommandEnabled(int number, bool on) {
    for (const CommandRow& c : kCommands)
        if (c.number == number && number != 0) {
            if (QAction* a = action(c.id))
                a->setEnabled(on);
            if (auto it = menu_items_.find(number); it != menu_items_.end())
                it->second->setEnabled(on);
        }
}

// Answers from the toolbar action alone: a command that is only in a menu counts as not enabled,
// whatever its menu item shows.
bool MyWindow::isCommandEnabled(int number) const {
    for (const CommandRow& c : kCommands)
        if (c.number == number && number != 0)
            if (QAction* a = action(c.id))
                return a->isEnabled();
    return false;
}

// A table value below 0 leaves the command as it is, 0 disables it and 1 enables it. 2 enables it
// unless the other port is grabbing, 3 unless the active one is. With port 0 active and port 1
// grabbing, a 2 disables the command and a 3 enables it if port 0 is idle.
void MyWindow::applyCommandEvent(CommandEvent e) {
    const int p = state_.activePort, other = 1 - p;
    for (const CommandEventRow& row : kCommandEvents) {
        if (row.event != e)
            continue;
        for (size_t i = 0; i < kCommandNumbers.size(); ++i) {
            const int8_t v = row.state[i];
            if (v < 0)
                continue;
            const bool on = v == 2   ? !control_->isGrabbing(other)
                            : v == 3 ? !control_->isGrabbing(p)
                                     : v == 1;
            setCommandEnabled(kCommandNumbers[i], on);
        }
    }
}

int MyWindow::param(int id, int port) const {
    // Preset so that a call that writes no value gives 0.
    int32_t v = 0;
    fgGetParameter(fg_, id, &v, port);
    return v;
}

void MyWindow::message(const QString& text) {
    prompt().information(this, tr("Zentavo"), text);
}

void MyWindow::repaintDisplay() {
    if (control_->isDisplayOpen(state_.activePort))
        control_->refreshDisplay(state_.activePort);
}

QSize MyWindow::workspaceSize() const {
    return workspace_->size();
}

// Fits the workspace to the window, or makes it larger than the largest display when the window is
// too small. With a display 1024 wide, a window of 800 gives 1124 and scroll bars; a window of
// 1200 gives 1195.
void MyWindow::updateWorkspace() {
    const QSize client = size();
    int w = client.width() - 5;
    if (client.width() < largest_.width())
        w = largest_.width() + 100;
    // The toolbar may still be null, since a resize can arrive before the bars are built.
    int h = client.height() - (grab_bar_ ? grab_bar_->height() : 0) - statusBar()->height() -
            menuBar()->height() - 5;
    if (client.height() < largest_.height())
        h = largest_.height() + 100;
    workspace_->setGeometry(0, 0, std::max(w, 1), std::max(h, 1));
    state_.width = w;
    state_.height = h;
}

void MyWindow::resizeEvent(QResizeEvent* e) {
    QMainWindow::resizeEvent(e);
    updateWorkspace();
}

void MyWindow::keyPressEvent(QKeyEvent* e) {
    eventDisplayKeypressed(e->key());
}

void MyWindow::setMaxWorkSpace() {
    if (!control_->isDisplayOpen(0) && !control_->isDisplayOpen(1))
        return;
    // Measured before the bars are hidden; the workspace gets their height on top of the
    // viewport's. A viewport of 600 with bars of 80 in total gives 680.
    const int extra = hardware_bar_->height() + menuBar()->height() + statusBar()->height();
    menuBar()->hide();
    statusBar()->hide();
    grab_bar_->hide();
    hardware_bar_->hide();
    if (seq_mode_ && seq_bar_)
        seq_bar_->hide();
    workspace_->setGeometry(0, 0, scroll_->viewport()->width(),
                            scroll_->viewport()->height() + extra);
    state_.width = workspace_->width();
    state_.height = workspace_->height();
    // Lets setNormalWorkSpace() know that there is something to undo; without it that call returns
    // at once.
    maximised_ = true;
}

void MyWindow::setNormalWorkSpace() {
    if (!maximised_)
        return;
    menuBar()->show();
    statusBar()->show();
    grab_bar_->show();
    hardware_bar_->show();
    if (seq_mode_ && seq_bar_)
        seq_bar_->show();
    // The reverse of setMaxWorkSpace(): the height of the bars shown again is taken off the
    // viewport's height.
    workspace_->setGeometry(0, 0, scroll_->viewport()->width(),
                            scroll_->viewport()->height() - menuBar()->height() -
                                statusBar()->height() - hardware_bar_->height());
    state_.width = workspace_->width();
    state_.height = workspace_->height();
    maximised_ = false;
}

// Any key, in this window or in a display, ends the wait in showStartPicture().
void MyWindow::eventDisplayKeypressed(int) {
    start_picture_ = false;
}

// Shows the picture for up to a second, then tests for a board. On false the window has already
// been closed, and the caller must end the program itself: signalNotLane leads to quit(), which
// has no effect before the event loop runs.
bool MyWindow::showStartPicture(int argc) {
    auto* picture =
        new QWidget(this, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    picture->setObjectName("startbild");
    picture->setFixedSize(400, 316);
    auto* label = new QLabel(picture);
    label->setGeometry(0, 0, 400, 316);
    QPixmap start(translationFolder() + "/startbild.png");
    if (start.isNull()) {
        start = QPixmap(400, 316);
        start.fill(QColor(0, 102, 153));
    }
    label->setPixmap(start.scaled(400, 316));
    const QPoint ws = workspace_->mapToGlobal(QPoint(0, 0));
    // 200 and 158 are half the picture's 400 x 316, which centres it on the workspace.
    picture->move(ws.x() + workspace_->width() / 2 - 200, ws.y() + workspace_->height() / 2 - 158);
    picture->show();
    // Set before events are processed: while it is true closeEvent() refuses to close, so the
    // window cannot go away under this function.
    start_picture_ = true;
    repaint();
    QCoreApplication::processEvents();
    QElapsedTimer clock;
    clock.start();
    // Events are handled in slices of about 10 ms, so that a key press is noticed and the time
    // limit is checked between them.
    while (clock.elapsed() < 1000 && start_picture_)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    // Must be false before the close() below, which closeEvent() would otherwise ignore.
    start_picture_ = false;
    picture->close();
    picture->deleteLater();
    if (isBoardPresent()) {
        // The selection is shown again now that the main window is visible; the constructor may
        // have opened it earlier.
        if (argc == 1 && selection_)
            showInWorkspace(selection_);
        return true;
    }
    // The cause and the next step follow the warning: which variable selects the simulated
    // boards, or that those asked for did not come.
    const QString simulated = qEnvironmentVariable("VZ_USB2_SIMULATED");
    const QString hint =
        simulated.isEmpty()
            ? tr("Ohne eingesteckte Karte startet zentavo mit VZ_USB2_SIMULATED=1 auf einer "
                 "simulierten Karte (1 bis 16 Karten).")
            : tr("VZ_USB2_SIMULATED=%1 verlangt simulierte Karten, sie konnten aber nicht "
                 "geladen werden. VZ_DEBUG_LOG=1 nennt den Grund.")
                  .arg(simulated);
    prompt().critical(nullptr, tr("WARNUNG"),
                      tr("Es wurde keine Trellane gefunden !") + "\n\n" + hint);
    repaintDisplay();
    close();
    emit signalNotLane();
    return false;
}

// Frees in the order of dependence: the library's dialog, the memory of the ports, then the
// library itself. A second call returns at once because fg_ is null, so both closeEvent() and the
// destructor may call it.
void MyWindow::releaseLibrary() {
    if (!fg_)
        return;
    if (fgIsOpenDialog(fg_))
        fgCloseDialog(fg_);
    for (int p = 0; p < 2; ++p)
        if (control_->isPortMemoryAllocated(p)) {
            fgFreePortMemory(fg_, p);
            // Clears the control's mark, so that the same memory is not freed again after a new
            // binding.
            control_->clearPortMemoryAllocated(p);
        }
    fgFreeLibrary(fg_);
    fg_ = nullptr;
    // The control keeps its own pointer to the library and would otherwise hold a stale one.
    control_->setFgStruct(nullptr);
}

// Does nothing for a closed display. A running grab is stopped first, so that no pictures arrive
// for a display that is gone.
void MyWindow::closePortDisplay(int port) {
    if (!control_->isDisplayOpen(port))
        return;
    if (control_->isGrabbing(port))
        control_->stopGrab(port);
    control_->closeDisplay(port);
}

// Refuses while the start picture is up, while the active port records or while an open port
// grabs. The settings are saved before the last two tests, so a refused close has still written
// them.
void MyWindow::closeEvent(QCloseEvent* e) {
    if (start_picture_) {
        e->ignore();
        return;
    }
    if (settings_problem_.isEmpty() && settings_unwritable_.isEmpty())
        ConfigSave(settingsFile(), false, true);
    const int p = state_.activePort;
    // Unlike a recording, playback and looping are ended here without asking; only the active port
    // is looked at.
    if (control_->isPlaying(p) || control_->isLooping(p)) {
        control_->setPlaybackInterval(100, p);
        control_->stopPlay(p);
        control_->stopLoop(p);
    }
    if (control_->isRecording(p)) {
        message(
            tr("Zentavo konnte nicht beendet werden,\nda noch die Sequenzaufnahme aktiv ist !!"));
        repaintDisplay();
        e->ignore();
        return;
    }
    for (int port = 0; port < 2; ++port) {
        if (!control_->isDisplayOpen(port))
            continue;
        if (control_->isGrabbing(port)) {
            message(tr("Zentavo konnte nicht beendet werden,\nda noch die Aufnahme aktiv ist "
                       "!!\nBitte beenden Sie die Aufnahme."));
            repaintDisplay();
            e->ignore();
            return;
        }
        control_->closeDisplay(port);
    }
    // Comes after both displays are closed and before the library is released.
    control_->close();
    // Without a configured port the binding stays until the destructor releases it.
    if (configured())
        releaseLibrary();
    // Stops the periodic port and applet checks now that the window is closing.
    port_timer_->stop();
    if (translator_installed_) {
        QCoreApplication::removeTranslator(translator_);
        // Reset so that a second close does not remove the translator again, and a later
        // setAppLanguage() would install it anew.
        translator_installed_ = false;
    }
    e->accept();
}
