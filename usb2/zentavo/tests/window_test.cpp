// The main window and the camera selection on fake camera libraries.
#include "camera_selection.h"
#include "control_display.h"
#include "display.h"
#include "fixture.h"
#include "main_window.h"
#include "platform/small_file_system.h"
#include "platform/temp_dir.h"

#include <QDir>
#include <QFile>
#include <QStatusBar>
#include <QToolBar>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <sys/inotify.h>
#include <sys/mount.h>
#include <unistd.h>

namespace {

// Gives each test its own temporary folder, five fake camera libraries and a window whose
// selection dialog is already filled. The members are destroyed in reverse order, so the window
// goes first, while the prompt, argv and folder it was built on still exist. Keep window declared
// last.
class Window : public ::testing::Test {
protected:
    // The order matters. The current folder is changed before the window is built, because
    // Zentavo.ini is looked for there, and the library folder is set before the dialog opens and
    // fillMakerList reads it.
    void SetUp() override {
        app();
        QDir::setCurrent(dir.path());
        useGermanTexts(dir.path());
        libs = dir.path() + "/libs";
        QDir().mkpath(libs);
        // Listed smallest first: colour, bw, twin (same maker and type as bw), other, noinfo.
        copyFake("colour", libs, 0);
        // The third argument rises from call to call and so fixes the listing order named above.
        // Tests depend on it: twin has to come after bw for the later of two equal entries to be
        // the twin.
        copyFake("bw", libs, 1000);
        copyFake("twin", libs, 2000);
        copyFake("other", libs, 3000);
        copyFake("noinfo", libs, 4000);
        // An ordinary file among the libraries, which the listing has to pass over. Opening it for
        // writing creates it, and the temporary QFile closes it at the end of the statement.
        QFile(libs + "/notes.txt").open(QIODevice::WriteOnly);
        window = std::make_unique<MyWindow>(1, argv);
        window->state().setCameraLibraryFolder(libs);
        window->KameraAuswahl();
        window->cameraSelection()->fillMakerList();
    }
    // Goes through the dialog as a user would: the maker first, then the type list refilled for
    // that maker, then the type, which can only be picked once it is listed. A failing ASSERT here
    // leaves bind alone, so the calling test goes on to its next line.
    void bind(const QString& maker, const QString& type) {
        DialogKameraAuswahl* s = window->cameraSelection();
        s->makers()->setCurrentText(maker);
        s->setCBoxCBoxKammeraTyp(maker);
        s->types()->setCurrentText(type);
        s->OK();
        ASSERT_NE(window->fgStruct(), nullptr) << prompt.messages.join("|").toStdString();
    }
    QTemporaryDir dir;
    QString libs;
    ScriptedPrompt prompt;
    // A writable array, since argv holds char pointers and not const ones. As members, name and
    // argv live as long as the window built with them.
    char name[8] = "zentavo";
    char* argv[2] = {name, nullptr};
    std::unique_ptr<MyWindow> window;
};

// A box of a library that does not load: the text the code chooses, then a line naming the
// library with the loader's reason.
void ExpectLoadFailureBox(const QString& box, const QString& text, const QString& library) {
    // The line count is asserted, not just expected, because lines[0] and lines[1] are indexed
    // below and a box of one line would be read past its end.
    const QStringList lines = box.split('\n');
    ASSERT_EQ(lines.size(), 2) << box.toStdString();
    EXPECT_EQ(lines[0], text);
    EXPECT_TRUE(lines[1].contains(library)) << lines[1].toStdString();
}

} // namespace

TEST_F(Window, CameraSelectionListsMakersOnceAndBindsTheLaterTwin) {
    DialogKameraAuswahl* s = window->cameraSelection();
    // Five libraries give two makers: colour, bw and twin share Velzora, other gives Ostrel and
    // noinfo gives none. Ostrel stands first although its library is listed after the Velzora
    // ones, so makers do not keep the listing order as the types below do.
    ASSERT_EQ(s->makers()->count(), 2);
    EXPECT_EQ(s->makers()->itemText(0), "Ostrel");
    EXPECT_EQ(s->makers()->itemText(1), "Velzora");
    s->makers()->setCurrentIndex(1);
    s->setCBoxCBoxKammeraTyp("Velzora");
    QStringList types;
    for (int i = 0; i < s->types()->count(); ++i)
        types << s->types()->itemText(i);
    // In listing order, unsorted; the library without Info is not there.
    EXPECT_EQ(types, (QStringList{"Norrel-Fake", "Kestov-Fake", "Kestov-Fake"}));
    // Both twins show the same text, so the choice by text cannot tell them apart. The path
    // checked next proves that the later one in the listing is bound.
    bind("Velzora", "Kestov-Fake");
    EXPECT_TRUE(s->chosenPath().endsWith("zentavo_fake_twin.so"));
    // With a board bound but nothing running, Grab (10) is on and Grab stop (12) is off.
    EXPECT_TRUE(window->isCommandEnabled(10));
    EXPECT_TRUE(window->isCommandEnabled(16));
    EXPECT_FALSE(window->isCommandEnabled(12));
    EXPECT_EQ(window->statusLabel("txtstatusBarKameraHersteller")->text(), "Velzora");
}

TEST_F(Window, ColourFilterOnAndOffRestoresTheFullList) {
    DialogKameraAuswahl* s = window->cameraSelection();
    s->makers()->setCurrentText("Velzora");
    s->setCBoxCBoxKammeraTyp("Velzora");
    auto* colour = s->findChild<QPushButton*>("PushButtonCOLORKamera");
    // The first click leaves one of the three Velzora types, the colour one. The second click has
    // to bring back all three, both Kestov-Fake entries included, and release the button.
    colour->click();
    EXPECT_EQ(s->types()->count(), 1);
    EXPECT_EQ(s->types()->itemText(0), "Norrel-Fake");
    colour->click();
    EXPECT_EQ(s->types()->count(), 3);
    EXPECT_FALSE(colour->isChecked());
}

TEST_F(Window, EmptyFolderAndFailedBindingReport) {
    // The libraries lie one level deeper, in libs, so this folder holds none itself. The message
    // expected below also shows that subfolders are not searched.
    window->state().setCameraLibraryFolder(dir.path());
    window->cameraSelection()->fillMakerList();
    window->cameraSelection()->OK();
    EXPECT_EQ(prompt.messages.last(), "Es wurden keine Kamera DLL's gefunden !");
    copyFake("noboard", dir.path(), 0);
    // The list was filled while the folder was still empty, so it has to be read again before the
    // newly copied library can be chosen.
    window->cameraSelection()->fillMakerList();
    window->cameraSelection()->types()->setCurrentText("Nobo");
    window->cameraSelection()->OK();
    EXPECT_EQ(window->fgStruct(), nullptr);
    // In German the text chosen by the code (-20 is not -120).
    EXPECT_EQ(prompt.messages.last(), "Der Framegrabber konnte nicht initalisiert werden!");
}

// The bound library removed meanwhile: choosing again binds the same file, which no longer
// loads, and the box says which file and why after the text the code chooses.
TEST_F(Window, ALibraryThatNoLongerLoadsIsNamedWithTheLoadersReason) {
    bind("Velzora", "Norrel-Fake");
    const QString library = libs + "/zentavo_fake_colour.so";
    // Linux lets a file be removed while it is loaded, so the binding made above does not stop
    // this. Only the next OK, which has to load by path again, meets the missing file.
    ASSERT_TRUE(QFile::remove(library));
    DialogKameraAuswahl* s = window->cameraSelection();
    s->OK();
    // A failed second binding leaves no board at all; the window does not fall back to the one
    // bound before.
    EXPECT_EQ(window->fgStruct(), nullptr);
    const QString german = prompt.messages.last();
    ExpectLoadFailureBox(german, "Das Hardware-Applet konnte nicht geladen werden !", library);
    // The same box in English gives the binding's own text first, and the same reason.
    window->state().language = "en";
    s->OK();
    ExpectLoadFailureBox(prompt.messages.last(), "framegrabber-dll not load", library);
    // section('\n', 1) is everything after the first line break, here the line with the library
    // and the reason. It has to be the same in both languages: only the first line is translated.
    EXPECT_EQ(prompt.messages.last().section('\n', 1), german.section('\n', 1));
}

// A listed library damaged before OK is pressed: it drops out of the folder's fresh list, and
// OK binds the one chosen from the list shown, so that the box names it with the reason.
TEST_F(Window, AChosenLibraryDamagedBeforeOkIsNamedWithTheLoadersReason) {
    DialogKameraAuswahl* s = window->cameraSelection();
    s->makers()->setCurrentText("Velzora");
    s->setCBoxCBoxKammeraTyp("Velzora");
    s->types()->setCurrentText("Norrel-Fake");
    const QString library = libs + "/zentavo_fake_colour.so";
    QFile damaged(library);
    // Truncating keeps the name in the folder while the contents become 13 bytes of text. The
    // loader therefore finds a file and rejects it, unlike the test above, where the file is gone.
    ASSERT_TRUE(damaged.open(QIODevice::WriteOnly | QIODevice::Truncate));
    damaged.write("not a library");
    // Closing writes out what QFile still buffers, so that OK meets the damaged contents and not
    // an empty file.
    damaged.close();
    s->OK();
    EXPECT_EQ(window->fgStruct(), nullptr);
    ExpectLoadFailureBox(prompt.messages.last(),
                         "Das Hardware-Applet konnte nicht geladen werden !", library);
}

TEST_F(Window, LinkStatusPaintsTheGaugeAndLetters) {
    bind("Velzora", "Norrel-Fake");
    FakeControls fake(window->fgStruct());
    // The expected number of blue frames is the value of the top two bits: 0xC0 >> 6 = 3, 0x80 >>
    // 6 = 2, 0x40 >> 6 = 1. The 4 added below lies outside those bits and must not change the
    // gauge.
    const struct { int link, blue; } cases[] = {{0xC0, 3}, {0x80, 2}, {0x40, 1}, {0, 0}};
    for (const auto& c : cases) {
        for (int port : {0, 1}) {
            fake.set(2050, port, c.link | 4);
            // The two ports get different values on purpose, so that the green label of A and the
            // red one of B show that each port is read for itself.
            fake.set(2000, port, port == 0 ? 1 : 0);
        }
        window->checkKameraPortInfo();
        for (int port : {0, 1}) {
            int blue = 0;
            // Each comparison yields 0 or 1, so the sum counts the blue frames among the port's
            // three.
            for (int k = 0; k < 3; ++k)
                blue += window->fillFrame(port, k)->palette().color(QPalette::Window) == Qt::blue;
            EXPECT_EQ(blue, c.blue) << c.link << " port " << port;
            const QString P = port == 0 ? "A" : "B";
            // The letters sit on the port's selector label, which may itself be disabled.
            QLabel* f = window->statusLabel("statusFValPort" + P);
            QLabel* l = window->statusLabel("statusLValPort" + P);
            // isEnabledTo looks no further up than the given parent. isEnabled would be false for
            // both letters under a disabled label, whatever their own state.
            EXPECT_TRUE(f->isEnabledTo(f->parentWidget()));
            EXPECT_FALSE(l->isEnabledTo(l->parentWidget()));
            EXPECT_EQ(
                window->statusLabel("txtstatusBarPort" + P)->palette().color(QPalette::Window),
                port == 0 ? QColor(Qt::green) : QColor(Qt::red));
        }
    }
}

TEST_F(Window, RateAndDisplayStateTexts) {
    // Rates are rounded to two decimals, while zero and negative rates both give a bare 0 without
    // decimals.
    EXPECT_EQ(rateText(12.345), "Bilder/sec  12.35");
    EXPECT_EQ(rateText(0), "Bilder/sec  0");
    EXPECT_EQ(rateText(-3), "Bilder/sec  0");
    window->eventsetFramesPerSec(12.345, 1);
    EXPECT_EQ(window->statusLabel("txtstatusBarPicPerSec_Port_B")->text(), "Bilder/sec  12.35");
    // Here the port comes first and the state second, the other way round from
    // eventsetFramesPerSec above, where the port is the last argument. So this call opens port A,
    // and the rate went to port B.
    window->eventDisplayStatus(0, 1);
    EXPECT_EQ(window->statusLabel("PixmapLabeDisplayAStatus")->toolTip(),
              "Display Port A geöffnet");
    EXPECT_EQ(window->statusLabel("txtstatusBarPicPerSec_Port_A")->text(), "Bilder/sec  0");
    // Trigger-mode icons: 1 and 3 alike, other modes none.
    EXPECT_EQ(triggerModeIcon(1).toImage(), triggerModeIcon(3).toImage());
    EXPECT_NE(triggerModeIcon(0).toImage(), triggerModeIcon(2).toImage());
    EXPECT_EQ(triggerModeIcon(0).toImage().pixelColor(5, 3), QColor("#009999"));
    EXPECT_TRUE(triggerModeIcon(4).isNull());
}

TEST_F(Window, CommandEnablingFollowsTheTablesRowByRow) {
    // At start: 6 and 15 on, the others off.
    for (int n : kCommandNumbers)
        EXPECT_EQ(window->isCommandEnabled(n), n == 6 || n == 15) << n;
    // Before each event all commands are put into a known state: on for HardwareInfo, off for the
    // other events. What the event leaves alone can then be told from what it sets.
    for (const CommandEventRow& row : kCommandEvents) {
        for (int n : kCommandNumbers)
            window->setCommandEnabled(n, row.event == CommandEvent::HardwareInfo);
        window->applyCommandEvent(row.event);
        for (size_t i = 0; i < kCommandNumbers.size(); ++i) {
            const int8_t v = row.state[i];
            // In the table -1 means unchanged, so the state set beforehand is expected: on in the
            // HardwareInfo row, off in the others. A 0 has to switch off and any other value on,
            // so a 0 in the HardwareInfo row turns a command off that was on.
            const bool expected = v == -1 ? row.event == CommandEvent::HardwareInfo : v != 0;
            EXPECT_EQ(window->isCommandEnabled(kCommandNumbers[i]), expected)
                << int(row.event) << " command " << kCommandNumbers[i];
        }
    }
    window->setSequenceToolbar();
    for (const SeqEventRow& row : kSequenceEvents) {
        for (int a = 0; a < 12; ++a)
            window->sequenceAction(a)->setEnabled(false);
        window->applySequenceEvent(row.event);
        // Maps the 12 actions to the table's columns. Actions 5 to 8 share the Steps column, so
        // the four of them switch together. A new action needs its entry here in the same position
        // as its index.
        const int cols[12] = {Play,  Pause, Stop,  Record, Loop, Steps,
                              Steps, Steps, Steps, Load,   Save, AviToggle};
        for (int a = 0; a < 12; ++a) {
            const int8_t v = row.buttons[size_t(cols[a])];
            // All actions were switched off before the event, so only a 1 can leave one enabled; 0
            // and -1 both end as off.
            EXPECT_EQ(window->sequenceAction(a)->isEnabled(), v == 1) << int(row.event) << " " << a;
        }
    }
}

TEST_F(Window, CloseIsRefusedWhileAPortGrabsButWritesTheSettingsFirst) {
    bind("Velzora", "Norrel-Fake");
    FakeControls fake(window->fgStruct());
    // Parameters 100 and 200 are the picture's width and height, so port B gets a picture of 8 x
    // 8. Port A gets the same size below.
    for (int id : {100, 200})
        fake.set(id, 1, 8);
    fake.set(700, 1, 3);
    fake.set(2000, 1, 1);
    fake.set(100, 0, 8);
    fake.set(200, 0, 8);
    ControlDisplay* c = window->controlDisplay();
    c->openDisplay(0);
    c->openDisplay(1);
    // Only port B grabs, while A is merely open. This lets one attempt to close show both
    // outcomes: A's display is closed and B's grab refuses the rest.
    c->startGrab(1);
    ASSERT_TRUE(c->isGrabbing(1));
    EXPECT_FALSE(window->close());
    EXPECT_EQ(prompt.messages.last(), "Zentavo konnte nicht beendet werden,\nda noch die Aufnahme "
                                      "aktiv ist !!\nBitte beenden Sie die Aufnahme.");
    EXPECT_FALSE(c->isDisplayOpen(0)); // port A's idle display was closed first
    const QString ini = QDir::currentPath() + "/Zentavo.ini";
    // Port A is stored as open although its display is closed by now. The settings must therefore
    // be written before any display is closed, or the next start would not know that it was open.
    EXPECT_EQ(FindInFile(ini, "zTavoOpenDisplayPortA"), "1");
    EXPECT_EQ(FindInFile(ini, "zTavoOpenDisplayPortB"), "1");
    c->stopGrab(1);
    EXPECT_TRUE(window->close());
}

// Save picture stops the grab on the picture it saves, and leaves Grab and Snapshot to go on from
// there, whether the picture was saved or the dialog cancelled.
TEST_F(Window, SavePictureLeavesGrabAndSnapshotToGoOn) {
    bind("Velzora", "Kestov-Fake");
    FakeControls fake(window->fgStruct());
    fake.set(100, 0, 8);
    fake.set(200, 0, 8);
    fake.set(700, 0, 3);
    fake.set(2000, 0, 1);
    const QString picture = dir.path() + "/picture";
    // An empty name is what the dialog returns on cancel. Since the cancelled pass comes second
    // and begins with DisplayGrab, it also shows that a grab can start again after the saved one.
    for (const QString& chosen : {picture, QString()}) {
        SCOPED_TRACE(chosen.isEmpty() ? "cancelled" : "saved");
        window->DisplayGrab();
        ASSERT_TRUE(window->controlDisplay()->isGrabbing(0));
        EXPECT_FALSE(window->isCommandEnabled(10));
        prompt.files = {chosen};
        window->savePic();
        EXPECT_FALSE(window->controlDisplay()->isGrabbing(0));
        EXPECT_TRUE(window->isCommandEnabled(10)) << "Grab";
        EXPECT_TRUE(window->isCommandEnabled(11)) << "Snapshot";
        EXPECT_FALSE(window->isCommandEnabled(12)) << "Grab stop";
        EXPECT_TRUE(window->isCommandEnabled(15)) << "camera selection";
    }
    // The prompt answered with a name without an ending, so saving has to add .bmp itself.
    EXPECT_TRUE(QFile::exists(picture + ".bmp"));
}

// Started in a folder that cannot take Zentavo.ini (a read-only file system here, which holds
// for root too): it says so once, when it starts (in English: no settings there name the German),
// and closing tries no save and asks nothing.
TEST_F(Window, AFolderThatCannotTakeTheSettingsIsToldOnceAtTheStart) {
    const platform::testing::TempDir folder("zentavo-read-only");
    const platform::testing::SmallFileSystem small(folder.path, "16k");
    // Mounting needs rights that a test run may not have, so the test is skipped there and not
    // failed.
    if (!small.mounted())
        GTEST_SKIP() << small.why_not();
    ASSERT_EQ(::mount(nullptr, folder.path.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr), 0)
        << std::strerror(errno);
    // A window takes the current folder at its start as the place of its settings. The one from
    // SetUp keeps its own folder, so a second window has to be started here.
    QDir::setCurrent(QString::fromStdString(folder.path.string()));
    prompt.messages.clear();
    auto started = std::make_unique<MyWindow>(1, argv);
    const QString ini = QString::fromStdString((folder.path / "Zentavo.ini").string());
    ASSERT_EQ(prompt.messages.size(), 1) << prompt.messages.join("|").toStdString();
    EXPECT_EQ(prompt.messages[0], "The settings file cannot be written in this folder:\n" + ini +
                                      ": " + QString::fromLocal8Bit(std::strerror(EROFS)) +
                                      "\nThe settings are not saved when Zentavo closes.");
    // Closing is tried twice because the failed save must not block it, and the message count
    // below must still be 1 afterwards.
    for (int close = 0; close < 2; ++close)
        EXPECT_TRUE(started->close());
    EXPECT_EQ(prompt.messages.size(), 1) << prompt.messages.join("|").toStdString();
    EXPECT_EQ(started->settingsFile(), ini);
    // The window goes before the folder it works in is left. The current folder is then moved
    // back, since a file system counts as busy while it holds a process's current folder.
    started.reset();
    QDir::setCurrent(dir.path());
}

TEST_F(Window, AConfigurationFileBindsItsBoardWithoutAsking) {
    const QString file = dir.path() + "/cam.mcf";
    {
        // The inner block ends the life of f, which closes it and writes its buffer out, so that
        // ConfigLoad reads the whole text.
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("[Kamera]\nHersteller='Velzora';\nTyp='Kestov-Fake';\nVersion='1';\n\n"
                "[Zentavosektion]\nzTavotLane=1;\nzTavoAktivePort=1;\n");
    }
    window->ConfigLoad(file, false, false);
    EXPECT_EQ(prompt.dialogs, 0);
    // The expected values come from the file: zTavotLane=1 gives board 1 and the text USB
    // device(1), and zTavoAktivePort=1 gives port B, as ports count from 0.
    EXPECT_EQ(window->state().board, 1);
    EXPECT_NE(window->fgStruct(), nullptr);
    EXPECT_EQ(window->state().activePort, 1);
    EXPECT_TRUE(window->statusLabel("txtstatusBarPortB")->isEnabled());
    EXPECT_EQ(window->statusLabel("txtstatusBarBoardNo")->text(), "USB device(1)");
}

// In the default 800 x 600 window every control of the sequence toolbar is shown (none is put
// behind the toolbar's extension button), with the German texts and with the English ones.
TEST_F(Window, TheSequenceToolbarFitsTheDefaultWindow) {
    bind("Velzora", "Norrel-Fake");
    window->show();
    // The test only means something at this size, since a wider window would hide a toolbar that
    // is too long. It therefore ends here if the window manager or a new default changes it.
    ASSERT_EQ(window->size(), QSize(800, 600));
    for (const char* language : {"de", "en"}) {
        SCOPED_TRACE(language);
        window->setAppLanguage(language, true);
        window->setSequenceToolbar();
        // Showing a toolbar only queues its layout. Without this, positions and visibility would
        // be read before the controls have their places.
        QCoreApplication::processEvents();
        auto* bar = window->findChild<QToolBar*>("Bildsequenzkontroll");
        ASSERT_NE(bar, nullptr);
        for (QAction* a : bar->actions()) {
            if (a->isSeparator())
                continue;
            QWidget* w = bar->widgetForAction(a);
            ASSERT_NE(w, nullptr);
            EXPECT_TRUE(w->isVisible())
                << (a->text().isEmpty() ? w->objectName().toStdString() : a->text().toStdString());
            // The control's right edge in window coordinates may be at most the window's width,
            // 800. This catches a control that counts as visible but runs past the border.
            EXPECT_LE(w->mapTo(window.get(), QPoint(w->width(), 0)).x(), window->width());
        }
        // The extension button is a private class of Qt, so it is recognised by its class name and
        // not by a cast.
        for (QWidget* w : bar->findChildren<QWidget*>())
            if (QString(w->metaObject()->className()) == "QToolBarExtension")
                EXPECT_FALSE(w->isVisible()) << "nothing behind the extension button";
        window->setSequenceToolbar(); // off again
        // processEvents does not carry out deferred deletions here, so they are sent by hand. A
        // toolbar waiting for deletion could otherwise be found under the same name in the next
        // pass.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

TEST_F(Window, StatusFieldsFitTheirTextsSideBySide) {
    bind("Velzora", "Norrel-Fake");
    window->showCameraTexts("A maker with a very long name indeed", "Type-With-A-Long-Name-42");
    window->eventsetFramesPerSec(1234.56, 0);
    window->show();
    QCoreApplication::processEvents();
    // Starts as a null rectangle, which intersects nothing, so the first field passes. From then
    // on each field is compared with the one just before it in the list.
    QRect previous;
    for (const char* name :
         {"txtstatusBarKameraHersteller", "txtstatusBarKameraTyp", "txtstatusBarBoardNo",
          "txtstatusBarPicPerSec_Port_A", "txtstatusBarPortA", "txtstatusBarPortB",
          "txtstatusBarPicPerSec_Port_B"}) {
        QLabel* l = window->statusLabel(name);
        ASSERT_NE(l, nullptr) << name;
        EXPECT_GE(l->width(), l->fontMetrics().horizontalAdvance(l->text())) << name;
        const QRect r(l->mapTo(window.get(), QPoint(0, 0)), l->size());
        EXPECT_FALSE(r.intersects(previous)) << name << " overlaps the field before it";
        previous = r;
    }
    // The port letters start behind the port's text.
    QLabel* port = window->statusLabel("txtstatusBarPortA");
    // The letters are children of the port's label, so x() counts from the label's left edge and
    // can be compared directly with the width of its text.
    EXPECT_GE(window->statusLabel("statusFValPortA")->x(),
              port->fontMetrics().horizontalAdvance(port->text()));
    window->hide();
}

TEST_F(Window, TheChosenCameraIsChosenAgain) {
    bind("Velzora", "Kestov-Fake");
    EXPECT_EQ(window->state().cameraMaker, "Velzora");
    EXPECT_EQ(window->state().cameraType, "Kestov-Fake");
    // A refilled list (the library folder confirmed in the options, say) keeps the choice.
    window->cameraSelection()->fillMakerList();
    EXPECT_EQ(window->cameraSelection()->makers()->currentText(), "Velzora");
    EXPECT_EQ(window->cameraSelection()->types()->currentText(), "Kestov-Fake");
    // And the settings carry it to the next start.
    const QString ini = dir.path() + "/remembered.ini";
    window->ConfigSave(ini, false, true);
    EXPECT_EQ(FindInFile(ini, "zTavoKameraTyp"), "Kestov-Fake");
    MyWindow next(1, argv);
    next.ConfigLoad(ini, false, true);
    // The folder is set after the settings are loaded, so that the new window lists these
    // libraries whatever folder the loaded file names. Maker and type still come from the file.
    next.state().setCameraLibraryFolder(libs);
    next.KameraAuswahl();
    next.cameraSelection()->fillMakerList();
    EXPECT_EQ(next.cameraSelection()->makers()->currentText(), "Velzora");
    EXPECT_EQ(next.cameraSelection()->types()->currentText(), "Kestov-Fake");
}

TEST_F(Window, ASavedConfigurationIsWrittenOnceAndWhole) {
    bind("Velzora", "Kestov-Fake");
    const QString folder = dir.path() + "/configs";
    QDir().mkpath(folder);
    // Non-blocking, so that the read loop below ends with -1 once the queue is empty and does not
    // wait for further events. The watch has to exist before ConfigSave, as earlier changes are
    // not reported.
    const int watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(watch, 0);
    ASSERT_GE(inotify_add_watch(watch, QFile::encodeName(folder).constData(),
                                IN_CLOSE_WRITE | IN_MOVED_TO),
              0);
    prompt.files = {folder + "/camera"};
    window->ConfigSave({}, true, false);
    // Every time the file is written or renamed into place.
    int writes = 0;
    // The buffer is read as inotify_event records, so it needs their alignment, which a plain char
    // array does not promise.
    alignas(inotify_event) char events[4096];
    for (ssize_t n; (n = read(watch, events, sizeof events)) > 0;)
        for (char* at = events; at < events + n;) {
            const auto* e = reinterpret_cast<const inotify_event*>(at);
            // A record with len 0 carries no name to compare. Events for other names, such as a
            // temporary file's, are not counted: only what readers of camera.mcf could meet
            // matters.
            writes += e->len > 0 && QString(e->name) == "camera.mcf";
            // Records vary in length: len covers the name with its padding, so header plus len
            // leads to the next record.
            at += sizeof(inotify_event) + e->len;
        }
    close(watch);
    EXPECT_EQ(writes, 1) << "readers never meet the library's part alone";
    QFile saved(folder + "/camera.mcf");
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly)) << prompt.messages.join("|").toStdString();
    const QByteArray text = saved.readAll();
    EXPECT_TRUE(text.startsWith("[Kamerasektion]\nHersteller='Velzora';\n")) << text.data();
    EXPECT_TRUE(text.contains("\n[Zentavosektion]\n")) << text.data();
    EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList{"camera.mcf"});
}

TEST_F(Window, AConfigurationThatDoesNotFitLeavesTheOldFile) {
    const platform::testing::TempDir full("zentavo-window-full");
    const platform::testing::SmallFileSystem small(full.path, "16k");
    if (!small.mounted())
        GTEST_SKIP() << small.why_not();
    bind("Velzora", "Kestov-Fake");
    const QString target = QString::fromStdString(full / "camera.mcf");
    const QByteArray old = "[Kamerasektion]\nHersteller='Velzora';\n\n[Zentavosektion]\n";
    {
        QFile f(target);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(old);
    }
    // The disk is filled only after the old file is written, so that the old one is whole and just
    // the new one finds no room.
    platform::testing::fill_file_system(full.path);
    prompt.files = {target};
    prompt.messages.clear();
    window->ConfigSave({}, true, false);
    ASSERT_EQ(prompt.messages.size(), 1);
    EXPECT_TRUE(prompt.messages[0].startsWith("Die Konfiguration konnte nicht gespeichert werden"))
        << prompt.messages[0].toStdString();
    QFile kept(target);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    // The old contents must survive byte for byte, which rules out a save that empties the target
    // before it knows that the new text fits.
    EXPECT_EQ(kept.readAll(), old);
    EXPECT_EQ(QDir(full.path.c_str()).entryList(QDir::Files | QDir::Hidden),
              (QStringList{".filler", "camera.mcf"}))
        << "no temporary file left behind";
}

TEST_F(Window, AGrabStoppedForANewPictureSizeIsReported) {
    bind("Velzora", "Norrel-Fake");
    FakeControls fake(window->fgStruct());
    fake.set(100, 0, 8);
    fake.set(200, 0, 8);
    fake.set(700, 0, 3);
    fake.set(2000, 0, 1);
    ControlDisplay* c = window->controlDisplay();
    c->openDisplay(0);
    c->startGrab(0);
    ASSERT_TRUE(c->isGrabbing(0));
    prompt.messages.clear();
    window->checkAppletConfig(); // same size: nothing
    EXPECT_TRUE(prompt.messages.isEmpty());
    // Any difference from the display's present width counts as a new size, and 16 more is simply
    // one. The call above with the width unchanged shows that the check alone stops nothing.
    fake.set(100, 0, c->displayWidth(0) + 16); // Apply in the setup dialog wrote a new width
    window->checkAppletConfig();
    // Only the grab ends; the display stays open and command 10 stays available, so the user can
    // start again at once.
    EXPECT_FALSE(c->isGrabbing(0));
    EXPECT_TRUE(c->isDisplayOpen(0));
    ASSERT_EQ(prompt.messages.size(), 1);
    EXPECT_TRUE(prompt.messages[0].contains("Aufnahme an Port A wurde angehalten"))
        << prompt.messages[0].toStdString();
    EXPECT_TRUE(window->isCommandEnabled(10)) << "Grab goes on in the new size";
}
