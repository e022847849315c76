// The camera selection dialog: libraries found in the folder, makers and types listed and
// filtered by colour, and the chosen library bound with its displays set up.
#include "camera_selection.h"

#include "control_display.h"
#include "main_window.h"
#include "prompt.h"
#include "workspace.h"

#include "platform/dynload.h"

#include <QDir>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>

#include <algorithm>

namespace {

using InfoFn = int32_t (*)(int32_t, int32_t, int32_t, char*);

// A circle 10 pixels wide at offset 3, which leaves a margin of 3 on a 16 pixel icon.
QIcon dot(const QColor& c) {
    QPixmap p(16, 16);
    p.fill(Qt::transparent);
    QPainter painter(&p);
    painter.setBrush(c);
    painter.setPen(Qt::black);
    painter.drawEllipse(3, 3, 10, 10);
    return QIcon(p);
}

} // namespace

// Finds out what each library is by loading it, asking its Info export and unloading it again, so
// every call runs code from the folder's libraries. A folder that is empty or relative gives an
// empty list.
std::vector<LibraryInfo> listLibraries(const QString& folder) {
    std::vector<LibraryInfo> out;
    if (folder.isEmpty() || !QDir::isAbsolutePath(folder))
        return out;
    const QDir dir(folder);
    // Sorted by size and reversed, so the smallest file comes first. The order matters to
    // libraryFor, which keeps the last match.
    const QStringList files = dir.entryList({"*.so"}, QDir::Files, QDir::Size | QDir::Reversed);
    for (const QString& f : files) {
        // Plain joining: the folder has to end in a separator, as "/opt/cams/" does for
        // "/opt/cams/a.so".
        const QString path = folder + f;
        auto* module = platform::dynload::load_library(path.toStdString());
        if (!module)
            continue;
        // Libraries without an Info export are left out of the list but still unloaded below.
        if (auto info = platform::dynload::get_function<InfoFn>(module, "Info")) {
            LibraryInfo li;
            li.path = path;
            char text[256] = {};
            // The first argument selects the question: 512 writes the maker and 768 the type into
            // the buffer, 848 answers through the return value, and 2304 writes a 32-bit number
            // through the same pointer.
            info(512, 0, 0, text);
            li.maker = QString::fromLocal8Bit(text);
            // Cleared between the questions, so that a library that writes no type does not show
            // its maker there.
            std::fill(std::begin(text), std::end(text), 0);
            info(768, 0, 0, text);
            li.type = QString::fromLocal8Bit(text);
            li.colour = info(848, 0, 0, text);
            uint32_t kind = 0;
            info(2304, 0, 0, reinterpret_cast<char*>(&kind));
            li.kind = kind;
            out.push_back(li);
        }
        // Nothing in the entry points into the module: the texts were copied into QStrings before
        // the unload.
        platform::dynload::free_library(module);
    }
    return out;
}

QStringList makersOf(const std::vector<LibraryInfo>& libs) {
    QStringList makers;
    for (const LibraryInfo& l : libs)
        if (!makers.contains(l.maker))
            makers << l.maker;
    makers.sort();
    return makers;
}

// The last match wins. With two files of the same maker and type, 40 kB and 90 kB, listLibraries
// puts the larger one later, so its path is returned.
std::optional<QString> libraryFor(const std::vector<LibraryInfo>& libs, const QString& maker,
                                  const QString& type) {
    std::optional<QString> path;
    for (const LibraryInfo& l : libs)
        if (l.maker == maker && l.type == type)
            path = l.path;
    return path;
}

DialogKameraAuswahl::DialogKameraAuswahl(MyWindow* main, QWidget* parent, const QString& name,
                                         Qt::WindowFlags f)
    : QWidget(parent, f), main_(main) {
    setObjectName(name.isEmpty() ? "Kamera Selektion" : name);
    setWindowTitle(tr("Kameraselektion"));
    setFixedSize(358, 255);
    setFont(QFont("Arial", 8));
    setMouseTracking(true);
    setWindowIcon(dot(Qt::darkCyan));
    auto* group = new QGroupBox(tr("Auswahl der Konfiguration"), this);
    group->setObjectName("GroupBoxAuswahlKonfiguration");
    group->setGeometry(10, 10, 338, 195);
    auto label = [&](const char* object, const QString& text, int x, int y) {
        auto* l = new QLabel(text, group);
        l->setObjectName(object);
        l->setGeometry(x, y, 90, 20);
    };
    label("txtHersteller", tr("Hersteller :"), 10, 25);
    makers_ = new QComboBox(group);
    makers_->setObjectName("CBoxHersteller");
    makers_->setGeometry(100, 25, 225, 22);
    label("txtKammeraTyp", tr("Kamera Typ :"), 10, 60);
    types_ = new QComboBox(group);
    types_->setObjectName("CBoxKammeraTyp");
    types_->setGeometry(100, 60, 225, 22);
    colour_ = new QPushButton(group);
    colour_->setObjectName("PushButtonCOLORKamera");
    colour_->setCheckable(true);
    colour_->setIcon(dot(Qt::red));
    colour_->setToolTip(tr("Durch Klick werden nur Farbkameras selektiert"));
    colour_->setGeometry(100, 95, 24, 24);
    label("txtFarbe", tr("Farbe"), 128, 97);
    bw_ = new QPushButton(group);
    bw_->setObjectName("PushButtonBWKamera");
    bw_->setCheckable(true);
    bw_->setIcon(dot(Qt::gray));
    bw_->setToolTip(tr("Durch Klick werden nur Schwarz-Weisskammeras selektiert"));
    bw_->setGeometry(200, 95, 24, 24);
    label("txtSW", tr("S/W"), 228, 97);
    label("txttLanegefunden", "USB Device :", 10, 135);
    devices_ = new QComboBox(group);
    devices_->setObjectName("CbBoxtLanegefunden");
    devices_->setDuplicatesEnabled(true);
    devices_->setGeometry(100, 135, 225, 22);
    // Counted once, when the dialog is built. The position of an entry is the board number, which
    // ComboChange relies on; with no board the single placeholder also stands at position 0.
    const int boards = isBoardPresent();
    for (int i = 0; i < boards; ++i)
        devices_->addItem(QString("USB device(%1)").arg(i));
    if (boards == 0)
        devices_->addItem(tr("kein gefunden"));
    auto* ok = new QPushButton(tr("OK"), this);
    ok->setObjectName("PushButtonOK");
    ok->setGeometry(10, 215, 100, 28);
    auto* cancel = new QPushButton(tr("Abbrechen"), this);
    cancel->setObjectName("PushButtonAbbrechen");
    cancel->setGeometry(120, 215, 100, 28);
    auto* load = new QPushButton(this);
    load->setObjectName("PushButtonLoad");
    load->setIcon(style()->standardIcon(QStyle::SP_DirOpenIcon));
    load->setGeometry(310, 215, 38, 28);
    // textActivated and clicked come from the user's actions alone. The setCurrentIndex and
    // setChecked calls in the slots therefore do not start other slots, and code that changes the
    // maker has to refill the types itself.
    connect(makers_, &QComboBox::textActivated, this, &DialogKameraAuswahl::setCBoxCBoxKammeraTyp);
    connect(colour_, &QPushButton::clicked, this, &DialogKameraAuswahl::selectColorCams);
    connect(bw_, &QPushButton::clicked, this, &DialogKameraAuswahl::selectBWCams);
    connect(devices_, &QComboBox::textActivated, this, &DialogKameraAuswahl::ComboChange);
    connect(ok, &QPushButton::clicked, this, &DialogKameraAuswahl::OK);
    connect(cancel, &QPushButton::clicked, this, &DialogKameraAuswahl::ABBRECHEN);
    connect(load, &QPushButton::clicked, this, &DialogKameraAuswahl::ConfigLoad);
    // Comes last, since it fills the maker and type boxes and resets both colour buttons, which
    // must exist by then.
    fillMakerList();
}

QString DialogKameraAuswahl::getDLLPath() {
    return main_->state().cameraLibraryFolder();
}

// Appends to the caller's list without clearing it first.
void DialogKameraAuswahl::findDLL(QStringList& list) {
    for (const LibraryInfo& l : listLibraries(getDLLPath()))
        list << l.path;
}

void DialogKameraAuswahl::fillMakerList() {
    makers_->clear();
    const QStringList makers = makersOf(listLibraries(getDLLPath()));
    // OK() looks at this to refuse when there is nothing to choose.
    none_found_ = makers.isEmpty();
    makers_->addItems(makers);
    // The camera chosen last (this run or an earlier one) stays chosen while its library is there.
    const ViewerState& st = main_->state();
    const int maker = makers.indexOf(st.cameraMaker);
    // An unknown maker gives -1 and falls back to the first entry: with makers A and B, a stored B
    // selects 1 and a stored C selects 0. An empty list selects nothing.
    makers_->setCurrentIndex(makers.isEmpty() ? -1 : std::max(maker, 0));
    setCBoxCBoxKammeraTyp(makers_->currentText());
    // The type is restored only together with its maker; otherwise a type of the same name from
    // another maker could be selected.
    if (maker >= 0)
        if (const int type = types_->findText(st.cameraType); type >= 0)
            types_->setCurrentIndex(type);
}

// Shows all types of one maker, so both colour filters are switched off. The types keep the order
// of listLibraries, unlike the sorted list of filtered().
void DialogKameraAuswahl::setCBoxCBoxKammeraTyp(const QString& maker) {
    bw_->setChecked(false);
    colour_->setChecked(false);
    types_->clear();
    // The full listing is kept, as OK() falls back to it when a library can no longer be listed.
    shown_ = listLibraries(getDLLPath());
    for (const LibraryInfo& l : shown_) {
        if (l.maker != maker)
            continue;
        // Kind 0 is grey at once. Otherwise the upper 16 bits must equal the chosen board's kind
        // and the lower 16 share a bit with its features: kind 0x00020005 is grey on a board of
        // kind 2 with features 4, since 5 & 4 is 4. The mask 7 keeps the index within 0 to 7.
        bool grey = l.kind == 0;
        if (!grey && (l.kind >> 16) == board_kind_[device_ & 7])
            grey = (l.kind & 0xFFFF & features_[device_ & 7]) != 0;
        types_->addItem(dot(grey ? Qt::gray : Qt::red), l.type);
    }
    types_->setCurrentIndex(types_->count() ? 0 : -1);
}

// Goes by the library's own colour answer, not by the board comparison that colours the dots. The
// value must match exactly, so a library answering neither 0 nor 1 appears under neither button.
void DialogKameraAuswahl::filtered(int colour) {
    types_->clear();
    QStringList found;
    shown_ = listLibraries(getDLLPath());
    for (const LibraryInfo& l : shown_)
        if (l.maker == makers_->currentText() && l.colour == colour)
            found << l.type;
    found.sort();
    types_->addItems(found);
    types_->setCurrentIndex(found.isEmpty() ? -1 : 0);
}

void DialogKameraAuswahl::selectBWCams() {
    // The button has already changed state when clicked arrives. Pressing it in releases the other
    // button and filters; letting it out brings back the full list.
    if (bw_->isChecked()) {
        colour_->setChecked(false);
        filtered(0);
    } else {
        setCBoxCBoxKammeraTyp(makers_->currentText());
    }
}

void DialogKameraAuswahl::selectColorCams() {
    if (colour_->isChecked()) {
        bw_->setChecked(false);
        filtered(1);
    } else {
        setCBoxCBoxKammeraTyp(makers_->currentText());
    }
}

void DialogKameraAuswahl::showBindError() {
    QString text;
    // A failed bind leaves no record, so the binding is asked with null and answers from its own
    // stored code. This has to happen before another load replaces that code; -120 means that no
    // library could be loaded.
    if (main_->getAppLanguage() == "de")
        text = fgLastErrorNumber(nullptr) == -120
                   ? tr("Das Hardware-Applet konnte nicht geladen werden !")
                   : tr("Der Framegrabber konnte nicht initalisiert werden!");
    else
        text = QString::fromStdString(fgLastErrorDescription(nullptr));
    // A library that did not load: the loader says which file and why.
    if (const std::string reason = fgLoadFailure(); !reason.empty())
        text += "\n" + QString::fromLocal8Bit(reason.c_str());
    prompt().information(this, tr("Zentavo"), text);
}

// Replaces the main window's record even on failure, then with null, so the old library has to be
// released beforehand. The converted path lives until the end of the statement and so through the
// whole load.
bool DialogKameraAuswahl::bind(const QString& path) {
    main_->setFgStruct(fgLoadLibrary(path.isEmpty() ? nullptr : path.toLocal8Bit().constData(),
                                     main_->state().board));
    return main_->fgStruct() != nullptr;
}

void DialogKameraAuswahl::setUpDisplays() {
    ControlDisplay* c = main_->controlDisplay();
    FgStruct* fg = main_->fgStruct();
    // Stays 0 when the library does not answer the parameter, which leads to the single display
    // below.
    int32_t mode = 0;
    fgGetParameter(fg, usb2grabber::FG_CAMERAPARAM2100, &mode, 0);
    // Ends playing, looping and recording on a port; it is called before the display of that port
    // is closed.
    auto stopPort = [&](int p) {
        if (c->isPlaying(p) || c->isLooping(p)) {
            c->stopPlay(p);
            c->stopLoop(p);
        }
        if (c->isRecording(p))
            c->abortSequenceRecording(p);
    };
    if (mode == 1) {
        // In mode 1 both ports get a display, port 1 first and port 0 last. A display that is
        // already open is closed and opened anew.
        for (int p : {1, 0}) {
            if (c->isDisplayOpen(p)) {
                stopPort(p);
                c->closeDisplay(p);
            }
            c->openDisplay(p);
        }
        return;
    }
    // Ports are 0 and 1, so 1 - a is the other one. Outside mode 1 just the active port keeps a
    // display.
    const int a = main_->state().activePort, other = 1 - a;
    const bool open = c->isDisplayOpen(a);
    if (open)
        stopPort(a);
    if (c->isDisplayOpen(other))
        c->closeDisplay(other);
    if (open)
        c->closeDisplay(a);
    c->openDisplay(a);
}

void DialogKameraAuswahl::OK() {
    if (none_found_) {
        prompt().critical(this, tr("Zentavo"), tr("Es wurden keine Kamera DLL's gefunden !"));
        hideInWorkspace(this);
        return;
    }
    // The folder as it is now; a library listed when the types were shown that no longer loads
    // is still the one chosen, so that binding it tells why it fails.
    auto p = libraryFor(listLibraries(getDLLPath()), makers_->currentText(), types_->currentText());
    if (!p)
        p = libraryFor(shown_, makers_->currentText(), types_->currentText());
    // Without a match in either list, path_ keeps the library chosen before.
    if (p)
        path_ = *p;
    main_->setAktivPortdecTimer(false);
    // Grabbing stops before the library is released, as it works on the record that goes away. The
    // release comes before bind(), which overwrites the pointer to that record.
    if (main_->fgStruct()) {
        if (main_->controlDisplay()->isGrabbing(main_->state().activePort))
            main_->controlDisplay()->stopGrab(main_->state().activePort);
        main_->releaseLibrary();
    }
    // Set before bind(), which takes the board number from the state.
    main_->state().board = device_;
    // On failure the dialog stays open for another choice; the previous library is already
    // released by then.
    if (!bind(path_)) {
        showBindError();
        return;
    }
    main_->controlDisplay()->setFgStruct(main_->fgStruct());
    // A parameter the library does not answer stays 0. Port 0 is asked about first, so it wins
    // when both clocks are 1, and with neither at 1 the port is left as it is.
    int32_t clockA = 0, clockB = 0;
    fgGetParameter(main_->fgStruct(), usb2grabber::FG_CAMERACLOCK, &clockA, 0);
    fgGetParameter(main_->fgStruct(), usb2grabber::FG_CAMERACLOCK, &clockB, 1);
    if (clockA == 1)
        main_->selectPortLabel(0);
    else if (clockB == 1)
        main_->selectPortLabel(1);
    setUpDisplays();
    if (clockA == 1)
        main_->state().activePort = 0;
    else if (clockB == 1)
        main_->state().activePort = 1;
    hideInWorkspace(this);
    // Remembered only after a successful bind; fillMakerList selects this maker and type again
    // next time.
    main_->state().cameraMaker = makers_->currentText();
    main_->state().cameraType = types_->currentText();
    main_->showCameraTexts(makers_->currentText(), types_->currentText());
    main_->showBoardText(devices_->currentText());
    // Sent last, when the record, the displays and the texts are in place for whoever receives it.
    emit signalFramgrabberIsConfig(device_);
}

// The same binding without the user's choice in the boxes. It uses the board number already in the
// state, does not fall back to the listing shown earlier, and returns whether a library was bound.
bool DialogKameraAuswahl::loadCameraByMakerAndType(const QString& maker, const QString& type) {
    const auto p = libraryFor(listLibraries(getDLLPath()), maker, type);
    main_->setAktivPortdecTimer(false);
    // Returns before anything is released, so a library bound earlier stays in use. The remainder
    // keeps the index within 0 to 9: device 10 would use entry 0.
    if (!p) {
        prompt().critical(this, tr("WARNUNG"),
                          tr("Für diesen Kamerahersteller oder Typ \nwurde keine DLL gefunden"));
        main_->state().configured[size_t(device_ % 10)] = false;
        return false;
    }
    path_ = *p;
    for (int port : {0, 1})
        if (main_->controlDisplay()->isGrabbing(port))
            main_->controlDisplay()->stopGrab(port);
    if (main_->fgStruct())
        main_->releaseLibrary();
    if (!bind(path_)) {
        showBindError();
        return false;
    }
    FgStruct* fg = main_->fgStruct();
    main_->controlDisplay()->setFgStruct(fg);
    // The new library knows nothing of the viewer's timeout, so it is written to both ports before
    // the displays are set up.
    const int32_t timeout = main_->state().frameTimeout;
    fgSetParameter(fg, usb2grabber::FG_TIMEOUT, &timeout, 0);
    fgSetParameter(fg, usb2grabber::FG_TIMEOUT, &timeout, 1);
    int32_t clockA = 0, clockB = 0;
    fgGetParameter(fg, usb2grabber::FG_CAMERACLOCK, &clockA, 0);
    fgGetParameter(fg, usb2grabber::FG_CAMERACLOCK, &clockB, 1);
    // With both clocks at 0 port 0 becomes active; otherwise the active port stays. This precedes
    // setUpDisplays, which opens the display of the active port.
    if (clockA == 0 && clockB == 0)
        main_->state().activePort = 0;
    setUpDisplays();
    hideInWorkspace(this);
    main_->state().cameraMaker = maker;
    main_->state().cameraType = type;
    main_->showCameraTexts(maker, type);
    // The device as the list above names it.
    main_->showBoardText(QString("USB device(%1)").arg(main_->state().board));
    emit signalFramgrabberIsConfig(device_);
    return true;
}

void DialogKameraAuswahl::ABBRECHEN() {
    hideInWorkspace(this);
}

void DialogKameraAuswahl::ComboChange(const QString&) {
    // Takes effect with OK(), which copies the number into the state; a library already bound
    // stays on its board.
    device_ = devices_->currentIndex();
}

void DialogKameraAuswahl::ConfigLoad() {
    emit signalConfigLoad();
}

void DialogKameraAuswahl::mouseMoveEvent(QMouseEvent*) {
    // Key presses go to the widget with the focus, so moving the mouse over the dialog is enough
    // for keyPressEvent to get them. Mouse tracking, set in the constructor, delivers moves
    // without a pressed button.
    setFocus();
}

void DialogKameraAuswahl::keyPressEvent(QKeyEvent* e) {
    // close() ends in closeEvent, which hides the dialog. The signal follows for every key, Escape
    // included.
    if (e->key() == Qt::Key_Escape)
        close();
    emit signalKeypressed(e->key());
}

void DialogKameraAuswahl::closeEvent(QCloseEvent* e) {
    // Refusing the event keeps the widget and its selections alive; it is hidden instead and can
    // be shown again.
    e->ignore();
    hideInWorkspace(this);
}
