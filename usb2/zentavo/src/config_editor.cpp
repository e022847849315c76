/*
 * Builds a new configuration text from a head and up to two port sections cut out of one or two
 * .mcf files, shows it and saves it. The first file supplies the head and the maker and type that
 * a second file must match, so it has to be loaded first. Ticking a box runs take(), which copies
 * a section into a_ or b_ and relabels it when it changes port. The three read-only edits merely
 * mirror head_, a_ and b_, and saving composes these strings, not the edits.
 */
#include "config_editor.h"

#include "main_window.h"
#include "prompt.h"
#include "settings_file.h"
#include "viewer_state.h"
#include "workspace.h"

#include "platform/regular_file.h"

#include <QCloseEvent>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTextStream>

namespace {

// Returns the smallest position at which one of the marks occurs, or -1 when none does. With marks
// found at 120 and 40 the result is 40, whatever their order in the list.
int firstOf(const QString& text, std::initializer_list<const char*> marks, int from = 0) {
    int best = -1;
    for (const char* m : marks) {
        const int at = text.indexOf(m, from);
        if (at >= 0 && (best < 0 || at < best))
            best = at;
    }
    return best;
}

// Takes off the first and the last character, whatever they are, so "ABC" in quotes becomes ABC. A
// value shorter than two characters gives an empty string.
QString quoted(const QString& v) {
    return v.size() >= 2 ? v.mid(1, v.size() - 2) : QString();
}

} // namespace

QString McfText::read(const QString& file, bool* ok) {
    // Read whole, from a regular file only: a FIFO named here would block the viewer in its open.
    constexpr size_t kMaxBytes = 1u << 20; // a configuration holds a few hundred short lines
    const auto bytes =
        platform::read_regular_file(QFile::encodeName(file).toStdString(), kMaxBytes);
    *ok = bytes.has_value();
    QString text;
    if (!*ok)
        return text;
    // The stream reads from this array through a pointer, so the array must outlive it.
    QByteArray data = QByteArray::fromStdString(*bytes);
    QTextStream in(&data, QIODevice::ReadOnly | QIODevice::Text);
    while (!in.atEnd())
        text += in.readLine().trimmed() + "\n";
    return text;
}

// The head ends before the earliest mark found, so the order of the ports in the file does not
// matter. A text without a mark is all head.
QString McfText::head(const QString& text) {
    const int at = firstOf(text, {"[Port A]", "[Port B]", "[Zentavosektion B]"});
    return at < 0 ? text : text.left(at);
}

// The section includes its own "[Port A]" line, which relabel() needs later. The search for its
// end begins at that line, so a "[Port B]" standing earlier in the file does not cut it. Without
// the mark the result is empty.
QString McfText::portA(const QString& text) {
    const int at = text.indexOf("[Port A]");
    if (at < 0)
        return {};
    const int end = firstOf(text, {"[Port B]", "[Zentavosektion]"}, at);
    return end < 0 ? text.mid(at) : text.mid(at, end - at);
}

// Runs from its mark to the next "[Zentavosektion]", or to the end of the text when there is none;
// empty without the mark.
QString McfText::portB(const QString& text) {
    const int at = text.indexOf("[Port B]");
    if (at < 0)
        return {};
    const int end = text.indexOf("[Zentavosektion]", at);
    return end < 0 ? text.mid(at) : text.mid(at, end - at);
}

// Replaces only the first mark; the 8 is the length of "[Port A]" and of "[Port B]". A section
// without the expected mark, an empty one too, comes back unchanged.
QString McfText::relabel(QString section, bool toB) {
    const QString from = toB ? "[Port A]" : "[Port B]", to = toB ? "[Port B]" : "[Port A]";
    const int at = section.indexOf(from);
    if (at >= 0)
        section.replace(at, 8, to);
    return section;
}

// Port A comes before Port B whatever the order in the sources. Trimming first makes the gap
// exactly one blank line; an empty section leaves just its separators, so head and Port B are then
// four line breaks apart.
QString McfText::compose(const QString& head, const QString& a, const QString& b) {
    return head.trimmed() + "\n\n" + a.trimmed() + "\n\n" + b.trimmed();
}

DialogConfigFileEdit::DialogConfigFileEdit(MyWindow* main, bool merge, QWidget* parent,
                                           const QString& name, Qt::WindowFlags f)
    : QWidget(parent, f), main_(main), merge_(merge) {
    setObjectName(name);
    // Closing the dialog deletes it, so nobody may use a pointer to it afterwards; closeEvent()
    // tells the main window in time.
    setAttribute(Qt::WA_DeleteOnClose);
    setFixedSize(580, 485);
    setFont(QFont("Arial", 8));
    setMouseTracking(true);
    setWindowTitle(merge ? tr("Konfigurationsdateien Ports mischen")
                         : tr("Konfigurationsdatei Ports vertauschen"));
    auto group = [&](const char* object, const QString& title, int y, int h) {
        auto* g = new QGroupBox(title, this);
        g->setObjectName(object);
        g->setGeometry(10, y, 560, h);
        g->setStyleSheet("QGroupBox { color: blue; }");
        return g;
    };
    // Both boxes start disabled, because there is no section to take until a file has been read.
    // The returned button is the one that opens the file dialog.
    auto fileRow = [&](QGroupBox* g, const char* edit, const char* button, const char* a,
                       const char* b, QLineEdit** e, QCheckBox** ba, QCheckBox** bb) {
        *e = new QLineEdit(g);
        (*e)->setObjectName(edit);
        (*e)->setReadOnly(true);
        (*e)->setGeometry(10, 20, 400, 22);
        auto* p = new QPushButton("...", g);
        p->setObjectName(button);
        p->setGeometry(415, 20, 30, 22);
        *ba = new QCheckBox(tr("Port A"), g);
        (*ba)->setObjectName(a);
        (*ba)->setGeometry(10, 48, 80, 20);
        (*ba)->setEnabled(false);
        *bb = new QCheckBox(tr("Port B"), g);
        (*bb)->setObjectName(b);
        (*bb)->setGeometry(100, 48, 80, 20);
        (*bb)->setEnabled(false);
        return p;
    };
    auto* g1 = group("GroupBoxFileOne",
                     merge ? tr("Erste Konfigurationsdatei") : tr("Konfigurationsdatei"), 5, 75);
    auto* p1 = fileRow(g1, "LineeditFileOne", "PushButtonFileOne", "CheckBoxFileOneA",
                       "CheckBoxFileOneB", &file_one_, &one_a_, &one_b_);
    auto* g2 = group("GroupBoxFileTwo", tr("Zweite Konfigurationsdatei"), 85, 75);
    auto* p2 = fileRow(g2, "LineeditFileTwo", "PushButtonFileTwo", "CheckBoxFileTwoA",
                       "CheckBoxFileTwoB", &file_two_, &two_a_, &two_b_);
    // The second group is built in both modes and merely hidden when swapping, so the pointers to
    // its widgets and the connections below are valid either way.
    g2->setVisible(merge);
    auto* g3 = group("GroupBoxNewConfigFile", tr("Erstellte Konfigurationsdatei"), 165, 275);
    auto column = [&](const char* label, const QString& text, const char* frame, const char* edit,
                      int x, QPlainTextEdit** out) {
        auto* l = new QLabel(text, g3);
        l->setObjectName(label);
        l->setFont(QFont("Arial", 9, QFont::Bold));
        l->setStyleSheet("color: red;");
        l->setAlignment(Qt::AlignCenter);
        l->setGeometry(x, 18, 175, 18);
        auto* fr = new QFrame(g3);
        fr->setObjectName(frame);
        fr->setGeometry(x, 38, 175, 230);
        *out = new QPlainTextEdit(fr);
        (*out)->setObjectName(edit);
        (*out)->setReadOnly(true);
        (*out)->setFont(QFont("Courier ", 8));
        (*out)->setGeometry(0, 0, 175, 230);
    };
    column("txtNewConfigFileHead", tr("KAMERASEKTION"), "FrameNewConfigFileHead",
           "MLEditNewConfigFileHead", 5, &head_edit_);
    column("txtNewConfigFilePortA", tr("PORT A"), "FrameFileA", "MLEditFileA", 190, &a_edit_);
    column("txtNewConfigFilePortB", tr("PORT B"), "FrameFileB", "MLEditFileB", 375, &b_edit_);
    auto* swap = new QPushButton(tr("vertauschen"), g1);
    swap->setObjectName("PushButtonSwap");
    swap->setGeometry(200, 46, 100, 24);
    swap->setVisible(!merge);
    auto* cancel = new QPushButton(tr("Abbrechen"), this);
    cancel->setObjectName("PushButtonAbbrechen");
    cancel->setGeometry(370, 450, 95, 28);
    auto* save = new QPushButton(tr("Speichern"), this);
    save->setObjectName("PushButtonSave");
    save->setGeometry(475, 450, 95, 28);
    connect(p1, &QPushButton::clicked, this, &DialogConfigFileEdit::loadConfigFileEditOne);
    connect(p2, &QPushButton::clicked, this, &DialogConfigFileEdit::loadConfigFileEditTwo);
    // Connected to clicked, which setChecked() does not emit. So take() can untick the partner
    // box, and a load can reset the boxes, without running these slots again.
    connect(one_a_, &QCheckBox::clicked, this, &DialogConfigFileEdit::setCheckBoxFileOneA);
    connect(one_b_, &QCheckBox::clicked, this, &DialogConfigFileEdit::setCheckBoxFileOneB);
    connect(two_a_, &QCheckBox::clicked, this, &DialogConfigFileEdit::setCheckBoxFileTwoA);
    connect(two_b_, &QCheckBox::clicked, this, &DialogConfigFileEdit::setCheckBoxFileTwoB);
    connect(swap, &QPushButton::clicked, this, &DialogConfigFileEdit::swapPorts);
    connect(cancel, &QPushButton::clicked, this, [this] { closeInWorkspace(this); });
    connect(save, &QPushButton::clicked, this, &DialogConfigFileEdit::saveNewConfigFile);
}

QString DialogConfigFileEdit::folder() const {
    return main_->state().dialogFolder(ViewerState::Mcf);
}

// Has to follow every change of head_, a_ or b_, since the edits do not follow the strings by
// themselves.
void DialogConfigFileEdit::showSections() {
    head_edit_->setPlainText(head_);
    a_edit_->setPlainText(a_);
    b_edit_->setPlainText(b_);
}

void DialogConfigFileEdit::loadConfigFileEditOne() {
    // Disabled before the file dialog, so that a failed read leaves the boxes off; a cancelled
    // dialog puts them back on if a head and at least one section are held.
    one_a_->setEnabled(false);
    one_b_->setEnabled(false);
    QString name = prompt().openFileName(this, tr("Öffnen erste Konfigurationsdatei"), folder(),
                                         "ZentavoConfigFile (*.mcf)");
    if (name.isEmpty()) {
        const bool usable = !head_.isEmpty() && (!a_.isEmpty() || !b_.isEmpty());
        one_a_->setEnabled(usable);
        one_b_->setEnabled(usable);
        return;
    }
    name = withMcfExtension(name);
    maker_ = quoted(FindInFile(name, "Hersteller"));
    type_ = quoted(FindInFile(name, "Typ"));
    bool ok = false;
    const QString text = McfText::read(name, &ok);
    if (!ok)
        return;
    one_ = text;
    head_ = McfText::head(text);
    file_one_->setText(name);
    one_a_->setEnabled(true);
    one_b_->setEnabled(true);
    one_a_->setChecked(false);
    one_b_->setChecked(false);
    // The boxes have just been unticked, so the sections they stood for go too.
    a_.clear();
    b_.clear();
    // The second file was matched against the maker and type of the previous first file, so its
    // choice no longer holds.
    if (merge_) {
        file_two_->clear();
        two_a_->setChecked(false);
        two_b_->setChecked(false);
        two_a_->setEnabled(false);
        two_b_->setEnabled(false);
    }
    showSections();
}

void DialogConfigFileEdit::loadConfigFileEditTwo() {
    two_a_->setEnabled(false);
    two_b_->setEnabled(false);
    QString name = prompt().openFileName(this, tr("Öffnen zweite Konfigurationsdatei"), folder(),
                                         "ZentavoConfigFile (*.mcf)");
    if (name.isEmpty()) {
        const bool usable = !head_.isEmpty() && (!a_.isEmpty() || !b_.isEmpty());
        two_a_->setEnabled(usable);
        two_b_->setEnabled(usable);
        return;
    }
    name = withMcfExtension(name);
    // Both files must name the same maker and type, or the head of the first would not fit the
    // port section of the second. A refused file leaves its boxes disabled and b_ as it was.
    if (quoted(FindInFile(name, "Hersteller")) != maker_ ||
        quoted(FindInFile(name, "Typ")) != type_) {
        prompt().information(this, tr("Zentavo"),
                             tr("Die gewählte Konfigurationsdatei passt nicht zur ersten,\nda ihr "
                                "eine andere Kamera-DLL zugrunde liegt."));
        return;
    }
    bool ok = false;
    const QString text = McfText::read(name, &ok);
    if (!ok)
        return;
    two_ = text;
    file_two_->setText(name);
    two_a_->setEnabled(true);
    two_b_->setEnabled(true);
    two_a_->setChecked(false);
    two_b_->setChecked(false);
    // Only b_ is dropped: in merge mode the second file feeds Port B and the first one Port A.
    b_.clear();
    showSections();
}

// Fills a_ or b_, chosen by portB, from a section of text when the box is ticked, and empties it
// when the box is unticked. With relabel the section comes from the opposite port and gets the
// target's mark.
void DialogConfigFileEdit::take(QCheckBox* box, QCheckBox* partner, const QString& text, bool portB,
                                bool relabel) {
    if (text.isEmpty())
        return;
    QString& target = portB ? b_ : a_;
    if (!box->isChecked()) {
        target.clear();
        showSections();
        return;
    }
    // Both boxes of a file fill the same target in merge mode, so ticking one unticks the other
    // and drops what it had put there.
    if (partner) {
        partner->setChecked(false);
        target.clear();
    }
    // The section of the other port when relabelled, else of its own.
    const bool fromB = relabel ? !portB : portB;
    // Example: the first box of file two passes portB and relabel as true, so fromB is false, the
    // file's Port A section is taken and its mark becomes "[Port B]".
    const QString section = fromB ? McfText::portB(text) : McfText::portA(text);
    if (!section.isEmpty())
        target = relabel ? McfText::relabel(section, portB) : section;
    showSections();
}

void DialogConfigFileEdit::setCheckBoxFileOneA() {
    take(one_a_, merge_ ? one_b_ : nullptr, one_, false, false);
}
// When merging, this box offers the file's Port B as the new Port A; when swapping, each box fills
// its own port and has no partner.
void DialogConfigFileEdit::setCheckBoxFileOneB() {
    if (merge_)
        take(one_b_, one_a_, one_, false, true);
    else
        take(one_b_, nullptr, one_, true, false);
}
void DialogConfigFileEdit::setCheckBoxFileTwoA() {
    take(two_a_, two_b_, two_, true, true);
}
void DialogConfigFileEdit::setCheckBoxFileTwoB() {
    take(two_b_, two_a_, two_, true, false);
}

void DialogConfigFileEdit::swapPorts() {
    // The texts change places first, so b_ then holds the old Port A and needs the "[Port B]"
    // mark, and a_ the reverse. An empty side stays empty and simply moves over.
    std::swap(a_, b_);
    b_ = McfText::relabel(b_, true);
    a_ = McfText::relabel(a_, false);
    showSections();
}

void DialogConfigFileEdit::saveNewConfigFile() {
    QString name = prompt().saveFileName(this, tr("Speichern unter ..."), folder(),
                                         "ZentavoConfigFile (*.mcf)");
    if (name.isEmpty())
        return;
    name = withMcfExtension(name);
    // One section is enough to save; only a configuration with neither is refused, and so is one
    // without a head.
    if (a_.isEmpty() && b_.isEmpty()) {
        prompt().information(this, tr("Zentavo"), tr("Keine Daten für ein kameraport vorhanden"));
        return;
    }
    if (head_.isEmpty()) {
        prompt().information(this, tr("Zentavo"), tr("Keine Daten den Konfiguration kopf"));
        return;
    }
    // Built whole and renamed over the old file: a full disk or a crash leaves the old file as
    // it was, never a cut one.
    if (const auto failed = saveFileAtomically(name, McfText::compose(head_, a_, b_).toLocal8Bit()))
        prompt().information(this, tr("Zentavo"),
                             tr("Die Datei konnte nicht gespeichert werden:\n") + *failed);
}

void DialogConfigFileEdit::closeEvent(QCloseEvent* e) {
    main_->configEditorClosed();
    e->accept();
}

void DialogConfigFileEdit::keyPressEvent(QKeyEvent* e) {
    // The key goes out as a signal and is not handed to QWidget, so its default key handling does
    // not run.
    emit signalKeypressed(e->key());
}

void DialogConfigFileEdit::mouseMoveEvent(QMouseEvent*) {
    // Mouse tracking is on, so moving over the dialog without a button pressed is enough to give
    // it the keyboard.
    setFocus();
}
