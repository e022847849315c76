// Options, board choice, about box and the configuration-file editor.
#include "config_editor.h"
#include "control_display.h"
#include "fixture.h"
#include "main_window.h"
#include "options.h"
#include "platform/small_file_system.h"
#include "platform/temp_dir.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <set>

namespace {

class Dialogs : public ::testing::Test {
protected:
    // The order matters: widgets need the application object, and the window picks its language
    // when it is built, so the current folder and the German texts have to be in place before it.
    void SetUp() override {
        app();
        QDir::setCurrent(dir.path());
        useGermanTexts(dir.path());
        window = std::make_unique<MyWindow>(1, argv);
    }
    // Members are destroyed in reverse order, so the window goes first, while the folder, the
    // prompt and the argument array still exist.
    QTemporaryDir dir;
    ScriptedPrompt prompt;
    char name[8] = "zentavo";
    char* argv[2] = {name, nullptr};
    std::unique_ptr<MyWindow> window;
};

void writeFile(const QString& file, const QString& text) {
    QFile f(file);
    f.open(QIODevice::WriteOnly | QIODevice::Truncate);
    f.write(text.toUtf8());
}

// A file that cannot be opened gives an empty array, the same as an empty file, so compare only
// with contents that are not empty.
QByteArray contents(const QString& file) {
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

// The pattern is the prefix followed by marks: #D# for the date and Z# after it for the time, or
// #Z# for the time alone. Parsing cuts the prefix to 20 characters, so the 25 letters a to y come
// back as a to t.
TEST(AviScheme, PatternsAndPreview) {
    const AviScheme film{"film", true, true};
    EXPECT_EQ(film.pattern(), "film#D#Z#");
    EXPECT_EQ(film.preview(), "AVI-Dateiname = film_Tag_Monat_Jahr__Stunde_Minute_Sekunde");
    const AviScheme time = AviScheme::parse("#Z#");
    EXPECT_EQ(time.prefix, "");
    EXPECT_TRUE(time.time);
    EXPECT_FALSE(time.date);
    EXPECT_EQ(AviScheme::parse("abcdefghijklmnopqrstuvwxy").prefix, "abcdefghijklmnopqrst");
}

// The box holds whole hundredths and converts only at its text: 5 shows as 0.05 with its zero
// filled in, and "0.5" reads as 50, not 5. The upper limit of 25500 therefore means 255.00.
TEST(HundredthsSpinBox, ShowsAndReadsHundredths) {
    app();
    HundredthsSpinBox box;
    box.setRange(0, 25500);
    EXPECT_EQ(box.textFromValue(1234), "12.34");
    EXPECT_EQ(box.textFromValue(5), "0.05");
    EXPECT_EQ(box.valueFromText("0.5"), 50);
    EXPECT_EQ(box.valueFromText("12.34"), 1234);
}

TEST_F(Dialogs, OptionsStoreWhatTheBoxesSay) {
    // The stamp setting is a sum of bits, 1 for the time and 2 for the date. Starting from 1, only
    // the time box is checked; checking the date as well stores 3.
    window->state().setStampSetting(1);
    window->state().setAviFileNamePattern("film#D#Z#");
    window->state().setAviStartThreshold(12.34);
    window->state().setAviThresholdRegion(1, 2, 10, 20);
    window->Grundeinstellung();
    auto* d = window->findChild<DialogGrundeinstellungen*>();
    ASSERT_NE(d, nullptr);
    EXPECT_TRUE(d->findChild<QCheckBox*>("CheckBoxDrawPixWithZeit")->isChecked());
    EXPECT_FALSE(d->findChild<QCheckBox*>("CheckBoxDrawPixWithDatum")->isChecked());
    EXPECT_EQ(d->findChild<QLineEdit*>("LineeditAVIprefix")->text(), "film");
    // The threshold is a double in the state but hundredths in the spin box, so 12.34 appears as
    // 1234.
    EXPECT_EQ(d->findChild<QSpinBox*>("SpinAVISchwellwert")->value(), 1234);
    EXPECT_EQ(d->getCBoxLanguage(), "de"); // the window's language
    EXPECT_EQ(d->findChild<QComboBox*>("CBoxLanguage")->count(), 2);
    d->findChild<QCheckBox*>("CheckBoxDrawPixWithDatum")->setChecked(true);
    // A click acts as the user does and also emits clicked(), which setChecked() would not. The
    // box starts checked because a threshold is set; switched off, it is stored as -1.0 and the
    // region goes back to zeros.
    d->findChild<QCheckBox*>("CheckBoxAVIStartSchwellwert")->click(); // off
    // The spy has to be connected before OK() is called, as it records only signals emitted after
    // that.
    QSignalSpy applied(d, &DialogGrundeinstellungen::signalApplyConnfig);
    prompt.answers = {1, 1, 1, 1, 1}; // every missing folder: ignore
    d->findChild<QLineEdit*>("txtDLLPath")->setText(dir.path() + "/missing");
    d->OK();
    ASSERT_EQ(applied.count(), 1);
    EXPECT_EQ(applied.at(0).at(0).toString(), ""); // ignored: an empty folder
    EXPECT_EQ(window->state().stampSetting(), 3);
    EXPECT_EQ(window->state().aviStartThreshold(), -1.0);
    EXPECT_EQ(window->state().aviThresholdRegion(), QRect(0, 0, 0, 0));
    EXPECT_EQ(window->state().aviFileNamePattern(), "film#D#Z#");
}

TEST_F(Dialogs, BoardChoiceAndAboutBox) {
    // With one board only the first button can be chosen, and it is already checked; the button
    // for a second board is disabled.
    DialogNumberOftLane one(1, window.get(), "", true);
    EXPECT_EQ(one.objectName(), "DialogboxNumberOftLane");
    EXPECT_TRUE(one.buttons()->button(0)->isEnabled());
    EXPECT_TRUE(one.buttons()->button(0)->isChecked());
    EXPECT_FALSE(one.buttons()->button(1)->isEnabled());
    auto* info = new DialogInfoHalv("2.4.2", window.get(), "", false, 3.5, "Norrel");
    EXPECT_TRUE(info->titleText().contains("Norrel - 3.5"));
    EXPECT_TRUE(info->titleText().startsWith("Halvemark Zentavo 2.4.2 \nBuildversion # 61"));
    // The product picture shows the camera and the names: light text and a dark camera on the
    // blue, not a block of one colour.
    const QLabel* picture = info->findChild<QLabel*>("PixmapLabel");
    // In Qt 5 pixmap() returns a pointer that is null while the label has no picture, so both
    // pointers are checked before they are used.
    ASSERT_TRUE(picture && picture->pixmap());
    const QImage shown = picture->pixmap()->toImage();
    EXPECT_EQ(shown.size(), QSize(125, 226));
    std::set<QRgb> colours;
    int light = 0, dark = 0;
    // Lightness runs from 0 to 255, and each comparison adds 0 or 1. The picture has 125 x 226 =
    // 28250 pixels, so the limits below ask for only a small share of them; a block of one colour
    // would give a single entry in the set.
    for (int y = 0; y < shown.height(); ++y)
        for (int x = 0; x < shown.width(); ++x) {
            const QColor c = shown.pixelColor(x, y);
            colours.insert(c.rgb());
            light += c.lightness() > 220;
            dark += c.lightness() < 40;
        }
    EXPECT_GT(colours.size(), 100u);
    EXPECT_GT(light, 100) << "the names";
    EXPECT_GT(dark, 300) << "the camera";
    info->show();
    QSignalSpy keys(info, &DialogInfoHalv::signalKeypressed);
    QTest::keyClick(info, Qt::Key_Escape);
    EXPECT_FALSE(info->isVisible());
    EXPECT_EQ(keys.count(), 1);
}

TEST_F(Dialogs, EditorMergesAndSwapsPortSections) {
    const QString one = dir.path() + "/one.mcf", two = dir.path() + "/two.mcf",
                  other = dir.path() + "/other.mcf";
    // Each port section has its own width, 1 and 2 here and 3 and 4 in the second file, so a
    // result shows which section it came from.
    writeFile(one, "[Kamera]\nHersteller='V';\nTyp='K';\n[Port A]\nWidth=1;\n[Port B]\nWidth=2;\n"
                   "\n[Zentavosektion]\nzTavotLane=0;\n");
    writeFile(two, "[Kamera]\nHersteller='V';\nTyp='K';\n[Port A]\nWidth=3;\n[Port B]\nWidth=4;\n");
    writeFile(other, "[Kamera]\nHersteller='V';\nTyp='X';\n[Port A]\nWidth=5;\n");
    // The second argument chooses the mode: true merges the sections of two files, false works on
    // the two ports of one file.
    DialogConfigFileEdit merge(window.get(), true, nullptr, "", Qt::Widget);
    prompt.files = {one, two};
    merge.loadConfigFileEditOne();
    merge.loadConfigFileEditTwo();
    // The first section picked goes to port A and the second to port B, whatever their old names.
    // Port B of the first file thus becomes [Port A] with width 2, and port A of the second
    // becomes [Port B] with width 3.
    merge.findChild<QCheckBox*>("CheckBoxFileOneB")->click();
    merge.findChild<QCheckBox*>("CheckBoxFileTwoA")->click();
    EXPECT_EQ(merge.portAText(), "[Port A]\nWidth=2;\n\n");
    EXPECT_EQ(merge.portBText(), "[Port B]\nWidth=3;\n");
    // The extension is typed in capitals, yet the file is expected under .mcf.
    prompt.files = {dir.path() + "/neu.MCF"};
    merge.saveNewConfigFile();
    QFile saved(dir.path() + "/neu.mcf");
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(saved.readAll());
    // The camera section comes first, then the ports, with an empty line between sections. The
    // newline that ends the port B text is not in the file, and the first file's extra section is
    // not carried over.
    EXPECT_EQ(text,
              "[Kamera]\nHersteller='V';\nTyp='K';\n\n[Port A]\nWidth=2;\n\n[Port B]\nWidth=3;");
    EXPECT_FALSE(text.contains("Zentavosektion"));
    // Another camera's file is refused.
    prompt.files = {other};
    // This file differs from the first in Typ, X instead of K, while Hersteller is the same. The
    // refusal also disables the second file's box, although a matching file was loaded there
    // before.
    merge.loadConfigFileEditTwo();
    EXPECT_EQ(prompt.messages.last(),
              "Die gewählte Konfigurationsdatei passt nicht zur ersten,\nda ihr "
              "eine andere Kamera-DLL zugrunde liegt.");
    EXPECT_FALSE(merge.findChild<QCheckBox*>("CheckBoxFileTwoA")->isEnabled());

    DialogConfigFileEdit swap(window.get(), false, nullptr, "", Qt::Widget);
    prompt.files = {one};
    swap.loadConfigFileEditOne();
    swap.findChild<QCheckBox*>("CheckBoxFileOneA")->click();
    swap.findChild<QCheckBox*>("CheckBoxFileOneB")->click();
    const QString a = swap.portAText(), b = swap.portBText();
    // Swapping exchanges the contents and rewrites the headings, so each text still names its own
    // port. A second swap must give back exactly the first texts, including their line ends.
    swap.swapPorts();
    EXPECT_EQ(swap.portAText(), "[Port A]\nWidth=2;\n\n");
    EXPECT_EQ(swap.portBText(), "[Port B]\nWidth=1;\n");
    swap.swapPorts();
    EXPECT_EQ(swap.portAText(), a);
    EXPECT_EQ(swap.portBText(), b);
}

// A new file that cannot be stored whole leaves the old one as it was, byte for byte, with no
// temporary file beside it, and says which file and why; once there is room it is written.
TEST_F(Dialogs, EditorSaveOnAFullDiskKeepsTheOldFileAndSaysWhy) {
    const platform::testing::TempDir full("zentavo-editor-full");
    const platform::testing::SmallFileSystem small(full.path, "16k");
    if (!small.mounted())
        GTEST_SKIP() << small.why_not();
    const QString folder = QString::fromStdString(full.path.string());
    const QString one = folder + "/one.mcf", target = folder + "/neu.mcf";
    writeFile(one, "[Kamera]\nHersteller='V';\nTyp='K';\n[Port A]\nWidth=1;\n[Port B]\nWidth=2;\n");
    // Carriage returns and a control byte make the old file differ from anything the editor would
    // write, so even a rewrite with converted line ends would be noticed.
    const QByteArray old("[Kamera]\r\nHersteller='V';\r\n[Port A]\r\nWidth=9;\x01");
    {
        QFile f(target);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(old);
    }
    DialogConfigFileEdit swap(window.get(), false, nullptr, "", Qt::Widget);
    prompt.files = {one};
    swap.loadConfigFileEditOne();
    swap.findChild<QCheckBox*>("CheckBoxFileOneA")->click();
    // The disk is filled only after the file has been loaded and a section picked, so the save is
    // the step that runs out of room.
    platform::testing::fill_file_system(full.path);
    prompt.messages.clear();
    // The name has no extension; the message must give the full name with .mcf, the file that
    // would have been replaced.
    prompt.files = {folder + "/neu"};
    swap.saveNewConfigFile();
    ASSERT_EQ(prompt.messages.size(), 1);
    EXPECT_EQ(prompt.captions.last(), "Zentavo");
    EXPECT_EQ(prompt.messages[0], "Die Datei konnte nicht gespeichert werden:\n" + target + ": " +
                                      QString::fromStdString(std::strerror(ENOSPC)));
    EXPECT_EQ(contents(target), old);
    // Hidden files are listed too, because a leftover temporary file could begin with a dot, as
    // the filler does.
    EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden),
              (QStringList{".filler", "neu.mcf", "one.mcf"}))
        << "no temporary file left behind";

    // Removing the filler makes room again, and the same dialog must then save without being
    // loaded anew.
    QFile::remove(folder + "/.filler");
    prompt.files = {target};
    swap.saveNewConfigFile();
    EXPECT_EQ(prompt.messages.size(), 1) << "a save that succeeds says nothing";
    // Only port A was picked, so the file has no [Port B] section and ends with the empty line
    // after port A.
    EXPECT_EQ(contents(target), "[Kamera]\nHersteller='V';\nTyp='K';\n\n[Port A]\nWidth=1;\n\n");
}

// A FIFO chosen as a configuration file is refused at once, as a file that cannot be read: the
// editor never waits for a writer and takes nothing from it.
TEST_F(Dialogs, EditorRefusesAFifoAtOnce) {
    const QString fifo = dir.path() + "/pipe.mcf";
    // Nothing ever opens the other end, so an ordinary blocking open for reading would hang the
    // test here.
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    DialogConfigFileEdit merge(window.get(), true, nullptr, "", Qt::Widget);
    prompt.files = {fifo};
    merge.loadConfigFileEditOne();
    EXPECT_FALSE(merge.findChild<QCheckBox*>("CheckBoxFileOneA")->isEnabled());
    EXPECT_TRUE(merge.findChild<QLineEdit*>("LineeditFileOne")->text().isEmpty());
    EXPECT_TRUE(merge.headText().isEmpty());
}

TEST(Language, EnglishFromTheDataFolderGermanWithoutIt) {
    app();
    QTemporaryDir dir;
    QDir::setCurrent(dir.path());
    char name[8] = "zentavo";
    char* argv[2] = {name, nullptr};
    {
        // The inner block destroys this window before the German texts are set up, so the second
        // window starts afresh and reads them.
        MyWindow w(1, argv); // no settings file: English
        EXPECT_EQ(w.getAppLanguage(), "en");
        // This static call goes through the translators installed in the application, so it shows
        // that building the window installed the English one.
        EXPECT_EQ(
            QCoreApplication::translate("MyWindow", "Es ist keine Kameraclock an Port A aktiv !"),
            "There is no camera clock on port A !");
        EXPECT_EQ(w.menuBar()->actions().value(0)->text(), "&File");
    }
    useGermanTexts(dir.path());
    MyWindow w(1, argv);
    EXPECT_EQ(w.getAppLanguage(), "de");
    EXPECT_EQ(w.menuBar()->actions().value(0)->text(), "&Datei");
}

TEST_F(Dialogs, WithoutTranslationsOnlyGermanIsListed) {
    // The folder is never created, so no translation is found there. It is changed after the
    // window was built, which is enough because the dialog fills its language list when it opens.
    MyWindow::setTranslationFolder(dir.path() + "/empty");
    window->Grundeinstellung();
    auto* d = window->findChild<DialogGrundeinstellungen*>();
    ASSERT_NE(d, nullptr);
    auto* list = d->findChild<QComboBox*>("CBoxLanguage");
    ASSERT_EQ(list->count(), 1);
    EXPECT_EQ(list->itemText(0), "Deutsch (de)");
    EXPECT_EQ(d->getCBoxLanguage(), "de");
    // The folder is a static setting that outlives this window, so it is put back for the tests
    // that follow.
    MyWindow::setTranslationFolder({});
}

TEST_F(Dialogs, ANewLanguageSaysWhenItTakesEffect) {
    // The first round picks German, which is already set, and expects no message; the second picks
    // English and expects it.
    for (const bool change : {false, true}) {
        window->Grundeinstellung();
        auto* d = window->findChild<DialogGrundeinstellungen*>();
        ASSERT_NE(d, nullptr);
        auto* box = d->findChild<QComboBox*>("CBoxLanguage");
        const int other = box->findText(QString(change ? "Englisch" : "Deutsch") + " (" +
                                        (change ? "en" : "de") + ")");
        // findText() gives -1 for a missing entry, and setting that index would clear the choice
        // instead of picking a language.
        ASSERT_GE(other, 0);
        box->setCurrentIndex(other);
        prompt.messages.clear();
        d->OK();
        // No event loop runs here, so a deletion put off by deleteLater() is carried out by hand.
        // Otherwise findChild() in the second round could return the first round's dialog.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_EQ(
            prompt.messages.contains("Die neue Sprache gilt ab dem nächsten Start von Zentavo."),
            change)
            << prompt.messages.join("|").toStdString();
        // The window reports the new language at once, although the message says it applies from
        // the next start.
        EXPECT_EQ(window->getAppLanguage(), change ? "en" : "de");
    }
}
