// The image view, the dialogs, the message pane, the controllers and the firewall rule, each
// without the main window.
#include "about_dialog.h"
#include "browser_controllers.h"
#include "fakes_gui.h"
#include "firewall_rule.h"
#include "image_names.h"
#include "image_view.h"
#include "preference_dialogs.h"
#include "scripted_device.h"
#include "windowlayout/window_layout.h"
#include "zoom_rules.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QWheelEvent>

#include <gtest/gtest.h>

using namespace vzviewer;

namespace {

// Neighbouring pixels differ by 13 across and 7 down, so an image shifted by one pixel reads
// wrong. The tests compute expected values from it instead of storing them: grey(19, 3) is 247 +
// 21 = 268, which wraps to 12.
int grey(int x, int y) {
    return (x * 13 + y * 7) % 256;
}

QImage greyImage(int w, int h) {
    QImage image(w, h, QImage::Format_Grayscale8); // as the render worker makes them
    // Each row goes through scanLine because QImage pads rows to four bytes; one running index
    // over the whole buffer would drift for widths that are not a multiple of four.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            image.scanLine(y)[x] = static_cast<uchar>(grey(x, y));
    return image;
}

// A wheel turn over the image: the image widget takes the anchor and leaves the event to its
// parents, as a real turn propagates (sent events are not propagated).
void wheel(VZImageViewer& view, int delta) {
    QWidget* target = view.imageWidget();
    // The turn travels only in the angle delta's vertical part, 120 being one notch of a usual
    // wheel. The pixel delta stays null and the position is a fixed point near the image's top
    // left corner.
    QWheelEvent event(QPointF(5, 5), target->mapToGlobal(QPoint(5, 5)), QPoint(), QPoint(0, delta),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(target, &event);
    // The second delivery stands in for the propagation: it happens only when the image widget
    // left the event unaccepted and is still visible after handling it.
    if (!event.isAccepted() && target->isVisible()) {
        // The same event object is sent twice, so its accepted flag is set again first and the
        // viewport does not receive it already marked as ignored.
        event.accept();
        QApplication::sendEvent(view.scrollArea()->viewport(), &event);
    }
}

// A shown view on settings that are never read from a file, so a test starts from the defaults and
// changes single fields itself. The view holds a pointer to the settings; they are declared first
// so that they are built before it and destroyed after it.
struct ViewFixture {
    ViewerSettings settings{QString("/nonexistent/VZViewer.ini")};
    VZImageViewer view{&settings};
    ViewFixture() {
        view.resize(400, 300);
        view.show();
        // An ASSERT cannot stand in a constructor, since it returns a value-less result from the
        // function. A view that never gets exposed is therefore recorded as a failure while the
        // test body still runs.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&view));
    }
};

// ---- zoom ----

TEST(ZoomRules, StepsLabelsAndPixelValueLevels) {
    // A level is a power of two: 3 gives 2^3 = 8 screen pixels per image pixel, and -2 gives a
    // quarter.
    EXPECT_EQ(zoomLabel(3), "8/1");
    EXPECT_EQ(zoomLabel(-2), "1/4");
    EXPECT_EQ(zoomLabel(0), "1/1");
    // Levels run from -2 to 10, and a step past either end returns the end itself.
    EXPECT_EQ(stepZoomLevel(10, true), 10);
    EXPECT_EQ(stepZoomLevel(-2, false), -2);
    // The second argument is the wheel-down setting: with it on, a negative delta zooms in; with
    // it off, a positive one does. A delta of zero zooms in under neither setting.
    EXPECT_TRUE(wheelZoomsIn(-120, true));
    EXPECT_FALSE(wheelZoomsIn(120, true));
    EXPECT_TRUE(wheelZoomsIn(120, false));
    EXPECT_FALSE(wheelZoomsIn(0, true));
    EXPECT_FALSE(wheelZoomsIn(0, false));
    // Pixel values show from level 5 up to and including 9; both edges are checked from either
    // side.
    EXPECT_FALSE(showsPixelValues(4));
    EXPECT_TRUE(showsPixelValues(5));
    EXPECT_TRUE(showsPixelValues(9));
    EXPECT_FALSE(showsPixelValues(10));
}

TEST(ImageView, ElevenStepsInEndAtLevelTenWithoutPixelValues) {
    ViewFixture f;
    f.view.setImage(greyImage(64, 48));
    QSignalSpy zooms(&f.view, &VZImageViewer::zoomImageView);
    std::vector<bool> overlay;
    for (int i = 0; i < 11; ++i) {
        wheel(f.view, -120); // over the image, towards the user
        // Sampled after every turn, so entry i belongs to level i + 1: entry 4 is level 5, the
        // first with values. The last two entries are both level 10, because the eleventh turn no
        // longer moves.
        overlay.push_back(f.view.imageWidget()->hasOverlay());
    }
    EXPECT_EQ(f.view.zoomLevel(), 10);
    // Level 10 is a factor of 2^10 = 1024.
    EXPECT_FLOAT_EQ(f.view.zoomFactor(), 1024.0f);
    // The signal comes for each turn, even the eleventh that leaves the level at 10: eleven
    // signals for ten changes of level.
    EXPECT_EQ(zooms.count(), 11);
    EXPECT_EQ(zooms.last()[0].toInt(), 10);
    // Levels 5 to 9 write the pixel values, level 10 does not.
    EXPECT_EQ(overlay, (std::vector<bool>{false, false, false, false, true, true, true, true, true,
                                          false, false}));
    EXPECT_TRUE(f.view.visibleRect().isNull());
}

TEST(ImageView, ThreeStepsOutEndAtQuarterWithoutScrollBars) {
    ViewFixture f;
    f.view.setImage(greyImage(64, 48));
    // The levels go to -1, then -2, and the third turn stays at -2.
    for (int i = 0; i < 3; ++i)
        wheel(f.view, 120);
    EXPECT_TRUE(QTest::qWaitFor([&] { // the queued resize after the paint
        return f.view.scrollArea()->horizontalScrollBarPolicy() == Qt::ScrollBarAlwaysOff;
    }));
    EXPECT_EQ(f.view.zoomLevel(), -2);
    // The factor is a quarter here, and the integer zoom reads 0; code that divides by it has to
    // allow for that.
    EXPECT_EQ(f.view.integerZoom(), 0);
    EXPECT_EQ(f.view.scrollArea()->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    EXPECT_EQ(f.view.scrollArea()->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    f.view.resetZoom();
    EXPECT_EQ(f.view.zoomLevel(), 0);
}

TEST(ImageView, WheelDirectionFollowsTheSetting) {
    ViewFixture f;
    // Changed after the view was built: the view has to look the setting up through its pointer,
    // as a copy taken at construction would miss this.
    f.settings.Zoom_WheelDown = false;
    f.view.setImage(greyImage(16, 16));
    wheel(f.view, -120);
    EXPECT_EQ(f.view.zoomLevel(), -1);
    // The levels run 0, -1, 0, 1. Two turns back are needed to end above the start and so show
    // that both directions are swapped.
    wheel(f.view, 120);
    wheel(f.view, 120);
    EXPECT_EQ(f.view.zoomLevel(), 1);
}

// Without an image the turn must not be remembered either, or the first picture to arrive would
// appear already zoomed.
TEST(ImageView, WheelWithoutImageChangesNothing) {
    ViewFixture f;
    wheel(f.view, -120);
    EXPECT_EQ(f.view.zoomLevel(), 0);
}

TEST(ImageView, ReadOutEndsAtTheLastColumn) {
    ViewFixture f;
    const QImage image = greyImage(20, 10);
    // The spy is attached before the image is set, so that a report cannot slip by before anyone
    // counts.
    QSignalSpy shown(&f.view, &VZImageViewer::imageDisplayed);
    f.view.setImage(image);
    ASSERT_TRUE(QTest::qWaitFor([&] { return shown.count() == 1; })); // tracking from the paint on
    QSignalSpy moves(&f.view, &VZImageViewer::mouseSceneMove);
    auto move = [&](QPoint p) {
        QMouseEvent e(QEvent::MouseMove, p, Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(f.view.imageWidget(), &e);
    };
    // The image is 20 columns wide, so column 19 is the last one and column 20 is just outside.
    // Only the first move may give a signal; the single count below proves that the second gave
    // none.
    move({19, 3});
    move({20, 3});
    ASSERT_EQ(moves.count(), 1);
    EXPECT_EQ(moves[0][0].toInt(), 19);
    EXPECT_EQ(moves[0][1].toInt(), 3);
    // The value arrives as text, here "12" for grey(19, 3).
    EXPECT_EQ(moves[0][2].toString(), QString::number(grey(19, 3)));
}

TEST(ImageView, ColourReadOut) {
    ViewFixture f;
    QImage rgb(4, 4, QImage::Format_RGB32);
    rgb.fill(QColor(40, 50, 60));
    f.view.setImage(rgb);
    // A colour pixel reads as its three components in brackets. Column 4 of a four-column image is
    // outside and gives an empty text, not a value from the edge.
    EXPECT_EQ(f.view.imageWidget()->valueAt({3, 3}), "(40,50,60)");
    EXPECT_EQ(f.view.imageWidget()->valueAt({4, 3}), "");
}

TEST(ImageView, OneDisplayedReportPerImage) {
    ViewFixture f;
    QSignalSpy shown(&f.view, &VZImageViewer::imageDisplayed);
    f.view.setImage(greyImage(32, 32));
    EXPECT_TRUE(QTest::qWaitFor([&] { return shown.count() == 1; }));
    // repaint() paints before it returns, unlike update(), which may merge requests. These are two
    // real extra paints of the same image, and neither may report it again.
    f.view.imageWidget()->repaint();
    f.view.imageWidget()->repaint();
    EXPECT_EQ(shown.count(), 1);
    f.view.setImage(greyImage(32, 32));
    EXPECT_TRUE(QTest::qWaitFor([&] { return shown.count() == 2; }));
}

TEST(ImageView, ScreenshotShowsTheImagePixels) {
    ViewFixture f;
    const QImage image = greyImage(64, 48);
    QSignalSpy shown(&f.view, &VZImageViewer::imageDisplayed);
    f.view.setImage(image);
    ASSERT_TRUE(QTest::qWaitFor([&] { return shown.count() == 1; }));
    const QImage shot = f.view.grab().toImage();
    // The image widget's corner in the coordinates of the grabbed view. Adding it to an image
    // point gives the pixel in the shot, which holds while one logical pixel is one device pixel.
    const QPoint origin = f.view.imageWidget()->mapTo(&f.view, QPoint(0, 0));
    int matching = 0;
    // The first and the last pixel are among the points, so a picture cut off or scaled shows up:
    // the last one, (63, 47), must read 819 + 329 = 1148, which wraps to 124.
    for (const QPoint p : {QPoint(0, 0), QPoint(10, 5), QPoint(63, 47), QPoint(30, 20)}) {
        const QRgb seen = shot.pixel(origin + p);
        EXPECT_EQ(qRed(seen), grey(p.x(), p.y())) << p.x() << "," << p.y();
        matching += qRed(seen) == grey(p.x(), p.y());
    }
    EXPECT_EQ(matching, 4);
    // Outside the image: the scroll area's grey.
    const QRgb outside = shot.pixel(origin + QPoint(70, 10));
    // Column 70 lies past the 64-column image but inside the 400-pixel view.
    EXPECT_EQ(outside, qRgb(180, 180, 180));
}

// ---- names ----

TEST(ImageNames, FileNamesAndUnsafeModels) {
    // The third argument is the running number and the fourth the file type: 1 is raw, 2 is bmp, 3
    // is png. An unknown type such as 9 leaves the extension off, and an empty folder adds no
    // leading slash.
    EXPECT_EQ(imageFileName("/images", "Tesk-G6-g6", 3, 3), "/images/Tesk-G6-g6_image_3.png");
    EXPECT_EQ(imageFileName("", "Tesk-G6-g6", 1, 2), "Tesk-G6-g6_image_1.bmp");
    EXPECT_EQ(imageFileName("", "M", 7, 1), "M_image_7.raw");
    EXPECT_EQ(imageFileName("", "M", 7, 9), "M_image_7");
    // The model name becomes part of a path, so separators must not survive in it. The six
    // characters of "../../" turn into six underscores, whereas the single dot inside "V1.2 cam"
    // stays.
    EXPECT_EQ(safeFileStem("../../etc/x"), "______etc_x");
    // The control character is appended on its own because a hex escape in the literal would take
    // the following c as one more digit.
    EXPECT_EQ(safeFileStem(QString("a\\b") + QChar(1) + "c"), "a_b_c");
    EXPECT_EQ(safeFileStem("V1.2 cam"), "V1.2 cam");
}

// ---- preference dialogs ----

TEST(ImagePreferences, GroupsFollowTheSwitches) {
    QTemporaryDir dir;
    ViewerSettings s(dir.filePath("VZViewer.ini"));
    // The folder is new and holds no settings file, so this leaves the defaults, with saving off;
    // only the switch for all images is then forced on.
    s.read();
    s.Show_AllImages = true;
    RecordingPrompts prompts;
    ImagePreferencesDialog dialog(&s, nullptr, &prompts);
    EXPECT_FALSE(dialog.directoryGroup()->isEnabled());
    EXPECT_FALSE(dialog.formatGroup()->isEnabled());
    EXPECT_FALSE(dialog.frameRateEdit()->isEnabled());
    dialog.show();
    QTest::mouseClick(dialog.savingBox(), Qt::LeftButton);
    EXPECT_TRUE(dialog.directoryGroup()->isEnabled() && dialog.formatGroup()->isEnabled());
    QTest::mouseClick(dialog.allImagesBox(), Qt::LeftButton);
    // The frame rate applies only when not all images are shown, so its field follows the other
    // switch inversely, while the two groups follow the saving switch.
    EXPECT_TRUE(dialog.frameRateEdit()->isEnabled());
    QTest::mouseClick(dialog.allImagesBox(), Qt::LeftButton);
    EXPECT_FALSE(dialog.frameRateEdit()->isEnabled());
}

TEST(ImagePreferences, FolderChooserAndApply) {
    QTemporaryDir dir;
    ViewerSettings s(dir.filePath("VZViewer.ini"));
    s.read();
    s.Image_Directory = "/start";
    RecordingPrompts prompts;
    ImagePreferencesDialog dialog(&s, nullptr, &prompts);
    dialog.selectFolder();                  // cancelled
    EXPECT_EQ(prompts.lastParent, &dialog); // opens above the dialog, not behind it
    EXPECT_EQ(dialog.currentPath(), "/start");
    EXPECT_EQ(dialog.directoryEdit()->text(), "/start");
    // Until now the recorded answer was empty, which the dialog takes as a cancelled chooser and
    // keeps its path.
    prompts.folderAnswer = "/chosen";
    dialog.selectFolder();
    EXPECT_EQ(dialog.directoryEdit()->text(), "/chosen");

    dialog.savingBox()->setChecked(true);
    // The file type is the list's index plus one: index 2 is stored as 3.
    dialog.formatBox()->setCurrentIndex(2); // PNG
    dialog.allImagesBox()->setChecked(false);
    // A disabled field ignores key presses. Enabling it by hand keeps the typing below independent
    // of how the dialog reacts to the boxes being set from code.
    dialog.frameRateEdit()->setEnabled(true);
    dialog.frameRateEdit()->clear();
    QTest::keyClicks(dialog.frameRateEdit(), "1001");
    EXPECT_EQ(dialog.frameRateEdit()->text(), "100"); // the last digit is refused
    dialog.onSetPreferences();
    EXPECT_EQ(s.File_Type, 3);
    EXPECT_EQ(s.Image_Directory, "/chosen");
    EXPECT_EQ(s.FPS, 100);
    EXPECT_TRUE(s.Enable_Saving);
    // A second settings object on the same path reads what reached the disk, not what the first
    // one still holds in memory.
    ViewerSettings back(s.filePath); // written at once
    back.read();
    EXPECT_EQ(back.File_Type, 3);

    // An empty frame rate is stored as 0. The stream dialog differs: there an empty field leaves
    // the old value.
    dialog.frameRateEdit()->clear();
    dialog.onSetPreferences();
    EXPECT_EQ(s.FPS, 0);
}

// The folder's path shows whole: the dialog keeps its size for a short one, widens for a long one,
// when it opens and when another is chosen, and stays within the screen for one wider than that.
TEST(ImagePreferences, TheFolderShowsWholeWithinTheScreen) {
    const int screenWidth = QGuiApplication::primaryScreen()->availableGeometry().width();
    // A path wider than the dialog's field at its size, within the screen.
    QString longPath = "/home/someone/Pictures";
    // The text is measured in the font of a fresh line edit and grows by one folder until it is at
    // least 420 pixels wide, more than the whole dialog at its normal 400. A fixed path could fit
    // under a small font.
    while (QLineEdit().fontMetrics().horizontalAdvance(longPath) < 420)
        longPath += "/images";
    // The 200 pixels leave room for what surrounds the field. On a narrower screen the long path
    // could not show whole, and the cases that expect it would mean nothing.
    ASSERT_LT(QLineEdit().fontMetrics().horizontalAdvance(longPath), screenWidth - 200);
    // `widens` says whether the dialog ends wider than 400 pixels, `whole` whether the field has
    // the width its text needs. Only the path of 1405 characters widens the dialog and still does
    // not fit.
    const struct {
        const char* what;
        QString atStart, chosen;
        bool widens, whole;
    } cases[] = {
        {"short", "/data/images", "", false, true},
        {"long at the start", longPath, "", true, true},
        {"long chosen", "/data/images", longPath, true, true},
        {"wider than the screen", "/data" + QString("/images").repeated(200), "", true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ViewerSettings s(QString("/nonexistent/VZViewer.ini"));
        s.Image_Directory = c.atStart;
        RecordingPrompts prompts;
        ImagePreferencesDialog dialog(&s, nullptr, &prompts);
        if (!c.chosen.isEmpty()) {
            prompts.folderAnswer = c.chosen;
            dialog.selectFolder();
        }
        dialog.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
        EXPECT_EQ(dialog.width() > 400, c.widens) << dialog.width();
        EXPECT_EQ(dialog.height(), 460);
        EXPECT_LE(dialog.width(), screenWidth);
        const QLineEdit* field = dialog.directoryEdit();
        // The field's right edge in the dialog's coordinates: a field can be wide enough for its
        // text and still be cut off by the dialog.
        EXPECT_LE(field->mapTo(&dialog, QPoint(field->width(), 0)).x(), dialog.width())
            << "the field runs past the dialog";
        EXPECT_EQ(field->width() >= windowlayout::neededSize(field).width(), c.whole)
            << field->width() << " for " << windowlayout::neededSize(field).width();
    }
}

// The whole-number fields take digits only: a separator typed in them (either kind, in any
// locale) is not taken, so "2,500" stays 2500 instead of reading as no number, that is 0.
TEST(PreferenceFields, SeparatorsAreNotTakenInWholeNumbers) {
    ViewerSettings s(QString("/nonexistent/VZViewer.ini"));
    // Turned off before the dialog is built, since the frame rate field takes keys only while not
    // all images are shown.
    s.Show_AllImages = false;
    ImagePreferencesDialog image(&s, nullptr);
    StreamPreferencesDialog stream(&s, nullptr);
    for (QLineEdit* field :
         {image.frameRateEdit(), stream.imageTimeoutEdit(), stream.packetTimeoutEdit()}) {
        for (const char* typed : {"1,000", "1.000", "1 000"}) {
            SCOPED_TRACE(typed);
            field->clear();
            QTest::keyClicks(field, typed);
            // 1000 is also the highest frame rate the field takes: typing 1001 stops at 100, as
            // the apply test shows.
            EXPECT_EQ(field->text().toStdString(), "1000");
        }
    }
}

TEST(StreamPreferences, EmptyFieldKeepsItsValue) {
    ViewerSettings s(QString("/nonexistent/VZViewer.ini"));
    StreamPreferencesDialog dialog(&s, nullptr);
    // The positional values used here are 1500 for channelValue1, 1000 ms for the packet timeout
    // and 3000 ms for the image timeout, the last.
    VZStreamChannelConfig config{1500, 0, true, 1000, false, 3000};
    // The dialog keeps this pointer and writes through it when the preferences are set, so the
    // configuration has to live until then.
    dialog.setStreamChannelConfig(&config);
    EXPECT_EQ(dialog.imageTimeoutEdit()->text(), "3000");
    EXPECT_EQ(dialog.packetTimeoutEdit()->text(), "1000");
    dialog.imageTimeoutEdit()->clear();
    dialog.packetTimeoutEdit()->clear();
    // The fifth digit would make 50001, which is over the limit, so the field keeps 5000.
    QTest::keyClicks(dialog.packetTimeoutEdit(), "50001");
    EXPECT_EQ(dialog.packetTimeoutEdit()->text(), "5000");
    dialog.imageTimeoutBox()->setChecked(false);
    QSignalSpy accepted(&dialog, &QDialog::accepted);
    dialog.onSetPreferences();
    EXPECT_EQ(accepted.count(), 1);
    // The emptied image timeout keeps 3000, the retyped packet timeout is taken over, and a value
    // without a field here passes through unchanged.
    EXPECT_EQ(config.imageTimeoutMs, 3000u);
    EXPECT_EQ(config.packetTimeoutMs, 5000u);
    EXPECT_EQ(config.channelValue1, 1500u);
    EXPECT_FALSE(s.Show_ImageTimeout);
}

// The dialog says what the images come through, as the device reports it, whole.
TEST(StreamPreferences, SaysWhetherThePacketSocketReceives) {
    ViewerSettings s(QString("/nonexistent/VZViewer.ini"));
    StreamPreferencesDialog dialog(&s, nullptr);
    dialog.show();
    // Both rounds use the same open dialog, so the second one also proves that a new configuration
    // replaces the text of the first.
    for (const bool packetSocket : {true, false}) {
        VZStreamChannelConfig config{1500, 0, true, 1000, packetSocket, 3000};
        dialog.setStreamChannelConfig(&config);
        QLabel* label = dialog.receivingLabel();
        EXPECT_EQ(label->text().contains("packet socket."), packetSocket)
            << label->text().toStdString();
        EXPECT_EQ(label->text().contains("UDP socket"), !packetSocket)
            << label->text().toStdString();
        // The new text changes the label's wanted height, and the layout follows only once its
        // events are handled; the sizes below would otherwise belong to the previous text.
        QApplication::processEvents();
        // The label wraps, so the height it needs depends on its present width; anything less
        // would cut off its last line.
        EXPECT_GE(label->height(), label->heightForWidth(label->width()))
            << label->text().toStdString();
    }
}

// ---- About box and message pane ----

TEST(AboutDialog, NoticesToggle) {
    AboutDialog about;
    // A child of a hidden window always counts as not visible, so without this the checks for
    // folded notices would pass whatever the dialog did.
    about.show();
    EXPECT_EQ(about.windowTitle(), "About VZViewer");
    EXPECT_FALSE(about.licenseLabel()->isVisible());
    EXPECT_FALSE(about.developersLabel()->isVisible());
    EXPECT_EQ(about.licenseButton()->text(), "License >>");
    EXPECT_EQ(about.developersButton()->text(), "Developers >>");
    QTest::mouseClick(about.licenseButton(), Qt::LeftButton);
    QTest::mouseClick(about.developersButton(), Qt::LeftButton);
    EXPECT_TRUE(about.licenseLabel()->isVisible());
    EXPECT_TRUE(about.developersLabel()->isVisible());
    EXPECT_EQ(about.licenseButton()->text(), "License <<");
    EXPECT_EQ(about.developersButton()->text(), "Developers <<");
    // The second click folds each notice again and has to turn the arrows back as well.
    QTest::mouseClick(about.licenseButton(), Qt::LeftButton);
    QTest::mouseClick(about.developersButton(), Qt::LeftButton);
    EXPECT_FALSE(about.licenseLabel()->isVisible());
    EXPECT_EQ(about.licenseButton()->text(), "License >>");
    EXPECT_EQ(about.developersButton()->text(), "Developers >>");
}

TEST(StatusText, ClearInTheContextMenu) {
    StatusTextWidget pane;
    pane.setReadOnly(true);
    pane.appendPlainText("line");
    // The caller owns the menu that is built, hence the smart pointer. It is never popped up,
    // because that would wait for a user.
    std::unique_ptr<QMenu> menu(pane.buildContextMenu());
    QAction* clear = nullptr;
    QStringList texts;
    for (QAction* a : menu->actions()) {
        texts << a->text();
        if (a->text() == "Clear")
            clear = a;
    }
    ASSERT_NE(clear, nullptr);
    // filter() looks for part of a text, so the standard entries are found even with a shortcut or
    // a mnemonic mark in them. "Clear" above has to match exactly.
    EXPECT_GE(texts.filter("Copy").size(), 1);
    EXPECT_GE(texts.filter("Select All").size(), 1);
    clear->trigger();
    EXPECT_TRUE(pane.toPlainText().isEmpty());
}

// ---- controllers ----

TEST(FeatureController, AcquisitionCommandsAndDimensions) {
    ScriptedViewerDevice device;
    PropertyBrowserController c(&device, nullptr);
    QSignalSpy starts(&c, &PropertyBrowserController::acquisitionStart);
    QSignalSpy stops(&c, &PropertyBrowserController::acquisitionStop);
    QSignalSpy dims(&c, &PropertyBrowserController::changeDimensions);
    // Checked only later: had this stop been announced, the count after the next one would be 2
    // instead of 1.
    c.OnCommandFeatureExecuted("AcquisitionStop"); // nothing runs
    c.OnCommandFeatureExecuted("AcquisitionStart");
    c.OnCommandFeatureExecuted("AcquisitionStart");
    c.OnCommandFeatureExecuted("acquisitionstart");
    // Of three calls one counts: the repeated start is dropped while the first is pending, and the
    // lower-case name does not match the command.
    EXPECT_EQ(starts.count(), 1);
    device.grabbing = true;
    c.OnCommandFeatureExecuted("AcquisitionStop");
    EXPECT_EQ(stops.count(), 1);
    // A grab started with the tool bar stops too.
    c.setAcquisitionActive(true);
    c.OnCommandFeatureExecuted("AcquisitionStop");
    EXPECT_EQ(stops.count(), 2);
    for (const char* name : {"Width", "Height", "Window_W", "OffsetX", "width"})
        c.OnIntFeatureChanged(name, 5);
    // Five names go in and three signals come out: not every integer feature announces new
    // dimensions.
    EXPECT_EQ(dims.count(), 3);
    QSignalSpy closing(&c, &PropertyBrowserController::closingDialog);
    c.OnFeatureDialogClosed(10, 20, 2);
    ASSERT_EQ(closing.count(), 1);
    EXPECT_EQ(closing[0][0].toInt(), 10);
    // The dialog hands its level over as a plain number, and the signal carries it as the
    // enumeration: 2 arrives as LEVEL_EXPERT.
    EXPECT_EQ(closing[0][2].value<TYPE_LEVEL>(), LEVEL_EXPERT);
    EXPECT_FALSE(c.isDialogShown());
}

TEST(HistogramController, ClosingAHiddenWindowOnlyClearsFlags) {
    // Declared before the controller, which owns the window that writes into this list through a
    // pointer; the list must outlive both.
    std::vector<std::string> calls;
    HistogramController c(nullptr, std::make_unique<RecordingHistogramWindow>(&calls));
    c.initHistogram();
    EXPECT_TRUE(c.isWindowVisible() && c.isWindowOpen());
    c.hideWindow();
    EXPECT_FALSE(c.isWindowVisible());
    // Visible and open are separate flags: hiding clears only the first, so the histogram can be
    // shown again without being set up anew.
    EXPECT_TRUE(c.isWindowOpen());
    c.closeWindow();
    EXPECT_FALSE(c.isWindowOpen());
    // No "close" is recorded, since the window was already hidden when it was closed. After
    // showWindow() the same call does reach it.
    EXPECT_EQ(calls, (std::vector<std::string>{"init", "hide"}));
    c.showWindow();
    c.closeWindow();
    EXPECT_EQ(calls.back(), "close");
    QSignalSpy closed(&c, &HistogramController::closeHistogram);
    c.initHistogram();
    // The other direction: the window reports that the user closed it, and the controller passes
    // that on and clears both flags.
    c.OnHistogramClosedEvent();
    EXPECT_EQ(closed.count(), 1);
    EXPECT_FALSE(c.isWindowVisible() || c.isWindowOpen());
}

TEST(DiscoveryController, EventsBecomeSignals) {
    ScriptedViewerDevice device;
    DiscoveryController c(&device, nullptr);
    QSignalSpy list(&c, &DiscoveryController::discoverCameras);
    QSignalSpy connectRequest(&c, &DiscoveryController::connectCamera);
    QSignalSpy closed(&c, &DiscoveryController::closeDiscovery);
    c.OnCameraListEvent("0- Tesk-G6-g6\r\n");
    c.OnConnectRequestEvent(2, "Tesk-G6-g6 [00:11]", "Tesk-G6-g6");
    c.OnDiscoveryClosedEvent();
    ASSERT_EQ(list.count(), 1);
    // The list goes through unchanged, line end included; whoever receives it has to split it.
    EXPECT_EQ(list[0][0].toString(), "0- Tesk-G6-g6\r\n");
    ASSERT_EQ(connectRequest.count(), 1);
    EXPECT_EQ(connectRequest[0][0].toInt(), 2);
    EXPECT_EQ(connectRequest[0][2].toString(), "Tesk-G6-g6");
    EXPECT_EQ(closed.count(), 1);
    EXPECT_FALSE(c.isDialogShown());
}

// ---- firewall ----

TEST(FirewallRule, ExistingOtherVersionAndRefusal) {
    struct Case {
        std::vector<std::string> existing;
        bool refuse;
        std::size_t added;
        int boxes;
    };
    // In order: the current version's rule exists and nothing is added; a rule of another version
    // does not count, so one is added; adding is refused, so no rule appears and one error box
    // does.
    const Case cases[] = {
        {{"VZViewer - V0.4.6"}, false, 0, 0},
        {{"VZViewer - V0.4.5"}, false, 1, 0},
        {{}, true, 0, 1},
    };
    for (const auto& c : cases) {
        FakeFirewall policy;
        policy.existing = c.existing;
        policy.refuse = c.refuse;
        int boxes = 0;
        enableFirewallRule(
            &policy, "/opt/vz/bin/VZViewer", [&](const char* title, const char* text) {
                ++boxes;
                EXPECT_STREQ(title, "Error");
                EXPECT_NE(std::string(text).find("Run application as administrator."),
                          std::string::npos);
            });
        EXPECT_EQ(policy.added.size(), c.added);
        EXPECT_EQ(boxes, c.boxes);
        // Only the middle case gets here; the other two add no rule.
        if (!policy.added.empty()) {
            const auto& rule = policy.added[0];
            EXPECT_EQ(rule.name, "VZViewer - V0.4.6");
            EXPECT_EQ(rule.application, "/opt/vz/bin/VZViewer");
            EXPECT_EQ(rule.protocol, platform::firewall::kProtocolUdp);
            // The rule covers domain and private networks only, so the public profile's bit must
            // stay clear.
            EXPECT_EQ(rule.profiles,
                      platform::firewall::kProfileDomain | platform::firewall::kProfilePrivate);
            EXPECT_TRUE(rule.inbound && rule.allow && rule.enabled);
        }
    }
}

TEST(FirewallRule, PlainEdgeSwitchWhenOptionsAreMissing) {
    FakeFirewall policy;
    // A policy without the finer edge options must still get its rule: the call returns 0 for
    // success, with edge traversal off in both the switch and the options.
    policy.edgeOptions = false;
    EXPECT_EQ(addFirewallRule(policy, "/x"), 0);
    ASSERT_EQ(policy.added.size(), 1u);
    EXPECT_FALSE(policy.added[0].edgeTraversal);
    EXPECT_EQ(policy.added[0].edgeTraversalOptions, 0);
}

} // namespace

int main(int argc, char** argv) {
    // Widgets need an application object before the first of them is built, and it has to outlive
    // every test. It takes Qt's own arguments out of the command line before the test library
    // reads the rest.
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
