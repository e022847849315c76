/*
 * Gives each test a fresh grabber on the simulated board and access to its setup dialog. SetUp
 * builds the application, the board, the grabber and the recording prompt in that order, and
 * TearDown undoes them from the grabber back. Tests open the dialog through the exported function,
 * find its widgets by object name, and compare what they do with the parameters read back through
 * the grabber.
 */
#pragma once
// A grabber of the library linked into this test program, over the simulated board, and its
// setup dialog on an offscreen QApplication; message boxes are recorded, not shown.
#include "../src/board_state.h"
#include "../src/dialog/prompt.h"
#include "../src/dialog/setup_dialog.h"
#include "../src/fg_exports.h"
#include "board_fixture.h"

#include <QApplication>
#include <QCoreApplication>
#include <QEvent>
#include <QWidget>

#include <string>
#include <vector>

namespace usb2grabber::testing {

// Created once and shared by the tests, since Qt allows one application object per process. It
// keeps references to argc and argv, so these are static too.
inline QApplication& application() {
    static int argc = 1;
    static char name[] = "usb2_dialog_tests";
    static char* argv[] = {name, nullptr};
    static QApplication app(argc, argv);
    return app;
}

struct RecordedPrompt : dialog::Prompt {
    std::vector<std::string> texts;
    void information(QWidget*, const QString& caption, const QString& text) override {
        texts.push_back(caption.toStdString() + ": " + text.toStdString());
    }
};

using SetupDialog = Fg_QuillnetCameraLinkBW_singleQtDialog;

class DialogTest : public SimulatedBoardTest {
protected:
    void SetUp() override {
        application();
        SimulatedBoardTest::SetUp();
        int32_t e = 0;
        // If this fails, the assertion leaves SetUp early and fg_ stays null, which is why
        // TearDown tests it.
        fg_ = Fg_InitLocal(0, 248, &e);
        ASSERT_NE(fg_, nullptr);
        dialog::set_prompt(&prompt_);
    }
    void TearDown() override {
        if (fg_)
            Fg_FreeGrabber(fg_);
        // No event loop runs here, so deferred deletions must be carried out by hand, while the
        // prompt and the board still exist.
        flush();
        dialog::set_prompt(nullptr);
        SimulatedBoardTest::TearDown();
    }

    // Runs the deletions the dialog deferred.
    static void flush() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

    SetupDialog* open(QWidget* parent = nullptr) {
        Fg_doDialog(fg_, 0, parent, 0, 30, 40);
        return dialog();
    }
    SetupDialog* dialog() { return static_cast<SetupDialog*>(state_of(fg_)->dialog); }
    // Counts by object name; a dialog waiting for its deferred deletion is included until flush()
    // has run.
    static int open_windows() {
        int n = 0;
        for (QWidget* w : QApplication::topLevelWidgets())
            n += w->objectName() == QLatin1String("frmAppletSetup");
        return n;
    }
    template <class W>
    W* child(const char* name) {
        W* w = dialog() ? dialog()->findChild<W*>(QString::fromLatin1(name)) : nullptr;
        // A missing widget fails the test without stopping it, and null is returned.
        EXPECT_NE(w, nullptr) << name;
        return w;
    }

    // T must have the size and type the table gives for the id, int32_t or double, because the
    // library copies raw bytes.
    template <class T>
    void set(int32_t id, T value) {
        Fg_setParameter(fg_, id, &value, 0);
    }
    template <class T>
    T get(int32_t id) {
        T v{};
        Fg_getParameter(fg_, id, &v, 0);
        return v;
    }

    RecordedPrompt prompt_;
    FgStruct* fg_ = nullptr;
};

} // namespace usb2grabber::testing
