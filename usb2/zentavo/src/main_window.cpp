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

QIcon commandIcon(const QString& text) {
    // A small glyph of the command's initial on a coloured ground.
    QPixmap p(16, 16);
    const uint h = qHash(text);
    p.fill(QColor::fromHsv(int(h % 360), 120, 200));
    QPainter painter(&p);
    painter.setPen(Qt::black);
    QString initial = text;
    initial.remove('&');
    painter.setFont(QFont("Arial", 8, QFont::Bold));
    painter.drawText(p.rect(), Qt::AlignCenter, initial.left(1));
    return QIcon(p);
}

QPixmap statePicture(int state) {
    QPixmap p(14, 14);
    p.fill(Qt::transparent);
    QPainter painter(&p);
    const QColor c = state == 0   ? QColor(128, 128, 128)
                     : state == 1 ? QColor(255, 160, 0)
                                  : QColor(0, 0, 255);
    painter.setBrush(state == 1 ? QColor(210, 210, 210) : c);
    painter.setPen(c);
    painter.drawRect(1, 1, 11, 11);
    if (state == 1)
        painter.fillRect(4, 4, 6, 6, c);
    return p;
}

} // namespace

QPixmap triggerModeIcon(int mode) {
    QColor c;
    switch (mode) {
    case 0:
        c = QColor("#009999");
        break;
    case 1:
    case 3:
        c = QColor("#ffcc00");
        break;
    case 2:
        c = QColor("#996633");
        break;
    default:
        return {};
    }
    QPixmap p(16, 16);
    p.fill(Qt::white);
    QPainter painter(&p);
    painter.fillRect(3, 1, 10, 6, c);
    painter.fillRect(3, 9, 10, 6, c);
    painter.setPen(Qt::black);
    for (int y = 1; y < 16; y += 3) {
        painter.drawPoint(1, y);
        painter.drawPoint(14, y);
    }
    return p;
}

QString rateText(double fps) {
    const QString word = QCoreApplication::translate("MyWindow", "Bilder/sec  ");
    return fps > 0 ? word + QString::number(fps, 'f', 2) : word + "0";
}

QSize StatusField::sizeHint() const {
    const QSize text = QLabel::sizeHint();
    return {std::max(preferred_, text.width()), text.height()};
}

QSize StatusField::minimumSizeHint() const {
    // Never narrower than its text: fields shrink toward it, never over each other.
    return QLabel::sizeHint();
}

namespace {
QString& dataFolderOverride() {
    static QString f;
    return f;
}
} // namespace

void MyWindow::setTranslationFolder(const QString& folder) {
    dataFolderOverride() = folder;
}

QString MyWindow::translationFolder() {
    if (!dataFolderOverride().isEmpty())
        return dataFolderOverride();
    if (const auto folders = platform::dynload::data_folders("zentavo"); !folders.empty())
        return QString::fromStdString(folders.front());
    // None installed: still an absolute folder, so nothing is read from the working folder.
    const auto roots = platform::dynload::installation_roots();
    return roots.empty() ? QString() : QString::fromStdString(roots.front()) + "/share/zentavo";
}

MyWindow::MyWindow(int argc, char** argv, QWidget* parent)
    : QMainWindow(parent), state_(QDir::currentPath()) {
    setFont(QFont("Arial", 8));
    translator_ = new QTranslator(this);
    const QString settings = state_.startFolder() + "/Zentavo.ini";
    // A damaged settings file is not read and not overwritten at the close; the viewer starts on
    // its defaults until the user saves the options.
    if (const auto problem = settingsFileProblem(settings))
        settings_problem_ = *problem;
    if (!settings_problem_.isEmpty()) {
        setAppLanguage("en", true);
    } else if (QFile::exists(settings)) {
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
    initMyWindow();
    port_timer_ = new QTimer(this);
    connect(port_timer_, &QTimer::timeout, this, &MyWindow::checkKameraPortInfo);
    connect(port_timer_, &QTimer::timeout, this, &MyWindow::checkAppletConfig);
    buildMenus();
    setMyAppToolbar();
    for (int n : kDisabledAtStart)
        setCommandEnabled(n, false);
    buildStatusBar();
    resize(state_.width, state_.height);
    if (state_.centre) {
        const QRect d = QApplication::primaryScreen()->availableGeometry();
        move((d.left() + d.right()) / 2 - (width() - 1) / 2,
             (d.top() + d.bottom()) / 2 - (height() - 1) / 2);
    } else {
        setGeometry(state_.left, state_.top, state_.width, state_.height);
    }
    if (argc <= 1) {
        if (isBoardPresent()) {
            showCameraTexts({}, {});
            showBoardText({});
            if (settings_problem_.isEmpty())
                ConfigLoad(state_.startFolder() + "/Zentavo.ini", false, true);
            KameraAuswahl();
        }
    } else {
        ConfigLoad(QString::fromLocal8Bit(argv[1]), false, false);
    }
    if (!settings_problem_.isEmpty())
        message(tr("Die Einstellungsdatei ist beschädigt und wird nicht verwendet:\n") +
                settings_problem_ +
                tr("\nZentavo startet mit den Grundeinstellungen. Die Datei wird erst "
                   "überschrieben, wenn Sie die Optionen speichern."));
}

void MyWindow::settingsSavedByUser() {
    settings_problem_.clear();
}

MyWindow::~MyWindow() {
    // The options window tells this window of its end from its destructor: it goes while this
    // window is still whole, not among the children its bases delete.
    delete findChild<DialogGrundeinstellungen*>();
    // The window owns the library binding, also when it goes without being closed.
    releaseLibrary();
    delete control_;
}

void MyWindow::initMyWindow() {
    // The language was chosen before the defaults are set.
    const QString language = state_.language;
    state_ = ViewerState(QDir::currentPath());
    state_.language = language;
    fg_ = nullptr;
    options_open_ = editor_open_ = maximised_ = false;
    control_->setNumberOfFramebuffers(2);
    control_->setStampMode(0, 0);
    control_->setStampMode(0, 1);
    seq_mode_ = write_avi_ = paused_ = loading_ = false;
    largest_ = QSize(0, 0);
}

void MyWindow::setAppLanguage(QString lang, bool load) {
    state_.language = lang == "de" ? "de" : "en";
    if (!load)
        return;
    translator_->load("Zentavo_" + state_.language + ".qm", translationFolder());
    if (!translator_installed_) {
        QCoreApplication::installTranslator(translator_);
        translator_installed_ = true;
    }
}

QAction* MyWindow::action(const QString& id) const {
    auto it = actions_.find(id);
    return it == actions_.end() ? nullptr : it->second;
}

QAction* MyWindow::sequenceAction(int button) const {
    return button >= 0 && button < 12 ? seq_actions_[size_t(button)] : nullptr;
}

QLabel* MyWindow::statusLabel(const QString& name) const {
    auto it = labels_.find(name);
    return it == labels_.end() ? nullptr : it->second;
}

void MyWindow::buildMenus() {
    std::map<Menu, QMenu*> menus;
    menus[Menu::Datei] = menuBar()->addMenu(tr("&Datei"));
    menus[Menu::Aufnahme] = menuBar()->addMenu(tr("&Aufnahme"));
    menuBar()->addSeparator();
    menus[Menu::Einstellungen] = menuBar()->addMenu(tr("&Einstellungen"));
    menuBar()->addSeparator();
    menus[Menu::Hilfe] = menuBar()->addMenu(tr("&?"));
    for (const CommandRow& c : kCommands) {
        const int slot = metaObject()->indexOfSlot((QByteArray(c.id) + "()").constData());
        auto run = [this, slot] {
            if (slot >= 0)
                metaObject()->method(slot).invoke(this);
            else
                close();
        };
        if (*c.menu_text) {
            QMenu* m = menus[c.menu];
            if (c.separator_before)
                m->addSeparator();
            QAction* item = c.checkable
                                ? m->addAction(tr(c.menu_text))
                                : m->addAction(commandIcon(tr(c.menu_text)), tr(c.menu_text));
            item->setShortcut(QKeySequence(c.accelerator));
            item->setCheckable(c.checkable);
            if (c.checkable)
                connect(item, &QAction::triggered, this, [this] { setSequenceToolbar(); });
            else
                connect(item, &QAction::triggered, this, run);
            if (c.number)
                menu_items_[c.number] = item;
        }
        if (*c.action_text) {
            auto* a = new QAction(commandIcon(tr(c.action_text)), tr(c.action_menu_text), this);
            a->setObjectName(tr(c.action_text));
            a->setIconText(tr(c.action_text));
            a->setCheckable(c.checkable);
            connect(a, &QAction::triggered, this, run);
            actions_[c.id] = a;
        }
    }
}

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
        bar->show();
    }
}

void MyWindow::setMyAppToolbar() {
    grab_bar_ = new QToolBar(tr("Grabberkontrolle"), this);
    grab_bar_->setObjectName("Grabberkontrolle");
    hardware_bar_ = new QToolBar(tr("Hardwarekontrolle"), this);
    hardware_bar_->setObjectName("Hardwarekontrolle");
    addToolBar(Qt::TopToolBarArea, grab_bar_);
    addToolBar(Qt::TopToolBarArea, hardware_bar_);
    moveToolbar(grab_bar_, state_.grabDock);
    moveToolbar(hardware_bar_, state_.hardwareDock);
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
    actions_["setDummyWorkspace"]->setEnabled(false);
}

void MyWindow::setCommandEnabled(int number, bool on) {
    for (const CommandRow& c : kCommands)
        if (c.number == number && number != 0) {
            if (QAction* a = action(c.id))
                a->setEnabled(on);
            if (auto it = menu_items_.find(number); it != menu_items_.end())
                it->second->setEnabled(on);
        }
}

bool MyWindow::isCommandEnabled(int number) const {
    for (const CommandRow& c : kCommands)
        if (c.number == number && number != 0)
            if (QAction* a = action(c.id))
                return a->isEnabled();
    return false;
}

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

void MyWindow::buildStatusBar() {
    QFont bold = font();
    bold.setWeight(75);
    QFont normal = font();
    normal.setWeight(50);
    auto add = [&](const char* name, const QString& text, const QFont& f, int width, int stretch,
                   Qt::Alignment align = Qt::AlignCenter) {
        auto* l = new StatusField(text, statusBar());
        l->setObjectName(name);
        l->setFont(f);
        l->setAlignment(align);
        l->setPreferredWidth(width);
        statusBar()->addPermanentWidget(l, stretch);
        labels_[name] = l;
        return l;
    };
    add("txtstatusBarStatus", "", bold, 0, 1, Qt::AlignLeft | Qt::AlignVCenter);
    add("txtstatusBarKameraHersteller", "", bold, 150, 0);
    add("txtstatusBarKameraTyp", "", bold, 180, 0);
    add("txtstatusBarBoardNo", "", bold, 100, 0);
    add("txtstatusBarPicPerSec_Port_A", "", normal, 150, 0);
    for (int port = 0; port < 2; ++port) {
        const QString P = port == 0 ? "A" : "B";
        // The indicators start behind the port text, however wide the font draws it.
        const int shift = std::max(0, QFontMetrics(bold).horizontalAdvance("  Port" + P) + 3 - 40);
        QLabel* sel = add(port == 0 ? "txtstatusBarPortA" : "txtstatusBarPortB", "  Port" + P, bold,
                          0, 0, Qt::AlignLeft | Qt::AlignVCenter);
        sel->setFixedWidth(113 + shift);
        sel->setAutoFillBackground(true);
        QPalette pal = sel->palette();
        pal.setColor(QPalette::Window, Qt::red);
        sel->setPalette(pal);
        sel->setEnabled(port == 0);
        auto letter = [&](const QString& name, const char* text, int x, const QColor& fg,
                          const QString& tip) {
            auto* l = new QLabel(text, sel);
            l->setObjectName(name);
            l->setGeometry(x + shift, 1, 8, 12);
            l->setFont(bold);
            l->setAlignment(Qt::AlignCenter);
            l->setAutoFillBackground(true);
            QPalette lp = l->palette();
            lp.setColor(QPalette::WindowText, fg);
            lp.setColor(QPalette::Window, Qt::red);
            l->setPalette(lp);
            l->setEnabled(false);
            l->setToolTip(tip);
            labels_[name] = l;
        };
        letter("statusFValPort" + P, "F", 40, Qt::blue, "FVal Port " + P);
        letter("statusLValPort" + P, "L", 49, Qt::blue, "LVal Port " + P);
        letter("statusExsyncPort" + P, "E", 58, Qt::blue, tr("Exsync an Port ") + P);
        for (int k = 0; k < 3; ++k) {
            auto* f = new QFrame(sel);
            f->setObjectName("statusFillPort" + P + "1");
            f->setFrameStyle(QFrame::Box | QFrame::Plain);
            f->setGeometry(74 + shift + 5 * k, 1, 6, 12);
            f->setAutoFillBackground(true);
            f->setToolTip(tr("Bufferfüllstand Port ") + P);
            fill_[size_t(port)][size_t(k)] = f;
        }
        letter("statusOverFlowPort" + P, "O", 98, Qt::red, tr("Überlauf Port ") + P);
        QLabel* pic = add(port == 0 ? "PixmapLabeDisplayAStatus" : "PixmapLabeDisplayBStatus", "",
                          font(), 0, 0);
        pic->setPixmap(statePicture(0));
        pic->setToolTip(tr("Display Port ") + P + tr(" geschlossen"));
    }
    add("txtstatusBarPicPerSec_Port_B", "", normal, 150, 0);
}

void MyWindow::selectPortLabel(int port) {
    labels_["txtstatusBarPortA"]->setEnabled(port == 0);
    labels_["txtstatusBarPortB"]->setEnabled(port == 1);
}

void MyWindow::showCameraTexts(const QString& maker, const QString& type) {
    labels_["txtstatusBarKameraHersteller"]->setText(maker);
    state_.setLibraryFileName(type);
    QString t = type;
    if (fg_) {
        int32_t a = -1, b = -1;
        fgGetParameter(fg_, kFirmwareVersionMajor, &a, 0);
        fgGetParameter(fg_, kFirmwareVersionMinor, &b, 0);
        if (a != -1 && b != -1)
            t = type + " - " + QString::number(a) + "." + QString::number(b);
    }
    labels_["txtstatusBarKameraTyp"]->setText(t);
    camera_type_ = type;
    fitStatusBar();
}

void MyWindow::showBoardText(const QString& text) {
    labels_["txtstatusBarBoardNo"]->setText(text);
    fitStatusBar();
}

void MyWindow::fitStatusBar() {
    // The window is never narrower than the status fields' texts side by side (with the bar's
    // spacing and its size grip).
    int need = 24;
    for (QWidget* w : statusBar()->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
        if (!w->isHidden() && labels_.count(w->objectName()))
            need += std::max(w->minimumSizeHint().width(), w->minimumWidth()) + 8;
    if (need > minimumWidth())
        setMinimumWidth(need);
}

void MyWindow::eventsetFramesPerSec(double fps, int port) {
    if (port == 0 || port == 1)
        labels_[port == 0 ? "txtstatusBarPicPerSec_Port_A" : "txtstatusBarPicPerSec_Port_B"]
            ->setText(rateText(fps));
    fitStatusBar();
}

void MyWindow::eventDisplayStatus(int port, int st) {
    if ((port != 0 && port != 1) || st < 0 || st > 2)
        return;
    const QString P = port == 0 ? "A" : "B";
    QLabel* pic = labels_[port == 0 ? "PixmapLabeDisplayAStatus" : "PixmapLabeDisplayBStatus"];
    pic->setPixmap(statePicture(st));
    static const char* kTips[3] = {" geschlossen", " geöffnet", " aktiv"};
    pic->setToolTip(tr("Display Port ") + P + tr(kTips[st]));
    if (st < 2)
        labels_[port == 0 ? "txtstatusBarPicPerSec_Port_A" : "txtstatusBarPicPerSec_Port_B"]
            ->setText(rateText(0));
}

void MyWindow::eventAVIgestartet() {
    QLabel* s = labels_["txtstatusBarStatus"];
    if (!s->text().isEmpty())
        return;
    QPalette p = s->palette();
    p.setColor(QPalette::WindowText, Qt::red);
    s->setPalette(p);
    s->setText(tr("AVI wird geschrieben"));
}

void MyWindow::setAktivPortdecTimer(bool on) {
    if (on)
        port_timer_->start(800);
    else
        port_timer_->stop();
}

int MyWindow::param(int id, int port) const {
    int32_t v = 0;
    fgGetParameter(fg_, id, &v, port);
    return v;
}

void MyWindow::checkKameraPortInfo() {
    if (!fg_)
        return;
    for (int port = 0; port < 2; ++port) {
        const int link = param(usb2grabber::FG_LINKSTATUS, port);
        const QString P = port == 0 ? "A" : "B";
        const QColor bg = isCamClockExist(port, false) ? Qt::green : Qt::red;
        for (const QString& name :
             {"txtstatusBarPort" + P, "statusFValPort" + P, "statusLValPort" + P,
              "statusExsyncPort" + P, "statusOverFlowPort" + P}) {
            QLabel* l = labels_[name];
            QPalette p = l->palette();
            p.setColor(QPalette::Window, bg);
            l->setPalette(p);
        }
        labels_["statusLValPort" + P]->setEnabled(link & 2);
        labels_["statusFValPort" + P]->setEnabled(link & 4);
        labels_["statusExsyncPort" + P]->setEnabled(link & 8);
        labels_["statusOverFlowPort" + P]->setEnabled(link & 32);
        const int n = (link >> 6) & 3;
        for (int k = 0; k < 3; ++k) {
            QPalette p = fill_[size_t(port)][size_t(k)]->palette();
            p.setColor(QPalette::Window,
                       k < n ? QColor(Qt::blue) : QApplication::palette().color(QPalette::Window));
            fill_[size_t(port)][size_t(k)]->setPalette(p);
        }
    }
}

void MyWindow::checkAppletConfig() {
    const int p = state_.activePort;
    if (!control_->isDisplayOpen(p))
        return;
    const int mode = param(usb2grabber::FG_TRIGGERMODE, p), w = param(usb2grabber::FG_WIDTH, p),
              h = param(usb2grabber::FG_HEIGHT, p);
    if ((control_->displayWidth(p) != w || control_->displayHeight(p) != h) &&
        !control_->isRecording(p)) {
        const bool wasGrabbing = control_->isGrabbing(p);
        closePortDisplay(p);
        state_.activePort = p;
        control_->openDisplay(p);
        // The new picture size (set in the setup dialog, say) needs a new display; a grab it
        // ended is not silently gone.
        if (wasGrabbing) {
            applyCommandEvent(CommandEvent::GrabStopped);
            message(tr("Die Bildgröße hat sich geändert: die Aufnahme an Port %1 wurde "
                       "angehalten.\nMit Grab geht sie in der neuen Größe weiter.")
                        .arg(p == 0 ? "A" : "B"));
        }
    }
    const QPixmap icon = triggerModeIcon(mode);
    if (!icon.isNull() && control_->isDisplayOpen(p))
        control_->setDisplayIcon(icon, p);
}

bool MyWindow::isCamClockExist(int port, bool messageOn) {
    if (!fg_ || (port != 0 && port != 1))
        return false;
    if (param(usb2grabber::FG_CAMERACLOCK, port) == 1)
        return true;
    if (messageOn) {
        message(port == 0 ? tr("Es ist keine Kameraclock an Port A aktiv !")
                          : tr("Es ist keine Kameraclock an Port B aktiv !"));
        repaintDisplay();
    }
    return false;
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

void MyWindow::updateWorkspace() {
    const QSize client = size();
    int w = client.width() - 5;
    if (client.width() < largest_.width())
        w = largest_.width() + 100;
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
    workspace_->setGeometry(0, 0, scroll_->viewport()->width(),
                            scroll_->viewport()->height() - menuBar()->height() -
                                statusBar()->height() - hardware_bar_->height());
    state_.width = workspace_->width();
    state_.height = workspace_->height();
    maximised_ = false;
}

void MyWindow::eventDisplayKeypressed(int) {
    start_picture_ = false;
}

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
    picture->move(ws.x() + workspace_->width() / 2 - 200, ws.y() + workspace_->height() / 2 - 158);
    picture->show();
    start_picture_ = true;
    repaint();
    QCoreApplication::processEvents();
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < 1000 && start_picture_)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    start_picture_ = false;
    picture->close();
    picture->deleteLater();
    if (isBoardPresent()) {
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

void MyWindow::releaseLibrary() {
    if (!fg_)
        return;
    if (fgIsOpenDialog(fg_))
        fgCloseDialog(fg_);
    for (int p = 0; p < 2; ++p)
        if (control_->isPortMemoryAllocated(p)) {
            fgFreePortMemory(fg_, p);
            control_->clearPortMemoryAllocated(p);
        }
    fgFreeLibrary(fg_);
    fg_ = nullptr;
    control_->setFgStruct(nullptr);
}

void MyWindow::closePortDisplay(int port) {
    if (!control_->isDisplayOpen(port))
        return;
    if (control_->isGrabbing(port))
        control_->stopGrab(port);
    control_->closeDisplay(port);
}

void MyWindow::closeEvent(QCloseEvent* e) {
    if (start_picture_) {
        e->ignore();
        return;
    }
    if (settings_problem_.isEmpty())
        ConfigSave(state_.startFolder() + "/Zentavo.ini", false, true);
    const int p = state_.activePort;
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
    control_->close();
    if (configured())
        releaseLibrary();
    port_timer_->stop();
    if (translator_installed_) {
        QCoreApplication::removeTranslator(translator_);
        translator_installed_ = false;
    }
    e->accept();
}

// Settings --------------------------------------------------------------------------------------

void MyWindow::ConfigLoeschen(QString file) {
    QFile f(file);
    if (f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        f.write("");
}

void MyWindow::ConfigSave(QString file, bool withDialog, bool settingsMode) {
    if (withDialog) {
        const QString name = prompt().saveFileName(this, tr("Speichern unter ..."),
                                                   state_.dialogFolder(ViewerState::Mcf),
                                                   "ZentavoConfigFile (*.mcf)");
        if (name.isEmpty())
            return;
        state_.setFolder(ViewerState::Mcf, folderOf(name), 1);
        file = withMcfExtension(name);
    }
    // The file is built whole and renamed over the old one: a crash or a full disk never leaves
    // it emptied or cut. In configuration mode the library's part comes first; the library
    // writes it to a file of its own beside the target, so that the target is written once and
    // nobody meets it with the library's part alone.
    QByteArray bytes;
    if (!settingsMode) {
        const auto refuse = [this](const QString& why) {
            message(tr("Die Konfiguration konnte nicht gespeichert werden:\n") + why);
            repaintDisplay();
        };
        QTemporaryFile part(folderOf(file) + ".XXXXXX.mcf");
        if (!part.open())
            return refuse(file + ": " + part.errorString());
        part.close();
        if (fgSaveConfig(fg_, QFile::encodeName(part.fileName()).constData()) != 0)
            return refuse(QString::fromStdString(fgLastErrorDescription(fg_)));
        QFile library(part.fileName());
        if (library.open(QIODevice::ReadOnly))
            bytes = library.readAll();
    }
    auto dockText = [&](QToolBar* bar, QString& stored) {
        switch (toolBarArea(bar)) {
        case Qt::TopToolBarArea:
            stored = "Top";
            break;
        case Qt::BottomToolBarArea:
            stored = "Bottom";
            break;
        case Qt::LeftToolBarArea:
            stored = "Left";
            break;
        case Qt::RightToolBarArea:
            stored = "Right";
            break;
        default:
            break;
        }
    };
    dockText(grab_bar_, state_.grabDock);
    dockText(hardware_bar_, state_.hardwareDock);
    const bool displays[2] = {control_->isDisplayOpen(0), control_->isDisplayOpen(1)};
    const QString section = composeViewerSection(state_, placement(), displays, settingsMode);
    if (const auto failed = saveFileAtomically(file, bytes + section.toLocal8Bit())) {
        message(tr("Die Datei konnte nicht gespeichert werden:\n") + *failed);
        repaintDisplay();
    }
}

void MyWindow::ConfigLoad(QString file, bool withDialog, bool settingsMode) {
    if (withDialog) {
        const QString name = prompt().openFileName(
            this, tr("Öffnen"), state_.dialogFolder(ViewerState::Mcf), "ZentavoConfigFile (*.mcf)");
        if (name.isEmpty())
            return;
        state_.setFolder(ViewerState::Mcf, folderOf(name), 1);
        file = withMcfExtension(name);
    }
    for (int p = 0; p < 2; ++p)
        if (control_->isDisplayOpen(p))
            control_->closeDisplay(p);
    const SectionKey key = [&](const char* k) { return FindInFile(file, k); };
    if (!settingsMode) {
        auto unquote = [](const QString& t) {
            return t.size() >= 2 ? t.mid(1, t.size() - 2) : QString();
        };
        const QString maker = unquote(key("Hersteller")), type = unquote(key("Typ")),
                      version = unquote(key("Version"));
        if (maker.trimmed().isEmpty() || type.trimmed().isEmpty() || version.trimmed().isEmpty()) {
            message(tr("In der Konfigurationsdatei fehlt der Kamerahersteller und der Kameratyp!") +
                    "\n" + file);
            repaintDisplay();
            return;
        }
        const int n = isBoardPresent();
        DialogNumberOftLane choice(n, this, " ", true);
        connect(&choice, &DialogNumberOftLane::signalNumberOftLane, this,
                &MyWindow::setNumberOftLane);
        const ConfigurationChoices choices = readConfigurationChoices(key);
        if (choices.board)
            state_.board = *choices.board;
        else if (n > 1)
            prompt().exec(&choice);
        else
            state_.board = 0;
        KameraAuswahl();
        hideInWorkspace(selection_);
        if (!selection_->loadCameraByMakerAndType(maker, type)) {
            showInWorkspace(selection_);
            return;
        }
        for (int p = 0; p < 2; ++p) {
            if (choices.openDisplay[p] && !control_->isDisplayOpen(p))
                control_->openDisplay(p);
            else if (!choices.openDisplay[p] && control_->isDisplayOpen(p))
                control_->closeDisplay(p);
        }
        if (choices.activePort) {
            selectPortLabel(*choices.activePort);
            state_.activePort = *choices.activePort;
        }
        if (configured() && fgLoadConfig(fg_, file.toLocal8Bit().constData()) < 0) {
            message(QString::fromStdString(fgLastErrorDescription(fg_)));
            repaintDisplay();
        }
    } else if (const auto buffers = applySettingsKeys(state_, key)) {
        control_->setNumberOfFramebuffers(*buffers);
    }
    applyPlacementKeys(state_, key, placement());
    resize(state_.width, state_.height);
    setGeometry(state_.left, state_.top, state_.width, state_.height);
    moveToolbar(grab_bar_, state_.grabDock);
    moveToolbar(hardware_bar_, state_.hardwareDock);
}

WindowPlacement MyWindow::placement() const {
    return {frameGeometry().top(), frameGeometry().left(), width(), height()};
}

// Commands --------------------------------------------------------------------------------------

void MyWindow::stopPlayback(int port) {
    if (control_->isPlaying(port) || control_->isLooping(port)) {
        control_->stopPlay(port);
        control_->stopLoop(port);
    }
}

void MyWindow::setSeqButtons(std::initializer_list<int> buttons, bool on) {
    for (int b : buttons)
        if (seq_actions_[size_t(b)])
            seq_actions_[size_t(b)]->setEnabled(on);
}

void MyWindow::sequenceIdle(bool withSpin) {
    if (!seq_mode_)
        return;
    setSeqButtons({ARecord, ALoad}, true);
    setSeqButtons({APlay, APause, AStop, ALoop, AFirst, ABack, ANext, ALast, ASave}, false);
    if (withSpin && seq_length_)
        seq_length_->setEnabled(true);
}

void MyWindow::DisplayGrab() {
    const int p = state_.activePort;
    if (!fg_ || !isCamClockExist(p, true))
        return;
    stopPlayback(p);
    applyCommandEvent(CommandEvent::GrabStarted);
    sequenceIdle(true);
    if (control_->isDisplayOpen(p) && control_->isGrabbing(p)) {
        control_->focusDisplay(p);
        return;
    }
    if (!control_->isDisplayOpen(p))
        control_->openDisplay(p);
    control_->setStampMode(state_.stampSetting(), 0);
    control_->setStampMode(state_.stampSetting(), 1);
    control_->startGrab(p);
    control_->focusDisplay(p);
}

void MyWindow::DisplaySnapshot() {
    const int p = state_.activePort;
    if (!fg_ || control_->isSnapshotRunning(p) || !isCamClockExist(p, true))
        return;
    if (control_->isDisplayOpen(p)) {
        if (control_->isGrabbing(p))
            control_->stopGrab(p);
    } else {
        control_->openDisplay(p);
        control_->stopGrab(p);
    }
    control_->setStampMode(state_.stampSetting(), 0);
    control_->setStampMode(state_.stampSetting(), 1);
    control_->snapshot(p);
    control_->focusDisplay(p);
    applyCommandEvent(CommandEvent::SnapshotTaken);
}

void MyWindow::DisplayStop() {
    const int p = state_.activePort;
    if (control_->isGrabbing(p))
        control_->stopGrab(p);
    applyCommandEvent(CommandEvent::GrabStopped);
}

void MyWindow::eventDisplaygotFocus(int port) {
    if (port != state_.activePort)
        setNextPort();
}

void MyWindow::setNextPort() {
    if (!fg_)
        return;
    const int p = state_.activePort;
    const int mode = param(usb2grabber::FG_CAMERAPARAM2100, 0);
    if (seq_mode_) {
        applyCommandEvent(CommandEvent::NextPortSequenceMode);
        sequenceIdle(true);
    }
    if (mode == 1) {
        applyCommandEvent(control_->isGrabbing(1 - p) ? CommandEvent::NextPortMode1OtherGrabs
                                                      : CommandEvent::NextPortMode1OtherIdle);
    } else {
        stopPlayback(p);
        if (control_->isGrabbing(p)) {
            control_->stopGrab(p);
            applyCommandEvent(CommandEvent::NextPortOtherModeWasGrabbing);
        }
        if (control_->isRecording(p))
            control_->abortSequenceRecording(p);
    }
    if (p != 0 && p != 1)
        return;
    const int q = 1 - p;
    selectPortLabel(q);
    state_.activePort = q;
    const int32_t value = q;
    fgSetParameter(fg_, usb2grabber::FG_PORTPARAM3000, &value, q);
    if (fgIsOpenDialog(fg_))
        fgCloseDialog(fg_);
    if (control_->isDisplayOpen(q))
        control_->focusDisplay(q);
    else
        control_->openDisplay(q);
}

void MyWindow::KameraAuswahl() {
    if (start_picture_)
        return;
    if (selection_) {
        showInWorkspace(selection_);
        selection_->setFocus();
        return;
    }
    fg_ = nullptr;
    selection_ = new DialogKameraAuswahl(this, workspace_, "", Qt::Widget);
    connect(selection_, &DialogKameraAuswahl::signalFramgrabberIsConfig, this,
            &MyWindow::eventFramgrabberIsConfig);
    connect(selection_, &DialogKameraAuswahl::signalConfigLoad, this, &MyWindow::ConfigLoadAs);
    connect(selection_, &DialogKameraAuswahl::signalKeypressed, this,
            &MyWindow::eventDisplayKeypressed);
    addToWorkspace(workspace_, selection_, QPoint(20, 20));
    hideInWorkspace(selection_);
}

void MyWindow::AppletSetup() {
    if (!fg_)
        return;
    const int p = state_.activePort;
    if (fgIsOpenDialog(fg_))
        fgCloseDialog(fg_);
    if (isCamClockExist(p, false)) {
        fgDoDialog(fg_, 0, workspace_, p, 0,
                   scroll_->horizontalScrollBar()->value() + state_.width - 420);
        return;
    }
    message(p == 0 ? tr("Es ist keine Kameraclock an Port A aktiv !")
                   : tr("Es ist keine Kameraclock an Port B aktiv !"));
    if (p == 0)
        repaintDisplay();
    if (control_->isDisplayOpen(p))
        control_->closeDisplay(p);
}

QPoint MyWindow::visibleRightEdge(int frameWidth) const {
    // At the right edge of the part of the workspace the scroll area shows, never left of it.
    const int left = scroll_->horizontalScrollBar()->value();
    return {std::max(left, left + scroll_->viewport()->width() - frameWidth - 10),
            scroll_->verticalScrollBar()->value()};
}

void MyWindow::Grundeinstellung() {
    if (start_picture_ || options_open_)
        return;
    if (control_->isRecording(state_.activePort)) {
        message(tr(
            "Während der Sequenzaufnahme können die Grundeinstellungen nicht geändert werden!!"));
        repaintDisplay();
        return;
    }
    options_open_ = true;
    auto* d = new DialogGrundeinstellungen(this, workspace_, "", Qt::Widget);
    connect(d, &DialogGrundeinstellungen::signalApplyConnfig, this, &MyWindow::eventApplyConnfig);
    connect(d, &DialogGrundeinstellungen::signalKeypressed, this,
            &MyWindow::eventDisplayKeypressed);
    addToWorkspace(workspace_, d, visibleRightEdge(frameOf(d)->width()));
    showInWorkspace(d);
}

void MyWindow::openInfoHalv() {
    if (start_picture_)
        return;
    state_.setLibraryFileName(camera_type_);
    double v = 0.0;
    if (fg_) {
        const int p = state_.activePort;
        int32_t a = -1, b = -1;
        fgGetParameter(fg_, kFirmwareVersionMajor, &a, p);
        fgGetParameter(fg_, kFirmwareVersionMinor, &b, p);
        if (a != -1 && b != -1)
            v = (QString::number(a) + "." + QString::number(b)).toDouble();
    }
    auto* box = new DialogInfoHalv(state_.version, this, " ", false, v, state_.libraryFileName());
    connect(box, &DialogInfoHalv::signalKeypressed, this, &MyWindow::eventDisplayKeypressed);
    box->show();
}

void MyWindow::setHistogramm() {
    const int p = state_.activePort;
    if (control_->isRecording(p))
        return;
    if (control_->isDisplayOpen(p))
        control_->openHistogram(p);
    else
        isCamClockExist(p, true);
}

void MyWindow::ConfigSaveAs() {
    ConfigSave({}, true, !configured());
}

void MyWindow::ConfigLoadAs() {
    if (start_picture_)
        return;
    const int p = state_.activePort;
    if (seq_mode_ && control_->isRecording(p)) {
        control_->abortSequenceRecording(p);
        setSeqButtons({ARecord, ALoad}, true);
        setSeqButtons({APlay, APause, AStop, ALoop, AFirst, ABack, ANext, ALast, ASave}, false);
    }
    if (seq_mode_ && (control_->isPlaying(p) || control_->isLooping(p))) {
        control_->stopPlay(p);
        control_->stopLoop(p);
        setSeqButtons({APause, AStop}, false);
        setSeqButtons({APlay, ARecord, ALoop, AFirst, ABack, ANext, ALast, ALoad, ASave}, true);
    }
    ConfigLoad({}, true, false);
}

void MyWindow::eventDisplayClose(int port) {
    if (control_->isPlaying(port) || control_->isLooping(port)) {
        control_->stopPlay(port);
        control_->stopLoop(port);
    } else if (control_->isGrabbing(port)) {
        control_->stopGrab(port);
    }
    applyCommandEvent(CommandEvent::DisplayClosed);
    if (action("setSequenceToolbar")->isChecked())
        sequenceIdle(false);
    if (port == 0 || port == 1) {
        const int other = 1 - port;
        if (control_->isDisplayOpen(other)) {
            largest_ = QSize(control_->displayWidth(other), control_->displayHeight(other));
        } else {
            largest_ = QSize(0, 0);
            action("setDummyWorkspace")->setEnabled(false);
            setNormalWorkSpace();
        }
        QLabel* pic = labels_[port == 0 ? "PixmapLabeDisplayAStatus" : "PixmapLabeDisplayBStatus"];
        pic->setPixmap(statePicture(0));
        pic->setToolTip(port == 0 ? tr("Display Port A geschlossen")
                                  : tr("Display Port B geschlossen"));
    }
    updateWorkspace();
    // The closing display still counts as open until its close has finished.
    const bool otherOpen = (port == 0 || port == 1) && control_->isDisplayOpen(1 - port);
    if (!otherOpen)
        applyCommandEvent(CommandEvent::DisplayClosedNoneOpen);
}

void MyWindow::eventresizeDisplay(int w, int h) {
    largest_ = QSize(std::max(largest_.width(), w), std::max(largest_.height(), h));
    updateWorkspace();
}

void MyWindow::eventDisplayisInit(int) {
    action("setDummyWorkspace")->setEnabled(true);
}

void MyWindow::eventOpenLoopWidegt(int port, QPoint topLeft) {
    loop_ = new LoopWidget(topLeft.x(), topLeft.y(), control_->selectionPixmap(port), workspace_,
                           "", Qt::Widget);
    addToWorkspace(workspace_, loop_, QPoint(10, 10));
    showInWorkspace(loop_);
}

void MyWindow::eventFramgrabberIsConfig(int board) {
    state_.configured[size_t(std::clamp(board, 0, 9))] = true;
    setAktivPortdecTimer(true);
    if (action("setSequenceToolbar")->isChecked() && seq_actions_[AAvi] &&
        seq_actions_[AAvi]->isChecked()) {
        seq_actions_[AAvi]->setChecked(false);
        write_avi_ = false;
        control_->setAviFileName({});
    }
    applyCommandEvent(CommandEvent::LibraryBound);
}

void MyWindow::eventApplyConnfig(QString folder) {
    state_.setCameraLibraryFolder(folder);
    if (selection_)
        selection_->fillMakerList();
    control_->setStampMode(state_.stampSetting(), 0);
    control_->setStampMode(state_.stampSetting(), 1);
    if (seq_mode_ && seq_actions_[AAvi] && seq_actions_[AAvi]->isChecked()) {
        seq_actions_[AAvi]->setChecked(false);
        write_avi_ = false;
        control_->setAviFileName({});
        setSeqButtons({ALoad, ASave}, true);
    }
}

void MyWindow::eventAbruchGrab(int, bool silent) {
    const int p = state_.activePort;
    if (!silent)
        message(tr("Aktion abgebrochen, da timeout"));
    repaintDisplay();
    control_->blackenDisplay(p);
    if (write_avi_) {
        const std::string failed = aviClose();
        if (!failed.empty())
            message(tr("Die AVI-Datei konnte nicht geschrieben werden:\n") +
                    QString::fromStdString(failed));
    }
    DisplaySequenceStop();
    DisplayStop();
}

void MyWindow::eventAbruchAVIMaxDiskspace(int) {
    const int p = state_.activePort;
    message(
        tr("AVI Aufnahme wurde abgebrochen,\nda die Maximalgrösse 2 GByte erreicht wurde !\nBei "
           "aufgetretenen Bufferoverflows kann die tatsächlich geschrieben Datenmenge weit "
           "unterhalb der 2GByte liegen."));
    repaintDisplay();
    control_->blackenDisplay(p);
    DisplaySequenceStop();
    DisplayStop();
}

void MyWindow::eventCantopenFile() {
    setSeqButtons({AStop, APlay, APause, ALoop, AFirst, ABack, ANext, ALast, ASave}, false);
    setSeqButtons({AAvi}, true);
}

void MyWindow::HardwareInfo() {
    if (start_picture_)
        return;
    const int p = state_.activePort;
    if (fg_) {
        stopPlayback(p);
        if (control_->isGrabbing(p))
            control_->stopGrab(p);
        if (control_->isRecording(p))
            control_->abortSequenceRecording(p);
    }
    applyCommandEvent(CommandEvent::HardwareInfo);
    if (seq_mode_) {
        setSeqButtons(
            {APlay, APause, AStop, ARecord, ALoop, AFirst, ABack, ANext, ALast, ALoad, ASave},
            false);
        seq_length_->setEnabled(true);
    }
}

void MyWindow::eventHardwareInfoClose() {
    if (configured()) {
        applyCommandEvent(CommandEvent::HardwareInfoCloseConfigured);
        sequenceIdle(true);
    } else {
        applyCommandEvent(CommandEvent::HardwareInfoCloseNone);
        if (seq_mode_) {
            setSeqButtons(
                {APlay, APause, AStop, ARecord, ALoop, AFirst, ABack, ANext, ALast, ALoad, ASave},
                false);
            seq_length_->setEnabled(true);
        }
    }
}

void MyWindow::openConfigFileEditSwap() {
    if (editor_open_ && editor_) {
        closeInWorkspace(editor_);
        editor_open_ = false;
    }
    openConfigFileEdit(false);
}

void MyWindow::openConfigFileEditMerge() {
    if (editor_open_ && editor_) {
        closeInWorkspace(editor_);
        editor_open_ = false;
    }
    openConfigFileEdit(true);
}

void MyWindow::openConfigFileEdit(bool merge) {
    if (start_picture_ || editor_open_)
        return;
    editor_open_ = true;
    editor_ = new DialogConfigFileEdit(this, merge, workspace_, "", Qt::Widget);
    addToWorkspace(workspace_, editor_, visibleRightEdge(frameOf(editor_)->width()));
    showInWorkspace(editor_);
}
