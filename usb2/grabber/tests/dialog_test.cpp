// The setup dialog of the colour library: opening and closing, read-back, OK, Apply and Cancel,
// white balance, keys, and what it looks like.
#include "../src/dialog/bayer_widget.h"
#include "../src/dialog/camera_link_widget.h"
#include "../src/dialog/exposure_widget.h"
#include "../src/dialog/io_signals_widget.h"
#include "../src/dialog/setup_rules.h"
#include "../src/dialog/size_offset_widget.h"
#include "../src/dialog/trigger_widget.h"
#include "dialog_fixture.h"
#include "usb2board/frames.h"

#include <QGuiApplication>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QSpinBox>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QTimer>

namespace usb2grabber::testing {
namespace {

using Dialog = DialogTest;

TEST_F(Dialog, OpensOnceAndClosesThroughTheLibrary) {
    EXPECT_EQ(Fg_isOpenDialog(fg_), 0);
    SetupDialog* d = open();
    ASSERT_NE(d, nullptr);
    // Opening again must hand back the same window, and the count of open windows shows that no
    // second one was made.
    EXPECT_EQ(open(), d) << "a second call does nothing";
    EXPECT_EQ(open_windows(), 1);
    EXPECT_EQ(Fg_isOpenDialog(fg_), 1);
    EXPECT_TRUE(d->isVisible());
    EXPECT_EQ(d->x(), 40) << "moved to (x, y)";
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    // The frame geometry includes the title bar and borders, so the whole window has to fit, not
    // just its contents.
    EXPECT_TRUE(screen.contains(d->frameGeometry()))
        << "kept on the screen: " << d->frameGeometry().x() << "," << d->frameGeometry().y() << " "
        << d->frameGeometry().width() << "x" << d->frameGeometry().height() << " in "
        << screen.width() << "x" << screen.height();
    EXPECT_TRUE(d->windowFlags() & Qt::Window);
    EXPECT_FALSE(d->windowIcon().isNull());

    QTest::mouseClick(child<QPushButton>("PushButtonAbbrechen"), Qt::LeftButton);
    // The library reports the dialog closed at once, before flush() has run. The window itself is
    // counted only afterwards, so the order of these checks matters.
    EXPECT_EQ(Fg_isOpenDialog(fg_), 0);
    EXPECT_EQ(dialog(), nullptr);
    flush();
    EXPECT_EQ(open_windows(), 0);

    open();
    d = dialog();
    // Closing the window directly bypasses the library's own call, yet the library must notice and
    // report the dialog as closed.
    d->close(); // the title bar's close
    EXPECT_EQ(Fg_isOpenDialog(fg_), 0);
    flush();
    EXPECT_EQ(open_windows(), 0);

    open();
    EXPECT_EQ(Fg_closeDialog(fg_), 0);
    EXPECT_EQ(Fg_closeDialog(fg_), 0) << "closing a closed dialog does nothing";
    EXPECT_EQ(Fg_isOpenDialog(fg_), 0);
    flush();
    EXPECT_EQ(open_windows(), 0);
}

TEST_F(Dialog, FrameHoldsItsPagesButtonsAndTimer) {
    SetupDialog* d = open();
    // The class name and the slot signatures are looked up as text in the meta-object, so renaming
    // the class or a slot still compiles but fails here. indexOfSlot returns -1 for an unknown
    // signature.
    EXPECT_STREQ(d->metaObject()->className(), "Fg_QuillnetCameraLinkBW_singleQtDialog");
    for (const char* slot :
         {"setOkButton()", "setUebernehmenButton()", "digInTimerUpdate()", "DoWhiteBalance()"})
        EXPECT_GE(d->metaObject()->indexOfSlot(slot), 0) << slot;
    // Only lower limits are given, because the dialog may grow with the fonts. Equal minimum and
    // maximum sizes keep the user from resizing it.
    EXPECT_GE(d->width(), 400);
    EXPECT_GE(d->height(), 412);
    EXPECT_EQ(d->minimumSize(), d->maximumSize()) << "a fixed size";
    EXPECT_EQ(d->windowTitle(), "Setup Velzora Norrel-B3Q-g12-Y");
    EXPECT_EQ(child<QLabel>("txtPort")->geometry(), QRect(25, 1, 110, 20));
    auto* tabs = child<QTabWidget>("TabApplet");
    EXPECT_EQ(tabs->pos(), QPoint(25, 20));
    EXPECT_GE(tabs->width(), 350);
    EXPECT_GE(tabs->height(), 350);
    const char* titles[] = {"USB", "Bayer", "Display", "Trigger", "Exposure", "I/O Signals"};
    // The three arrays run in parallel by tab index. Other tests select tabs by number, such as 4
    // for Exposure, so the order counts as much as the names.
    const char* pages[] = {"tabCameraLink", "tabBayer",    "tabAufnahme",
                           "tabtrigger",    "tabExposure", "tabioSignalsWidget"};
    const char* widgets[] = {"frmCameraLink",    "frmBayer",          "frmSizeOffset",
                             "frmTriggerWidget", "frmExposureWidget", "frmioSignalsWidget"};
    ASSERT_EQ(tabs->count(), 6);
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(tabs->tabText(i), titles[i]);
        EXPECT_EQ(tabs->widget(i)->objectName(), pages[i]);
        EXPECT_NE(tabs->widget(i)->findChild<QWidget*>(widgets[i]), nullptr) << widgets[i];
    }
    // OK, Cancel and Apply left to right, 6 apart, below the tabs, inside the frame.
    const QRect ok = child<QPushButton>("PushButtonOK")->geometry(),
                cancel = child<QPushButton>("PushButtonAbbrechen")->geometry(),
                apply = child<QPushButton>("PushButtonUebernehmen")->geometry();
    // QRect::right() is the last column inside the rectangle, so 1 is added to reach the first
    // column outside before the gap of 6.
    EXPECT_EQ(cancel.left(), ok.right() + 1 + 6);
    EXPECT_EQ(apply.left(), cancel.right() + 1 + 6);
    for (const QRect& b : {ok, cancel, apply}) {
        EXPECT_GE(b.width(), 70);
        EXPECT_EQ(b.height(), 25);
        EXPECT_GT(b.top(), tabs->geometry().bottom());
        EXPECT_TRUE(d->rect().contains(b));
    }
    // Every page shows whole: the tabs' titles without scrolling and each control inside the
    // page area, whatever the fonts.
    d->show();
    for (int i = 0; i < tabs->count(); ++i) {
        // Each page is brought to the front before it is measured, since a page that was never
        // shown may not have been laid out yet.
        tabs->setCurrentIndex(i);
        QWidget* page = tabs->widget(i);
        const QRect area(QPoint(0, 0), page->size());
        for (QWidget* w : page->findChildren<QWidget*>()) {
            // Controls hidden on purpose, such as the time-out group outside the external trigger,
            // are skipped; asking relative to the page keeps the tab's own state out of it.
            if (!w->isVisibleTo(page))
                continue;
            // A control may sit several groups deep, so its corner is converted to page
            // coordinates before it is compared with the page area.
            const QRect r(w->mapTo(page, QPoint(0, 0)), w->size());
            EXPECT_TRUE(area.contains(r)) << tabs->tabText(i).toStdString() << ": "
                                          << w->objectName().toStdString() << " is cut";
        }
        const QRect tab = tabs->tabBar()->tabRect(i);
        EXPECT_TRUE(QRect(QPoint(0, 0), tabs->tabBar()->size()).contains(tab))
            << tabs->tabText(i).toStdString();
    }
    // Only direct children count, because Qt's own widgets further down may hold timers of their
    // own.
    const auto timers = d->findChildren<QTimer*>(QString(), Qt::FindDirectChildrenOnly);
    ASSERT_EQ(timers.size(), 1);
    EXPECT_TRUE(timers[0]->isActive());
    EXPECT_EQ(timers[0]->interval(), 300);
    EXPECT_FALSE(timers[0]->isSingleShot());
}

TEST_F(Dialog, ReadBackFillsThePages) {
    set(10050, 1.5);
    set(8700, 3.0);
    set(8100, int32_t{2});
    set(8110, int32_t{1});
    set(600, int32_t{7});
    set(700, int32_t{1});
    set(11011, int32_t{110});
    set(5028, int32_t{1});
    set(13000, int32_t{120});
    const int32_t cc[4] = {1, 2, 3, 4};
    // This parameter takes four codes at once, one for each line, so the array is passed straight
    // to the library.
    Fg_setParameter(fg_, 14000, cc, 0);
    open();
    // The box counts in hundredths: 1.5 µs is held as 150, and the 0.25 further down as 25.
    EXPECT_EQ(child<QSpinBox>("mSbHDSync")->value(), 150);
    EXPECT_EQ(child<QSpinBox>("mSbLineDelay")->value(), 2) << "3.0 µs in 1.5 µs periods";
    auto* trigger = child<TriggerWidget>("frmTriggerWidget");
    EXPECT_EQ(trigger->getTrgMode(), 2);
    EXPECT_EQ(trigger->getTrgInSrc(), 1);
    EXPECT_EQ(trigger->getTimeOut(), 7);
    auto* link = child<CameraLinkWidget>("frmCameraLink");
    EXPECT_EQ(link->getCameraLinkTyp(), 110);
    EXPECT_EQ(link->getFirstpixel(), 1);
    EXPECT_TRUE(link->get16BitOutput());
    EXPECT_EQ(child<BayerWidget>("frmBayer")->getScalingRed(), 120);
    auto* io = child<ioSignalsWidget>("frmioSignalsWidget");
    EXPECT_EQ(io->getcc0Checked(), 1);
    EXPECT_EQ(io->getcc3Checked(), 4);
    auto* size = child<SizeOffsetWidget>("frmSizeOffset");
    EXPECT_EQ(size->getParameterBreite(), 640);
    EXPECT_EQ(child<QSpinBox>("SpinBoxbreite")->maximum(), 640);
    EXPECT_EQ(child<QSpinBox>("SpinBoxhoehe")->singleStep(), 10);
    // The pages are filled when the dialog opens, so the new period shows only after closing and
    // opening again.
    Fg_closeDialog(fg_);
    flush();

    set(10050, 0.25);
    open();
    EXPECT_EQ(child<QSpinBox>("mSbHDSync")->value(), 25);
}

TEST_F(Dialog, ApplyWritesAndStaysOpenOkWritesAndClosesCancelWritesNothing) {
    open();
    auto* width = child<QSpinBox>("SpinBoxbreite");
    width->setValue(320);
    QTest::mouseClick(child<QPushButton>("PushButtonAbbrechen"), Qt::LeftButton);
    EXPECT_EQ(get<int32_t>(100), 640) << "Cancel";
    flush();

    open();
    // The reopened dialog is a new window with new controls. The pointer fetched before Cancel
    // must not be used again, hence the fresh lookup.
    child<QSpinBox>("SpinBoxbreite")->setValue(320);
    child<BayerWidget>("frmBayer")->setScalingBlue(150);
    child<ioSignalsWidget>("frmioSignalsWidget")->setDigout(3);
    QTest::mouseClick(child<QPushButton>("PushButtonUebernehmen"), Qt::LeftButton);
    EXPECT_EQ(get<int32_t>(100), 320);
    EXPECT_EQ(get<int32_t>(13010), 150);
    EXPECT_EQ(Fg_isOpenDialog(fg_), 1) << "Apply";
    // Apply must leave the timer running, or the digital inputs would stop being refreshed in a
    // dialog that is still open.
    EXPECT_TRUE(dialog()->findChild<QTimer*>()->isActive());

    child<QSpinBox>("SpinBoxhoehe")->setValue(240);
    QTest::mouseClick(child<QPushButton>("PushButtonOK"), Qt::LeftButton);
    EXPECT_EQ(get<int32_t>(200), 240);
    EXPECT_EQ(Fg_isOpenDialog(fg_), 0) << "OK";
    flush();
    EXPECT_EQ(open_windows(), 0);
}

TEST_F(Dialog, FreeRunWritesTheModeButNoTimingValue) {
    set(8100, int32_t{1});
    open();
    child<TriggerWidget>("frmTriggerWidget")->setTrgMode(0);
    auto* exposure = child<ExposureWidget>("frmExposureWidget");
    // The setters work from code even though free run disables this page, so the controls now hold
    // values that differ from the grabber's. None of them may be written.
    exposure->setExposure(1000);
    exposure->setHDSync(300);
    exposure->setFramesPerSec(1000);
    exposure->setExSyncInverted(0);
    child<TriggerWidget>("frmTriggerWidget")->setStrobePulseDelay(50);
    dialog()->setOkButton();
    EXPECT_EQ(get<int32_t>(8100), 0);
    // These are the values the grabber had before the dialog opened; only the mode and the sync
    // state below have changed.
    EXPECT_EQ(get<int32_t>(10020), 20000);
    EXPECT_EQ(get<double>(10050), 0.25);
    EXPECT_EQ(get<double>(90), 20.0);
    EXPECT_EQ(get<int32_t>(8200), 1);
    EXPECT_EQ(get<double>(8700), 0.0);
    EXPECT_EQ(state_of(fg_)->exsyncOn, 0);
}

TEST_F(Dialog, GrabberControlledApplyWritesTheShownValuesBack) {
    set(8100, int32_t{1});
    set(8700, 1.0);
    open();
    // The delay is stored in microseconds and shown in periods: 1.0 / 0.25 = 4. Apply converts it
    // back, and 4 * 0.25 must give exactly 1.0, so applying without an edit changes nothing.
    EXPECT_EQ(child<QSpinBox>("mSbLineDelay")->value(), 4);
    dialog()->setUebernehmenButton();
    EXPECT_EQ(get<double>(8700), 1.0);
    EXPECT_EQ(get<int32_t>(10020), 20000);
    EXPECT_EQ(get<double>(10050), 0.25);
    EXPECT_EQ(get<double>(90), 20.0);
    EXPECT_EQ(get<int32_t>(700), 2) << "8-bit output on the colour model";
    EXPECT_EQ(state_of(fg_)->exsyncOn, 1);

    // The write-back above would also pass if Apply wrote nothing, so a real change follows.
    child<ExposureWidget>("frmExposureWidget")->setExposure(10000);
    dialog()->setUebernehmenButton();
    EXPECT_EQ(get<int32_t>(10020), 10000);
}

TEST_F(Dialog, DigitalInputsFollowTheBoard) {
    open();
    control().set_inputs(2, false);
    // The timer's slot is called directly, which spares the test a wait for the 300 ms interval.
    dialog()->digInTimerUpdate();
    EXPECT_EQ(child<ioSignalsWidget>("frmioSignalsWidget")->getDigin(), 2);
}

TEST_F(Dialog, WhiteBalanceMeasuresOneFrameWithNeutralTables) {
    // Three bytes a pixel. The size must be set before the dialog opens and must match the frames
    // the board sends.
    const int32_t w = 64, h = 48, frame = 3 * w * h;
    set(100, w);
    set(200, h);
    set(13000, int32_t{150});
    set(600, int32_t{2});
    open();
    board().start_frames(frame, 1024);
    QTest::mouseClick(child<QPushButton>("mPbWhiteBalancing"), Qt::LeftButton);
    board().stop_frames();
    // The board streams on: the frame caught is one of the first, how far in depends on the
    // machine's load (a loaded machine reached past 64), told apart only by the number in its
    // first bytes.
    auto* bayer = child<BayerWidget>("frmBayer");
    // Only the two factors on the page are known, not the frame they came from. The loop below
    // therefore rebuilds candidate frames and looks for one that gives the same factors.
    const dialog::WhiteBalance shown{bayer->getScalingRed(), bayer->getScalingBlue()};
    bool matches = false;
    std::vector<uint8_t> bytes(static_cast<size_t>(frame));
    for (uint32_t number = 0; number < 4096 && !matches; ++number) {
        for (uint32_t i = 0; i < bytes.size(); ++i)
            bytes[i] = usb2board::frame_byte(number, i);
        const dialog::WhiteBalance f = dialog::white_balance(bytes.data(), bytes.size(), w, h);
        // The page limits its factors to 200, so the computed ones are cut in the same way;
        // otherwise a frame giving 230 could never match a shown 200.
        matches = std::min(f.red, 200) == shown.red && std::min(f.blue, 200) == shown.blue;
    }
    EXPECT_TRUE(matches) << shown.red << " " << shown.blue;
    // The grabber's red factor was 150 before. Measuring replaces it for a while, so both the
    // page's new result and the restored factor are checked.
    EXPECT_NE(shown.red, 150) << "measured with the neutral table";
    EXPECT_EQ(get<int32_t>(13000), 150) << "the grabber's factors are restored";
    EXPECT_EQ(get<int32_t>(13010), 100);
    EXPECT_TRUE(prompt_.texts.empty());
}

TEST_F(Dialog, WhiteBalanceWithoutAFrameRestoresTheFactors) {
    set(13010, int32_t{80});
    set(600, int32_t{1});
    open();
    auto* bayer = child<BayerWidget>("frmBayer");
    // The page gets 60 while the grabber holds 80, so a failed measurement that copied either
    // value over the other would show.
    bayer->setScalingBlue(60);
    dialog()->DoWhiteBalance(); // no frames: the time-out passes on the virtual clock
    EXPECT_EQ(bayer->getScalingBlue(), 60) << "the page keeps its values";
    EXPECT_EQ(get<int32_t>(13010), 80);
}

TEST_F(Dialog, WhiteBalanceWhileGrabbingOnlyTellsSo) {
    void* mem = Fg_AllocMemEx(fg_, 3 * 640 * 480 * 2, 2);
    ASSERT_NE(mem, nullptr);
    board().start_frames(3 * 640 * 480, 1024);
    Fg_AcquireEx(fg_, 0, -1, 1, mem);
    set(13000, int32_t{120});
    open();
    // Opening the dialog may itself write registers. Clearing the log here leaves only what the
    // white balance does.
    control().clear_register_log();
    dialog()->DoWhiteBalance();
    ASSERT_EQ(prompt_.texts.size(), 1u);
    EXPECT_EQ(prompt_.texts[0],
              "Zentavo: If grabbing is is active, it is not possible to set white balancing !");
    // The refusal has to come before anything touches the running acquisition: no trigger is
    // written and the factors stay put.
    EXPECT_TRUE(trigger_writes().empty());
    EXPECT_EQ(child<BayerWidget>("frmBayer")->getScalingRed(), 120);
    // The acquisition is stopped before its memory is freed, as the board writes into that memory
    // until then.
    Fg_stopAcquireEx(fg_, 0, mem, 0);
    board().stop_frames();
    Fg_FreeMemEx(fg_, mem);
}

// Stands in for the client's window and records the keys that reach it. The base handler is not
// called, so a key ends here.
class KeyRecorder : public QWidget {
public:
    std::vector<int> keys;

protected:
    void keyPressEvent(QKeyEvent* e) override { keys.push_back(e->key()); }
};

TEST_F(Dialog, KeysGoToTheClientWindowAndTheClientMayTakeTheDialog) {
    // Created on the heap because the test deletes it while the dialog is open. On the stack it
    // would be destroyed a second time.
    auto* client = new KeyRecorder;
    open(client);
    QTest::keyClick(dialog(), Qt::Key_F5);
    EXPECT_EQ(client->keys, std::vector<int>{Qt::Key_F5});
    // Qt deletes child windows together with their parent, without any call to the library. The
    // library must drop its pointer by itself, or it would go on reporting a dialog that no longer
    // exists.
    delete client; // the dialog goes with its parent
    EXPECT_EQ(dialog(), nullptr);
    EXPECT_EQ(Fg_isOpenDialog(fg_), 0);
}

TEST_F(Dialog, EscapeClosesItAsItsCloseButtonDoes) {
    auto* client = new KeyRecorder;
    open(client);
    EXPECT_EQ(dialog()->windowType(), Qt::Dialog) << "kept above the client's window";
    QTest::keyClick(dialog(), Qt::Key_Escape);
    flush();
    EXPECT_EQ(Fg_isOpenDialog(fg_), 0);
    EXPECT_EQ(dialog(), nullptr);
    // Escape is kept by the dialog, unlike F5 in the test above, which was passed on to the
    // client.
    EXPECT_TRUE(client->keys.empty());
    delete client;
}

TEST_F(Dialog, FreeingTheGrabberClosesItsDialog) {
    open();
    Fg_FreeGrabber(fg_);
    // The grabber is gone, so the pointer is cleared to keep the cleanup from freeing it again.
    fg_ = nullptr;
    flush();
    EXPECT_EQ(open_windows(), 0);
}

TEST_F(Dialog, ScreenshotShowsTheFrame) {
    SetupDialog* d = open();
    const QImage shot = d->grab().toImage();
    ASSERT_EQ(shot.size(), d->size());
    const QColor background = d->palette().color(QPalette::Window);
    // The tabs start at x = 25, so column 3 shows the bare dialog background.
    EXPECT_EQ(shot.pixelColor(3, 200), background) << "left margin";
    // The tab frame and the buttons stand out from the background.
    auto differing = [&](QRect r) {
        int n = 0;
        for (int y = r.top(); y <= r.bottom(); ++y)
            for (int x = r.left(); x <= r.right(); ++x)
                n += shot.pixelColor(x, y) != background;
        return n;
    };
    EXPECT_GT(differing(QRect(25, 20, 350, 30)), 200) << "tab bar";
    for (const char* name : {"PushButtonOK", "PushButtonAbbrechen", "PushButtonUebernehmen"})
        EXPECT_GT(differing(child<QPushButton>(name)->geometry()), 100) << name;
    // Button captions are drawn in dark text.
    int dark = 0;
    const QRect apply = child<QPushButton>("PushButtonUebernehmen")->geometry();
    // Counts dark pixels in the button's area, with levels below 100 taken as text. A few are
    // enough, since a caption covers little of the button.
    for (int y = apply.top(); y <= apply.bottom(); ++y)
        for (int x = apply.left(); x <= apply.right(); ++x)
            dark += qGray(shot.pixel(x, y)) < 100;
    EXPECT_GT(dark, 10) << "the Apply caption";
}

} // namespace
} // namespace usb2grabber::testing
