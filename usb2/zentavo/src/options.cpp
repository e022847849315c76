// The options dialog: language, frame buffers, time-out, folders, AVI name scheme with its
// preview and start threshold; the board choice and the about box.
#include "options.h"

#include "control_display.h"
#include "main_window.h"
#include "product_picture.h"
#include "prompt.h"
#include "workspace.h"

#include "platform/numbers.h"

#include <QCoreApplication>
#include <QDir>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>

#include <cmath>

// The base class is handed the function that turns typed text into hundredths. Where
// platform::parse_double yields no value, the function yields none either, so unreadable text
// never passes as 0.
HundredthsSpinBox::HundredthsSpinBox(QWidget* parent)
    : vzqt::HundredthsSpinBox(
          [](const std::string& c) -> std::optional<int> {
              // A hair above, so that a typed 0.29 reads 29, not 28.
              const auto v = platform::parse_double(c);
              // The cast cuts further decimals off instead of rounding them: 12.345 becomes 1234.5
              // and reads 1234. The added hair is far too small to lift such a value to the next
              // step.
              return v ? std::optional<int>(static_cast<int>(*v * 100 + 1e-9)) : std::nullopt;
          },
          parent) {
    // These bounds are in the units the user types, while setRange() on the same box counts
    // hundredths: 255.0 here goes with the 25500 set in the options dialog. Change the two
    // together.
    setTypedRange(0.0, 255.0);
}

// Splits a stored pattern into its parts; whatever stands before the first '#' is the prefix.
// "Test#D#Z#" gives the prefix "Test" with date and time both on, because the middle '#' closes
// one mark and opens the next. An empty pattern gives an empty prefix and both flags off.
AviScheme AviScheme::parse(const QString& pattern) {
    AviScheme s;
    const QString p = pattern.trimmed();
    const int hash = p.indexOf('#');
    // The cut at 20 characters matches the maximum length of the prefix field in the dialog.
    s.prefix = (hash < 0 ? p : p.left(hash)).left(20);
    s.date = p.contains("#D#");
    s.time = p.contains("#Z#");
    return s;
}

// The way back from parse(). A blank prefix with both flags off gives an empty string, which
// initGrundeinstellungen() reads as automatic naming being off.
QString AviScheme::pattern() const {
    QString p = prefix.trimmed();
    if (date && time)
        p += "#D#Z#";
    else if (date)
        p += "#D#";
    else if (time)
        p += "#Z#";
    return p;
}

// AviScheme is no QObject and has no tr(), so it names the dialog's translation context itself.
// The suffix spells out the order of the date and time parts in words; no clock is read.
QString AviScheme::preview() const {
    QString t = QCoreApplication::translate("DialogGrundeinstellungen", "AVI-Dateiname = ") +
                prefix.trimmed();
    if (date && time)
        t += QCoreApplication::translate("DialogGrundeinstellungen",
                                         "_Tag_Monat_Jahr__Stunde_Minute_Sekunde");
    else if (date)
        t += QCoreApplication::translate("DialogGrundeinstellungen", "_Tag_Monat_Jahr");
    else if (time)
        t += QCoreApplication::translate("DialogGrundeinstellungen", "_Stunde_Minute_Sekunde");
    return t;
}

// Creates the widgets first, then connects them, then fills them. The member pointers hold nothing
// usable until they are assigned here, so initGrundeinstellungen() has to come after the last of
// them. Each widget has a parent within the dialog and is deleted along with it.
DialogGrundeinstellungen::DialogGrundeinstellungen(MyWindow* main, QWidget* parent,
                                                   const QString& name, Qt::WindowFlags f)
    : QWidget(parent, f), main_(main) {
    setObjectName(name.isEmpty() ? "frmGrundeinstellungen" : name);
    // Closing deletes the dialog, so it must be created with new, and a pointer to it goes stale
    // after closing; the destructor tells the main window.
    setAttribute(Qt::WA_DeleteOnClose);
    setFont(QFont("Arial", 8));
    setFixedSize(500, 310);
    setWindowTitle(tr("Optionen"));
    // Without tracking, mouseMoveEvent() would run only while a mouse button is held down.
    setMouseTracking(true);
    auto* tabs = new QTabWidget(this);
    tabs->setObjectName("TabEinstellungen");
    tabs->setGeometry(5, 5, 490, 260);
    auto* basic = new QWidget;
    basic->setObjectName("tabGrundkonfiguration");
    auto* folders = new QWidget;
    folders->setObjectName("tabVerzeichnisse");
    auto* aviTab = new QWidget;
    aviTab->setObjectName("tabAVI");
    tabs->addTab(basic, tr("Grundkonfiguration"));
    tabs->addTab(folders, tr("Verzeichnisse"));
    tabs->addTab(aviTab, tr("AVI"));
    auto label = [](QWidget* p, const char* object, const QString& text, int x, int y,
                    int w = 150) {
        auto* l = new QLabel(text, p);
        l->setObjectName(object);
        l->setGeometry(x, y, w, 20);
        return l;
    };
    label(basic, "txtAnzFramebuffer", tr("Anzahl Framebuffer :"), 10, 10);
    buffers_ = new QSpinBox(basic);
    buffers_->setObjectName("SpinAnzFramebuffer");
    // The range has to come before the value: a new QSpinBox allows 0 to 99 and would clip a
    // stored count of 200 to 99.
    buffers_->setRange(1, 1000000);
    buffers_->setValue(main->state().framebuffers);
    buffers_->setGeometry(170, 10, 100, 22);
    label(basic, "txtTimeout", tr("Timeout :"), 10, 40);
    timeout_ = new QSpinBox(basic);
    timeout_->setObjectName("SpinTimeout");
    timeout_->setRange(1, 1000000);
    timeout_->setValue(main->state().frameTimeout);
    timeout_->setGeometry(170, 40, 100, 22);
    label(basic, "txtLanguage", tr("Sprachversion"), 10, 70);
    language_ = new QComboBox(basic);
    language_->setObjectName("CBoxLanguage");
    language_->setGeometry(170, 70, 150, 22);
    auto* rec = new QGroupBox(tr("Aufnahme"), basic);
    rec->setObjectName("GroupBoxAufnahme");
    rec->setGeometry(10, 105, 300, 80);
    date_stamp_ = new QCheckBox(tr("Datum einblenden"), rec);
    date_stamp_->setObjectName("CheckBoxDrawPixWithDatum");
    date_stamp_->setGeometry(10, 20, 200, 20);
    time_stamp_ = new QCheckBox(tr("Zeit einblenden"), rec);
    time_stamp_->setObjectName("CheckBoxDrawPixWithZeit");
    time_stamp_->setGeometry(10, 45, 200, 20);

    auto* group = new QGroupBox(tr("Konfiguration"), folders);
    group->setObjectName("GroupBoxVerzeichnisse");
    group->setGeometry(5, 5, 475, 220);
    // Builds one row of label, path field and "..." button, and ties the button to the given slot.
    // The label and the field get the same object name, so a lookup by name must also ask for the
    // type.
    auto folderRow = [&](const char* object, const char* button, const QString& text, int y,
                         void (DialogGrundeinstellungen::*slot)()) {
        label(group, object, text, 10, y, 130);
        auto* e = new QLineEdit(group);
        e->setObjectName(object);
        e->setGeometry(140, y, 280, 22);
        auto* b = new QPushButton("...", group);
        b->setObjectName(button);
        b->setGeometry(425, y, 30, 22);
        connect(b, &QPushButton::clicked, this, slot);
        return e;
    };
    dll_ = folderRow("txtDLLPath", "PushButtonLoad", tr("Kamera-DLL :"), 20,
                     &DialogGrundeinstellungen::clickDLLPathButton);
    mcf_ = folderRow("txtMCFPath", "PushButtonLoadMCFPath", tr("Konfigurationsdateien :"), 55,
                     &DialogGrundeinstellungen::clickMCFPathButton);
    pic_ = folderRow("txtPICPath", "PushButtonLoadPICPath", tr("Bilddateien :"), 90,
                     &DialogGrundeinstellungen::clickPICPathButton);
    avi_ = folderRow("txtAVIPath", "PushButtonLoadAVIPath", tr("AVI-Datei :"), 125,
                     &DialogGrundeinstellungen::clickAVIPathButton);
    seq_ = folderRow("txtSequencPath", "PushButtonLoadSequencPath", tr("Bildsequenz :"), 160,
                     &DialogGrundeinstellungen::clickSequencPathButton);

    auto* rotBox = new QGroupBox(tr("Drehen"), aviTab);
    rotBox->setObjectName("ButtonGroupAVIRotation");
    rotBox->setGeometry(5, 5, 100, 120);
    rotation_ = new QButtonGroup(this);
    const char* names[4] = {"RadioButton0Grad", "RadioButton90Grad", "RadioButton180Grad",
                            "RadioButton270Grad"};
    for (int i = 0; i < 4; ++i) {
        auto* r = new QRadioButton(QString::number(90 * i) + "°", rotBox);
        r->setObjectName(names[i]);
        r->setGeometry(10, 20 + 24 * i, 80, 20);
        // The id of a button is its angle in degrees, so i = 3 gets 270. That lets
        // initGrundeinstellungen() find the button by the stored angle and OK() store checkedId()
        // without converting it.
        rotation_->addButton(r, 90 * i);
    }
    auto_name_ = new QCheckBox(tr("AVI-Dateiname automatisch generieren."), aviTab);
    auto_name_->setObjectName("CheckBoxAVIDateiNameChange");
    auto_name_->setGeometry(115, 5, 360, 20);
    threshold_on_ = new QCheckBox(tr("Aufnahmestart mittels Schwellwert"), aviTab);
    threshold_on_->setObjectName("CheckBoxAVIStartSchwellwert");
    threshold_on_->setGeometry(5, 130, 250, 20);
    auto* roi = new QFrame(aviTab);
    roi->setObjectName("FrameAVIROI");
    roi->setGeometry(5, 150, 470, 70);
    auto spin = [&](const char* object, const char* text, const QString& caption, int x, int y,
                    int lo, int hi) {
        label(roi, text, caption, x, y, 40);
        auto* s = new QSpinBox(roi);
        s->setObjectName(object);
        s->setRange(lo, hi);
        s->setGeometry(x + 42, y, 60, 22);
        return s;
    };
    left_ = spin("SpinAVIROILeft", "txtAVIROILeft", tr("Links"), 5, 5, 0, 10000);
    top_ = spin("SpinAVIROITop", "txtAVIROITop", tr("Oben"), 115, 5, 0, 10000);
    // Width and height start at 1, so the 0 that initGrundeinstellungen() sets while the threshold
    // is off shows as 1. The largest region is 128 x 128.
    width_ = spin("SpinAVIROIWidth", "txtAVIROIWidth", tr("Breite"), 5, 35, 1, 128);
    height_ = spin("SpinAVIROIHeight", "txtAVIROIHeight", tr("Höhe"), 115, 35, 1, 128);
    label(roi, "txtAVISchwellwert", tr("Schwellwert"), 230, 5, 80);
    threshold_ = new HundredthsSpinBox(roi);
    threshold_->setObjectName("SpinAVISchwellwert");
    // Counted in hundredths: 25500 stands for 255.00, and the step of 10 below moves the value by
    // 0.10.
    threshold_->setRange(0, 25500);
    threshold_->setSingleStep(10);
    threshold_->setGeometry(310, 5, 80, 22);
    scheme_ = new QGroupBox(tr("Format AVI-Dateiname"), aviTab);
    scheme_->setObjectName("GroupBoxDateiNameFormat");
    scheme_->setGeometry(115, 28, 360, 100);
    scheme_->setEnabled(false);
    label(scheme_, "txtPrefix", tr("prefix"), 10, 20, 40);
    prefix_ = new QLineEdit(scheme_);
    prefix_->setObjectName("LineeditAVIprefix");
    prefix_->setMaxLength(20);
    prefix_->setGeometry(55, 20, 120, 22);
    name_date_ = new QCheckBox(tr("AVI-Dateiname mit Datumsangabe"), scheme_);
    name_date_->setObjectName("CheckBoxAVIDateiDatum");
    name_date_->setGeometry(180, 15, 175, 20);
    name_time_ = new QCheckBox(tr("AVI-Dateiname mit Zeitangabe"), scheme_);
    name_time_->setObjectName("CheckBoxAVIDateiZeit");
    name_time_->setGeometry(180, 38, 175, 20);
    preview_ = new QLabel(tr("AVI-Dateiname = "), scheme_);
    preview_->setObjectName("txtAVIDateiname");
    preview_->setGeometry(10, 70, 340, 20);
    auto* ok = new QPushButton(tr("Speichern"), this);
    ok->setObjectName("PushButtonOK");
    ok->setGeometry(300, 275, 90, 28);
    auto* cancel = new QPushButton(tr("Abbrechen"), this);
    cancel->setObjectName("PushButtonAbbrechen");
    cancel->setGeometry(400, 275, 90, 28);

    // The slot sets the same value on the box again. A QSpinBox emits nothing for an unchanged
    // value, so this ends after one round; the time-out box works alike.
    connect(buffers_, qOverload<int>(&QSpinBox::valueChanged), this,
            &DialogGrundeinstellungen::setSpinboxAnzFramebuffer);
    connect(timeout_, qOverload<int>(&QSpinBox::valueChanged), this,
            &DialogGrundeinstellungen::setSpinboxTimeout);
    // The check boxes are tied by clicked, which setChecked() does not emit. Filling the dialog
    // from the program therefore runs none of these handlers, and initGrundeinstellungen() must
    // set the enabled states and the preview itself.
    connect(auto_name_, &QCheckBox::clicked, this,
            &DialogGrundeinstellungen::clickAVIDateiNameChange);
    connect(threshold_on_, &QCheckBox::clicked, this,
            &DialogGrundeinstellungen::clickAVIStartSchwellwert);
    connect(name_date_, &QCheckBox::clicked, this, &DialogGrundeinstellungen::clickAVIDateiDatum);
    connect(name_time_, &QCheckBox::clicked, this, &DialogGrundeinstellungen::clickAVIDateiZeit);
    // Unlike clicked, textChanged also fires when the program calls setText() or clear(), provided
    // the text really changes.
    connect(prefix_, &QLineEdit::textChanged, this, &DialogGrundeinstellungen::changeAVIprefix);
    connect(ok, &QPushButton::clicked, this, &DialogGrundeinstellungen::OK);
    connect(cancel, &QPushButton::clicked, this, &DialogGrundeinstellungen::ABBRECHEN);
    setCBoxLanguage();
    initGrundeinstellungen();
}

DialogGrundeinstellungen::~DialogGrundeinstellungen() {
    // Runs however the dialog is closed, by either button or by its window. The main window is
    // still used here, so it must outlive the dialog.
    main_->optionsDialogClosed();
}

// Rebuilds the list from the translation files found in the folder. Files with a code other than
// "en" or "de" add no entry.
void DialogGrundeinstellungen::setCBoxLanguage() {
    const QString en = tr("Englisch") + " (en)", de = tr("Deutsch") + " (de)";
    language_->clear();
    const QStringList files =
        QDir(MyWindow::translationFolder())
            .entryList({"Zentavo_*.qm"}, QDir::Files, QDir::Size | QDir::Reversed);
    // With no translation file there is only German, the language in which the texts in tr() are
    // written.
    if (files.isEmpty()) {
        language_->addItem(de);
        return;
    }
    for (const QString& f : files) {
        // Takes the two letters before ".qm": "Zentavo_de.qm" has 13 characters, so mid(8, 2)
        // gives "de".
        const QString code = f.mid(f.size() - 5, 2);
        if (code == "en")
            language_->addItem(en);
        else if (code == "de")
            language_->addItem(de);
    }
    // Any program language other than "de" is looked up as English. If the entry is not in the
    // list, the box stays on its first one.
    const int at = language_->findText(main_->getAppLanguage() == "de" ? de : en);
    if (at >= 0)
        language_->setCurrentIndex(at);
}

// Reads the code from the brackets at the end of the entry: "Deutsch (de)" has 12 characters, so
// mid(9, 2) gives "de". The name in front may be translated, as the code is added outside tr(). An
// empty list gives "en".
QString DialogGrundeinstellungen::getCBoxLanguage() {
    const QString t = language_->currentText();
    const QString code = t.size() >= 3 ? t.mid(t.size() - 3, 2) : QString();
    return code == "de" ? "de" : "en";
}

// Loads the widgets from the viewer state and so overwrites edits not yet saved. The folders are
// read from index 0 alone, while storeFolder() writes them to 0 and 1.
void DialogGrundeinstellungen::initGrundeinstellungen() {
    ViewerState& s = main_->state();
    // The setting is 0 for no stamp, 1 for the time, 2 for the date and 3 for both; OK() writes
    // the same codes.
    const int stamp = s.stampSetting();
    date_stamp_->setChecked(stamp == 2 || stamp == 3);
    time_stamp_->setChecked(stamp == 1 || stamp == 3);
    dll_->setText(main_->state().cameraLibraryFolder());
    mcf_->setText(s.folder(ViewerState::Mcf, 0));
    pic_->setText(s.folder(ViewerState::Picture, 0));
    avi_->setText(s.folder(ViewerState::Avi, 0));
    seq_->setText(s.folder(ViewerState::Sequence, 0));
    const int r = s.aviRotation();
    // An angle other than the four offered falls back to 0. For an unknown id button() would
    // return null, and setChecked() would then be called on it.
    rotation_->button(r == 90 || r == 180 || r == 270 ? r : 0)->setChecked(true);
    const QString pattern = s.aviFileNamePattern().trimmed();
    // No separate switch for automatic naming is read: a pattern that is not blank means it is on.
    if (!pattern.isEmpty()) {
        const AviScheme scheme = AviScheme::parse(pattern);
        name_date_->setChecked(scheme.date);
        name_time_->setChecked(scheme.time);
        prefix_->setText(scheme.prefix);
        // Setting the prefix does not always refresh the preview: with the pattern "#D#" the
        // prefix stays empty, textChanged is not emitted, and the date part would be missing
        // without this call.
        updatePreview();
        scheme_->setEnabled(true);
        auto_name_->setChecked(true);
    } else {
        scheme_->setEnabled(false);
        auto_name_->setChecked(false);
    }
    const QRect region = s.aviThresholdRegion();
    // A negative threshold means that the start by threshold is off; 0 is a real threshold and
    // counts as on.
    const bool on = s.aviStartThreshold() >= 0;
    threshold_on_->setChecked(on);
    left_->setValue(on ? region.x() : 0);
    top_->setValue(on ? region.y() : 0);
    width_->setValue(on ? region.width() : 0);
    height_->setValue(on ? region.height() : 0);
    threshold_->setValue(on ? static_cast<int>(s.aviStartThreshold() * 100) : 0);
    // The casts give the list a single element type. With the mixed spin box pointers the compiler
    // could not deduce one for the loop.
    for (QWidget* w :
         {static_cast<QWidget*>(left_), static_cast<QWidget*>(top_), static_cast<QWidget*>(width_),
          static_cast<QWidget*>(height_), static_cast<QWidget*>(threshold_)})
        w->setEnabled(on);
}

// Also usable from outside to set the count; the box clips it to 1 to 1000000. The viewer state
// changes only in OK().
void DialogGrundeinstellungen::setSpinboxAnzFramebuffer(int v) {
    buffers_->setValue(v);
}
void DialogGrundeinstellungen::setSpinboxTimeout(int v) {
    timeout_->setValue(v);
}

// Reads the widgets and not the stored pattern, so the preview follows unsaved edits. The braces
// fill AviScheme in the order in which its members are declared.
void DialogGrundeinstellungen::updatePreview() {
    preview_->setText(
        AviScheme{prefix_->text(), name_date_->isChecked(), name_time_->isChecked()}.preview());
}

void DialogGrundeinstellungen::changeAVIprefix(const QString&) {
    updatePreview();
}
void DialogGrundeinstellungen::clickAVIDateiDatum() {
    updatePreview();
}
void DialogGrundeinstellungen::clickAVIDateiZeit() {
    updatePreview();
}

// Switching off empties the parts of the name as well as locking them. OK() builds the pattern
// from these parts and does not look at this check box, so leftovers would keep automatic naming
// on.
void DialogGrundeinstellungen::clickAVIDateiNameChange() {
    const bool on = auto_name_->isChecked();
    scheme_->setEnabled(on);
    if (!on) {
        name_date_->setChecked(false);
        name_time_->setChecked(false);
        prefix_->clear();
        // Written directly, because clear() emits nothing when the prefix was already empty, and
        // the preview would go on showing the date or time part.
        preview_->setText(tr("AVI-Dateiname = "));
    }
}

// Only locks or unlocks the fields. Their values stay, so switching off and on again before saving
// loses nothing.
void DialogGrundeinstellungen::clickAVIStartSchwellwert() {
    const bool on = threshold_on_->isChecked();
    for (QWidget* w :
         {static_cast<QWidget*>(left_), static_cast<QWidget*>(top_), static_cast<QWidget*>(width_),
          static_cast<QWidget*>(height_), static_cast<QWidget*>(threshold_)})
        w->setEnabled(on);
}

// Shared by the five folder buttons. An empty answer leaves the field as it was; a chosen folder
// goes into the field only and is stored by OK().
void DialogGrundeinstellungen::choose(QLineEdit* field, const QString& caption) {
    const QString d = prompt().existingDirectory(this, caption, field->text());
    if (!d.isEmpty())
        field->setText(d);
}

void DialogGrundeinstellungen::clickDLLPathButton() {
    choose(dll_, tr("Verzeichnis der Kamera-DLLs wählen ..."));
}
void DialogGrundeinstellungen::clickMCFPathButton() {
    choose(mcf_, tr("Verzeichnis der Konfigurationsdateien wählen ..."));
}
void DialogGrundeinstellungen::clickAVIPathButton() {
    choose(avi_, tr("Verzeichnis der AVI-Datei wählen ..."));
}
void DialogGrundeinstellungen::clickPICPathButton() {
    choose(pic_, tr("Verzeichnis der Bilddateien wählen ..."));
}
void DialogGrundeinstellungen::clickSequencPathButton() {
    choose(seq_, tr("Verzeichnis der Bildsequenz wählen ..."));
}

// Stores the folder in the field and, if it does not exist, first asks whether to create it.
// Returns false when the user declines, and the folder stored before then stays. An empty field
// counts as existing, since QDir takes it for the working directory, and is stored empty.
bool DialogGrundeinstellungen::storeFolder(QLineEdit* field, const QString& missingText, int kind) {
    const QString path = field->text();
    if (!QDir(path).exists()) {
        // The answer 0 stands for the first button, "Erstellen"; any other answer leaves without
        // storing.
        if (prompt().question(this, tr("Zentavo"), missingText, tr("&Erstellen"),
                              tr("&Ignorieren")) != 0)
            return false;
        QDir().mkpath(QDir(path).absolutePath());
    }
    ViewerState& s = main_->state();
    // The same folder goes to index 0 and 1, so the dialog cannot give them different ones.
    s.setFolder(ViewerState::Folder(kind), path, 0);
    s.setFolder(ViewerState::Folder(kind), path, 1);
    return true;
}

void DialogGrundeinstellungen::OK() {
    ViewerState& s = main_->state();
    // While the active port is recording, nothing is saved and the dialog stays open with its
    // edits.
    if (main_->controlDisplay()->isRecording(s.activePort)) {
        prompt().information(this, tr("Zentavo"),
                             tr("Während der Sequenzaufnahme können die Grundeinstellungen nicht "
                                "geändert werden!!"));
        return;
    }
    // Compared before setAppLanguage(), which is handed the new language; afterwards the change
    // could no longer be told.
    const bool languageChanged = getCBoxLanguage() != main_->getAppLanguage();
    main_->setAppLanguage(getCBoxLanguage(), false);
    main_->settingsSavedByUser();
    // The texts are those of the running program's translation; the new one is loaded at start.
    if (languageChanged)
        prompt().information(this, tr("Zentavo"),
                             tr("Die neue Sprache gilt ab dem nächsten Start von Zentavo."));
    s.setStampSetting(date_stamp_->isChecked() && time_stamp_->isChecked() ? 3
                      : date_stamp_->isChecked()                           ? 2
                      : time_stamp_->isChecked()                           ? 1
                                                                           : 0);
    s.framebuffers = buffers_->text().toInt();
    main_->controlDisplay()->setNumberOfFramebuffers(s.framebuffers);
    // The results are not used: a folder the user declines to create keeps its old setting, and
    // the remaining settings are still saved.
    storeFolder(mcf_, tr("Das angegebene Verzeichnis für Konfigurationsdateien existiert nicht !"),
                ViewerState::Mcf);
    storeFolder(avi_, tr("Das angegebene Verzeichnis für AVI-Dateien existiert nicht !"),
                ViewerState::Avi);
    storeFolder(pic_, tr("Das angegebene Verzeichnis für Bilddateien existiert nicht !"),
                ViewerState::Picture);
    storeFolder(seq_, tr("Das angegebene Verzeichnis für Bildsequenzen existiert nicht !"),
                ViewerState::Sequence);
    // checkedId() is -1 when no button is checked; 0 degrees is stored then.
    s.setAviRotation(rotation_->checkedId() >= 0 ? rotation_->checkedId() : 0);
    s.setAviFileNamePattern(
        AviScheme{prefix_->text(), name_date_->isChecked(), name_time_->isChecked()}.pattern());
    // The box counts hundredths, so 1250 is stored as 12.5.
    if (threshold_on_->isChecked()) {
        s.setAviThresholdRegion(left_->value(), top_->value(), width_->value(), height_->value());
        s.setAviStartThreshold(threshold_->value() / 100.0);
    } else {
        s.setAviThresholdRegion(0, 0, 0, 0);
        // The negative value is the mark for off that initGrundeinstellungen() tests; the region
        // is zeroed with it, whatever the locked fields still show.
        s.setAviStartThreshold(-1.0);
    }
    // The signal goes out exactly once on each path: with the folder if it exists or the user has
    // it created, and with an empty string if the user declines.
    if (QDir(dll_->text()).exists()) {
        emit signalApplyConnfig(dll_->text());
    } else if (prompt().question(
                   this, tr("Zentavo"),
                   tr("Das angegebene Verzeichnis der Kamera-Dll's existiert nicht !"),
                   tr("&Erstellen"), tr("&Ignorieren")) == 0) {
        QDir().mkpath(QDir(dll_->text()).absolutePath());
        emit signalApplyConnfig(dll_->text());
    } else {
        emit signalApplyConnfig(QString());
    }
    s.frameTimeout = timeout_->value();
    // With no grabber open the time-out is just kept in the state. Otherwise it is set for index 0
    // and 1, passed by address from a variable of fixed 32-bit width.
    if (FgStruct* fg = main_->fgStruct()) {
        const int32_t t = s.frameTimeout;
        fgSetParameter(fg, usb2grabber::FG_TIMEOUT, &t, 0);
        fgSetParameter(fg, usb2grabber::FG_TIMEOUT, &t, 1);
    }
    // The frame around the dialog in the workspace goes with it.
    closeInWorkspace(this);
}

// Nothing has to be undone: the edits live in the widgets alone until OK() runs.
void DialogGrundeinstellungen::ABBRECHEN() {
    closeInWorkspace(this);
}

// Moving the mouse over the dialog's own surface takes the focus from the field being edited, so
// that the next keys reach keyPressEvent() below.
void DialogGrundeinstellungen::mouseMoveEvent(QMouseEvent*) {
    setFocus();
}

// Hands on the key code alone. The base class is not called, so the event counts as handled and
// does not travel on to the parent.
void DialogGrundeinstellungen::keyPressEvent(QKeyEvent* e) {
    emit signalKeypressed(e->key());
}

// Offers boards 0 to 3 and reports a click through signalNumberOftLane().
DialogNumberOftLane::DialogNumberOftLane(int boards, QWidget* parent, const QString& name,
                                         bool modal)
    : QDialog(parent) {
    setObjectName(name.isEmpty() ? "DialogboxNumberOftLane" : name);
    setModal(modal);
    setFont(QFont("Arial", 8));
    setFixedSize(320, 165);
    auto* text = new QPlainTextEdit(this);
    text->setObjectName("MultiLineEditText");
    text->setReadOnly(true);
    text->setFont(QFont("Arial", 8, QFont::Bold));
    text->setPlainText(
        tr("In Ihrem System befinden sich mehrere tLane's !\n\nBitte wählen Sie eine aus."));
    text->setGeometry(10, 10, 300, 70);
    auto* box = new QGroupBox(this);
    box->setObjectName("ButtonGroupNumberOftLane");
    box->setGeometry(10, 85, 300, 40);
    group_ = new QButtonGroup(this);
    void (DialogNumberOftLane::*handlers[4])() = {
        &DialogNumberOftLane::clickRadioButton0, &DialogNumberOftLane::clickRadioButton1,
        &DialogNumberOftLane::clickRadioButton2, &DialogNumberOftLane::clickRadioButton3};
    for (int k = 0; k < 4; ++k) {
        auto* r = new QRadioButton(QString::number(k), box);
        r->setGeometry(10 + 70 * k, 10, 60, 20);
        // Only boards that are present can be chosen: with boards = 2 the buttons 0 and 1 are
        // enabled. A fifth board and beyond gets no button.
        r->setEnabled(boards > k);
        // Board 0 is preselected, but setChecked() emits no clicked. If the user just presses OK,
        // no number is signalled, and the caller has to read it from buttons().
        r->setChecked(k == 0);
        group_->addButton(r, k);
        connect(r, &QRadioButton::clicked, this, handlers[k]);
    }
    auto* ok = new QPushButton(tr("OK"), this);
    ok->setObjectName("PushButtonOK");
    ok->setGeometry(110, 130, 100, 28);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
}

DialogInfoHalv::DialogInfoHalv(const QString& version, QWidget* parent, const QString& name,
                               bool modal, double firmware, const QString& library)
    : QDialog(parent) {
    setObjectName(name.isEmpty() ? "Info" : name);
    setModal(modal);
    setAttribute(Qt::WA_DeleteOnClose);
    setFont(QFont("Arial", 8));
    setFixedSize(460, 330);
    setWindowTitle(tr("Info zu Halvemark Zentavo"));
    auto* picture = new QLabel(this);
    picture->setObjectName("PixmapLabel");
    picture->setGeometry(10, 10, 125, 226);
    picture->setPixmap(productPicture());
    // Scales the picture to the 125 x 226 label, whatever its own size is.
    picture->setScaledContents(true);
    // The version is part of the text that is looked up, so a translation applies only if it was
    // made for that exact string; otherwise translate() returns the text unchanged.
    title_ =
        QCoreApplication::translate(
            "DialogInfoHalv", ("Halvemark Zentavo " + version + " \nBuildversion # ").toUtf8()) +
        QString::number(61) + "\n" + tr("\nGeladene Kamera-DLL\n") + library;
    // A firmware of 0 means there is none to show. The format 'g' drops trailing zeros: 2.0
    // appears as "2" and 1.25 as "1.25".
    if (firmware != 0)
        title_ += " - " + QString::number(firmware, 'g');
    title_ += "\n\n";
    auto* title = new QPlainTextEdit(this);
    title->setObjectName("MultiLineEditTitel");
    title->setReadOnly(true);
    title->setFont(QFont("Arial", 8, QFont::Bold));
    title->setPlainText(title_);
    title->setGeometry(145, 10, 305, 150);
    auto* line = new QFrame(this);
    line->setObjectName("Line1");
    line->setFrameStyle(QFrame::HLine | QFrame::Sunken);
    line->setGeometry(145, 165, 305, 4);
    auto* notice = new QPlainTextEdit(this);
    notice->setReadOnly(true);
    notice->setPlainText(tr("Dieses Programm ist urheberrechtlich geschützt. Unerlaubte "
                            "Vervielfältigung oder Verbreitung wird straf- und zivilrechtlich "
                            "verfolgt."));
    notice->setGeometry(145, 175, 305, 80);
    auto* ok = new QPushButton(tr("&OK"), this);
    ok->setObjectName("buttonOk");
    ok->setAutoDefault(true);
    ok->setDefault(true);
    ok->setGeometry(180, 290, 100, 28);
    connect(ok, &QPushButton::clicked, this, &QDialog::close);
}

// Replaces the key handling of QDialog, so Escape has to close the box here.
void DialogInfoHalv::keyPressEvent(QKeyEvent* e) {
    if (e->key() == Qt::Key_Escape)
        close();
    // close() only schedules the deletion, so the object still exists for this signal, and Escape
    // is reported like the other keys.
    emit signalKeypressed(e->key());
}

// Pins the size again after a resize. Once the size is right, the call changes nothing and causes
// no further event.
void DialogInfoHalv::resizeEvent(QResizeEvent*) {
    setFixedSize(460, 330);
}
