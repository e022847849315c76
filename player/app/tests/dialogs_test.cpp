// The player's small dialogs without a device: register boxes, warnings, splash and About,
// camera control on a scripted bridge, the action command window's enabling, the bitmap button,
// and the commands that save the device's description.
#include "tavrin_app/about.h"
#include "tavrin_app/action_command_dlg.h"
#include "tavrin_app/bitmap_button.h"
#include "tavrin_app/camera_control_dlg.h"
#include "tavrin_app/device_commands.h"
#include "tavrin_app/hex_edit.h"
#include "tavrin_app/register_interface_dlg.h"
#include "tavrin_app/warning_dlg.h"

#include "platform/clock.h"
#include "platform/temp_dir.h"
#include "qt_main.h"
#include "test_data.h"
#include "vazi/device.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QtTest/QTest>
#include <filesystem>

using namespace tavrin;
using tavrin_test::ScriptedPrompts;

namespace {

// Blanks around the number and a 0x or 0X prefix are skipped, and reading stops at the first
// character that is no hex digit. So "1A zz" gives 1 * 16 + 10 = 26, and "0x" gives the 0 before
// the x. "100000000" is 2^32, one more than fits, and yields no value instead of wrapping to 0.
TEST(RegisterInterface, HexBoxes) {
    const struct {
        const char* text;
        std::optional<std::uint32_t> value;
    } cases[] = {
        {" 0x1A ", 26u},       {"FFFFFFFF", 0xFFFFFFFFu},
        {"xyz", std::nullopt}, {"1A zz", 26u},
        {"0X10", 16u},         {"0x", 0u},                  // too short to be a prefix
        {"", std::nullopt},    {"100000000", std::nullopt}, // beyond 32 bits
    };
    for (const auto& c : cases)
        EXPECT_EQ(RegisterInterfaceDlg::ParseHex(c.text), c.value) << c.text;
}

// Two kinds of failure are kept apart: text that does not parse raises a message box, while an
// access the device refuses is reported inside the dialog. The unconnected device makes every
// access that gets past parsing fail in the same known way.
TEST(RegisterInterface, ParseFailuresAndFailedAccess) {
    ScriptedPrompts prompts;
    RegisterInterfaceDlg dlg(nullptr, &prompts);
    PvDeviceGEV unconnected;
    dlg.SetDevice(&unconnected);
    dlg.show();
    // For reading, 1139 is the address, 1143 the value, 1144 the status and 1060 the button. For
    // writing, 1148 is the address, 1152 the value, 1155 the status and 1064 the button.
    auto box = [&](int id) { return dlg.Item<QLineEdit>(id); };
    EXPECT_EQ(box(1139)->text(), "00000000");
    EXPECT_EQ(box(1148)->text(), "00000000");

    box(1139)->setText("xyz");
    // A marker for the old value: a parse failure must leave it alone, because no read was tried.
    // Only a read that was really attempted may clear it.
    box(1143)->setText("kept");
    dlg.Item<QPushButton>(1060)->click();
    ASSERT_EQ(prompts.messages.size(), 1u);
    EXPECT_EQ(prompts.messages[0].title, "Error");
    EXPECT_EQ(prompts.messages[0].text, "Could not parse read address.");
    EXPECT_EQ(prompts.messages[0].icon, MessageIcon::Error);
    EXPECT_EQ(box(1143)->text(), "kept");
    EXPECT_EQ(box(1144)->text(), "");

    // A read that fails empties the value and shows the code text.
    box(1139)->setText(" 0x1A ");
    dlg.Item<QPushButton>(1060)->click();
    EXPECT_EQ(box(1143)->text(), "");
    EXPECT_EQ(box(1144)->text(), "NOT_CONNECTED");

    // The address parses here, so the empty value is what gets reported. With "?" as the address
    // below, the value is still empty, yet the address is named: it is checked first, and one
    // click raises one message.
    box(1148)->setText("10");
    box(1152)->setText("");
    dlg.Item<QPushButton>(1064)->click();
    EXPECT_EQ(prompts.messages.back().text, "Could not parse write value.");
    box(1148)->setText("?");
    dlg.Item<QPushButton>(1064)->click();
    EXPECT_EQ(prompts.messages.back().text, "Could not parse write address.");
    // Still empty after two clicks on the write button, which shows that neither parse failure got
    // as far as the device.
    EXPECT_EQ(box(1155)->text(), "");
    box(1148)->setText("10");
    box(1152)->setText("ff");
    dlg.Item<QPushButton>(1064)->click();
    EXPECT_EQ(box(1155)->text(), "NOT_CONNECTED");
    // One message from the read and two from the write, all for parsing. The two NOT_CONNECTED
    // results added none.
    EXPECT_EQ(prompts.messages.size(), 3u);
}

// DontShowAgain() reports what accept() copied from the box, not the box itself, so each case has
// to accept the dialog before asking. The first block covers a dialog that was given no texts and
// no tick.
TEST(Warnings, CheckBoxDecidesWhetherToShowAgain) {
    {
        WarningDlg dlg;
        dlg.show();
        EXPECT_EQ(dlg.Item<QLabel>(1187)->text(), "");
        EXPECT_EQ(dlg.Item<QCheckBox>(1104)->text(), "");
        dlg.accept();
        EXPECT_FALSE(dlg.DontShowAgain());
    }
    WarningDlg dlg;
    dlg.SetMessage("No driver.");
    dlg.SetCheckBoxText("Don't show me this again");
    dlg.show();
    EXPECT_EQ(dlg.Item<QLabel>(1187)->text(), "No driver.");
    EXPECT_EQ(dlg.Item<QCheckBox>(1104)->text(), "Don't show me this again");
    dlg.Item<QCheckBox>(1104)->setChecked(true);
    // Goes through the OK button, not a direct accept(), so the button's connection is tested as
    // well.
    dlg.Item<QPushButton>(1)->click();
    EXPECT_TRUE(dlg.DontShowAgain());
    EXPECT_EQ(dlg.result(), QDialog::Accepted);

    PersistenceInfoDlg info;
    info.UsePreferenceTexts();
    info.show();
    // The window title is set in showEvent(), so it can only be checked after show().
    // UseDeviceTexts() below changes the stored title alone, which is why Title() is asked there
    // while the dialog is hidden.
    EXPECT_EQ(info.windowTitle(), "Application Preferences Changed");
    EXPECT_TRUE(info.Item<QLabel>(1215)->text().startsWith("You have changed application"));
    info.accept();
    EXPECT_FALSE(info.DontShowAgain()); // unticked: shown again next time
    info.UseDeviceTexts();
    EXPECT_EQ(info.Title(), "Session Configuration Changed");
    EXPECT_EQ(info.Message(), "You have changed the configuration of your device, communication "
                              "parameters or stream parameters.");
    // The same object is used a second time: each accept() overwrites the stored choice, so the
    // earlier "no" must turn into "yes".
    info.show();
    info.Item<QCheckBox>(1214)->setChecked(true);
    info.accept();
    EXPECT_TRUE(info.DontShowAgain());
}

// A long text set before the dialog shows gets the lines it needs: the label is as high as its
// text, the check box and OK below it, all inside the dialog.
TEST(Warnings, LongTextsAreShownWhole) {
    // 42 characters repeated 8 times make 336, far more than a label 172 units wide and 35 high is
    // laid out for. The texts must be set before show(), since that is when the room for them is
    // worked out.
    const QString words = QString("Words that need several lines in the box. ").repeated(8);
    WarningDlg warning;
    warning.SetMessage(words);
    warning.SetCheckBoxText("Don't show me this again");
    PersistenceInfoDlg info;
    info.UsePreferenceTexts();
    const struct {
        QDialog* dialog;
        int text, box;
    } cases[] = {{&warning, 1187, 1104}, {&info, 1215, 1214}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        c.dialog->show();
        // The controls carry their number as object name, so they can be found through a plain
        // QDialog pointer and both dialog classes can share this loop.
        auto* text = c.dialog->findChild<QLabel*>(QString::number(c.text));
        ASSERT_NE(text, nullptr);
        // heightForWidth() is the height the wrapped text needs at the label's present width; with
        // less, the last lines would be cut off.
        EXPECT_GE(text->height(), text->heightForWidth(text->width()));
        for (QWidget* below : {c.dialog->findChild<QWidget*>(QString::number(c.box)),
                               c.dialog->findChild<QWidget*>("1")}) {
            ASSERT_NE(below, nullptr);
            // bottom() is the last row inside the label, so a control may begin on the very next
            // one. A label at y 10 that is 20 high ends at row 29, and a control at y 30 passes.
            EXPECT_GT(below->y(), text->geometry().bottom()) << below->objectName().toStdString();
            EXPECT_TRUE(c.dialog->rect().contains(below->geometry()));
        }
        c.dialog->hide();
    }
}

TEST(SplashAndAbout, SplashClosesItselfAfterItsTime) {
    // Must exist before the splash does, so that the splash measures its time on the virtual clock
    // from the start.
    platform::clock::VirtualClockScope clock(1000);
    SplashDlg splash(AppTitle());
    splash.show();
    EXPECT_EQ(splash.Item<QLabel>(1165)->text(), "VZ Tavrin 2.50");
    EXPECT_TRUE(splash.Item<QLabel>(1165)->font().bold());
    EXPECT_EQ(splash.Item<QLabel>(1166)->text(), "vAZI SDK Version 5.1.5.4563");
    // One millisecond short of the limit, a tick called by hand must leave the splash open.
    clock.advance(SplashDlg::kShowMs - 1);
    splash.OnTimer();
    EXPECT_TRUE(splash.isVisible());
    // Now exactly kShowMs have passed, so the limit itself already counts as over.
    clock.advance(1);
    // The timer's own tick ends it, with result 1, without any input.
    EXPECT_TRUE(tavrin_test::wait_until([&] { return !splash.isVisible(); }));
    EXPECT_EQ(splash.result(), 1);
}

// A parent that gives the About box its title through AppTitleSource, without the cost of building
// the real main dialog.
class MainWindowStandIn : public QWidget, public AppTitleSource {
public:
    QString GetAppTitle() const override { return AppTitle(); }
};

TEST(SplashAndAbout, AboutTitleComesFromTheMainDialog) {
    MainWindowStandIn main;
    AboutBox about(&main);
    EXPECT_EQ(about.windowTitle(), "About VZ Tavrin 2.50");
    EXPECT_EQ(about.Item<QLabel>(1165)->text(), "VZ Tavrin 2.50");
    EXPECT_TRUE(about.Item<QLabel>(1165)->font().bold());
    EXPECT_EQ(about.Item<QLabel>(1166)->text(), "vAZI SDK Version 5.1.5.4563");
    // With no parent there is nobody to ask for the title, so the default caption has to remain.
    AboutBox alone;
    EXPECT_EQ(alone.windowTitle(), "About Tavrin");
}

// The picture's name is drawn whole inside its half with a margin, at every size the splash and
// the About box give it and at small and wide ones: no glyph pixel (pure white) outside that room.
TEST(SplashAndAbout, ThePictureShowsItsNameWhole) {
    MainWindowStandIn main;
    AboutBox about(&main);
    SplashDlg splash(AppTitle());
    std::vector<QSize> sizes{QSize(120, 60), QSize(500, 80), QSize(200, 200)};
    // The sizes are taken from the labels that hold a picture, so the test follows the dialogs if
    // their layout changes. The casts give both pointers the one type a braced list needs.
    for (const TavrinDialog* d :
         {static_cast<const TavrinDialog*>(&about), static_cast<const TavrinDialog*>(&splash)})
        for (const QLabel* l : d->findChildren<QLabel*>())
            if (!l->pixmap(Qt::ReturnByValue).isNull())
                sizes.push_back(l->pixmap(Qt::ReturnByValue).size());
    // Three fixed sizes and one picture from each dialog. Without this check a dialog that lost
    // its picture would simply be skipped.
    ASSERT_EQ(sizes.size(), 5u);
    for (const QSize& size : sizes) {
        SCOPED_TRACE(std::to_string(size.width()) + "x" + std::to_string(size.height()));
        const QImage image = TavrinPicture(size).toImage();
        // The name belongs in the right half. For 500x80 the margin is 500 / 32 = 15, so the room
        // starts at x 265, y 15 and is 220 wide and 50 high. Narrow pictures still get a margin of
        // 2.
        const int margin = std::max(2, size.width() / 32);
        const QRect room(size.width() / 2 + margin, margin, size.width() / 2 - 2 * margin,
                         size.height() - 2 * margin);
        // Starts null and grows to the smallest rectangle round all white pixels, as uniting with
        // a null QRect gives the other one. The mask drops the alpha byte, and partly blended edge
        // pixels do not count.
        QRect glyphs;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if ((image.pixel(x, y) & 0xFFFFFF) == 0xFFFFFF)
                    glyphs |= QRect(x, y, 1, 1);
        EXPECT_FALSE(glyphs.isEmpty()) << "no name drawn";
        EXPECT_TRUE(room.contains(glyphs))
            << glyphs.x() << "," << glyphs.y() << " " << glyphs.width() << "x" << glyphs.height();
    }
}

// Stands in for the camera link. The calls that would change something are logged in order in
// calls, and the connect methods return the prepared answer; plain queries are not logged, so an
// empty log means that nothing was changed.
class ScriptedBridge : public CameraBridgeAccess {
public:
    bool pocl_enabled = false, pocl_supported = true, templates_ok = true;
    std::vector<std::string> templates;
    PvResult answer;
    std::vector<std::string> calls;

    bool IsPoCLEnabled() override { return pocl_enabled; }
    bool IsPoCLSupported() override { return pocl_supported; }
    PvResult SetPoCLEnabled(bool on) override {
        calls.push_back(on ? "pocl on" : "pocl off");
        return {};
    }
    PvResult GetCLProtocolTemplates(PvStringList& list) override {
        for (const auto& t : templates)
            list.Add(t);
        return templates_ok ? PvResult() : PvResult(PvResult::Code::NOT_SUPPORTED);
    }
    PvResult ConnectCLProtocol(const PvString& t, const PvString& p) override {
        calls.push_back("protocol " + t.str() + "|" + p.str());
        return answer;
    }
    PvResult ConnectGenCP(const PvString& p) override {
        calls.push_back("gencp " + p.str());
        return answer;
    }
    PvResult ConnectDoziveCameraFile(const PvString& path) override {
        calls.push_back("file " + path.str());
        return answer;
    }
};

// Up to two leading fields are dropped with their '#', and every '#' left becomes a blank:
// "A#B#C#D" loses "A#" and "B#" and ends as "C D". An empty field is not dropped, so "A##B" loses
// only "A#" and keeps a leading blank.
TEST(CameraControl, TemplatesAsListed) {
    const struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"A#B#C", "C"}, {"#X", " X"}, {"A#B#C#D", "C D"}, {"Plain", "Plain"}, {"A##B", " B"}};
    for (const auto& c : cases)
        EXPECT_EQ(TemplateDisplayName(c.in), c.out) << c.in;
}

// Radio buttons 1169, 1170 and 1171 choose how to connect, with 1169 using the template list 1145
// and 1171 the path in 1150. Buttons 1173 and 1174 choose PoCL on or off, and button 1 is OK.
TEST(CameraControl, EnablingRules) {
    ScriptedBridge bridge;
    bridge.pocl_supported = false;
    CameraControlDlg dlg(bridge, nullptr, false);
    EXPECT_TRUE(dlg.Item<QRadioButton>(1172)->isChecked());
    EXPECT_TRUE(dlg.Item<QRadioButton>(1174)->isChecked());
    EXPECT_FALSE(dlg.Item<QRadioButton>(1173)->isEnabled()); // no PoCL on this device
    // isHidden() is asked because this dialog is never shown: isVisible() would be false for every
    // control and prove nothing.
    for (int id : {1171, 1184, 1150, 1156})
        EXPECT_TRUE(dlg.Item<QWidget>(id)->isHidden()) << id; // no camera-file offer
    dlg.Item<QRadioButton>(1169)->click();
    EXPECT_FALSE(dlg.Item<QPushButton>(1)->isEnabled()); // no templates
    EXPECT_TRUE(dlg.Item<QComboBox>(1145)->isEnabled());
    EXPECT_FALSE(dlg.Item<QWidget>(1218)->isEnabled());
    // This choice needs no template, so OK comes back although the list is empty, and the list
    // itself is switched off.
    dlg.Item<QRadioButton>(1170)->click();
    EXPECT_TRUE(dlg.Item<QPushButton>(1)->isEnabled());
    EXPECT_FALSE(dlg.Item<QComboBox>(1145)->isEnabled());

    // A second bridge with PoCL already on: the dialog has to start from the state the bridge
    // reports. The last constructor argument now offers the camera file.
    ScriptedBridge with_files;
    with_files.pocl_enabled = true;
    CameraControlDlg files(with_files, nullptr, true);
    EXPECT_TRUE(files.Item<QRadioButton>(1173)->isChecked());
    EXPECT_FALSE(files.Item<QWidget>(1171)->isHidden());
    EXPECT_FALSE(files.Item<QLineEdit>(1150)->isEnabled());
    files.Item<QRadioButton>(1171)->click();
    EXPECT_TRUE(files.Item<QLineEdit>(1150)->isEnabled());
    EXPECT_FALSE(files.Item<QPushButton>(1)->isEnabled()); // no path yet
    // The text alone must bring OK back, without another click on a radio button.
    files.Item<QLineEdit>(1150)->setText("/cameras/cam.yml");
    EXPECT_TRUE(files.Item<QPushButton>(1)->isEnabled());
}

// No two of the dialog's shown controls (those in its group boxes too, the boxes aside) cover
// each other.
void ExpectNoOverlaps(QWidget& dialog) {
    std::vector<QWidget*> controls;
    for (QWidget* w : dialog.findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
        // A group box covers its own contents by design and would be reported against each of
        // them, so its children are taken in its place.
        if (auto* group = qobject_cast<QGroupBox*>(w)) {
            for (QWidget* inside :
                 group->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
                controls.push_back(inside);
        } else {
            controls.push_back(w);
        }
    }
    // Positions are relative to the parent, so controls from different group boxes can only be
    // compared once mapped to the dialog.
    auto place = [&](QWidget* w) { return QRect(w->mapTo(&dialog, QPoint(0, 0)), w->size()); };
    // Starting j after i compares each pair once and no control with itself: four controls make
    // six pairs.
    for (std::size_t i = 0; i < controls.size(); ++i)
        for (std::size_t j = i + 1; j < controls.size(); ++j) {
            QWidget *a = controls[i], *b = controls[j];
            // Hidden controls may share a place with shown ones. Rectangles that only touch do not
            // intersect: one covering rows 0 to 9 and one starting at row 10 pass.
            if (a->isVisibleTo(&dialog) && b->isVisibleTo(&dialog))
                EXPECT_FALSE(place(a).intersects(place(b)))
                    << a->objectName().toStdString() << " '" << a->metaObject()->className()
                    << "' and " << b->objectName().toStdString() << " '"
                    << b->metaObject()->className() << "'";
        }
}

// Every control in a row of its own, with and without the camera-file choice, the template list
// as high as its row.
TEST(CameraControl, NoControlCoversAnother) {
    for (const bool files : {false, true}) {
        SCOPED_TRACE(files ? "with camera files" : "without camera files");
        ScriptedBridge bridge;
        bridge.templates = {"Vendor#Family#Model X"};
        CameraControlDlg dlg(bridge, nullptr, files);
        dlg.show();
        ExpectNoOverlaps(dlg);
        dlg.Item<QRadioButton>(1169)->click();
        ExpectNoOverlaps(dlg);
    }
}

TEST(CameraControl, OkConnectsAndCancelOnlyReports) {
    ScriptedPrompts prompts;
    ScriptedBridge bridge;
    bridge.templates = {"Vendor#Family#Model X", "Other"};
    CameraControlDlg dlg(bridge, nullptr, true, &prompts);
    EXPECT_EQ(dlg.Item<QComboBox>(1145)->itemText(0), "Model X");
    dlg.Item<QRadioButton>(1169)->click();
    dlg.Item<QRadioButton>(1173)->setChecked(true);
    // Set before accept(), because the connect call returns it at once. The message below is built
    // from the code, an empty line and the description.
    bridge.answer = PvResult(PvResult::Code::TIMEOUT, "no answer");
    dlg.accept();
    // The template goes unchanged; a failure keeps the dialog open, the PoCL choice made.
    EXPECT_EQ(bridge.calls,
              (std::vector<std::string>{"pocl on", "protocol Vendor#Family#Model X|"}));
    ASSERT_EQ(prompts.messages.size(), 1u);
    EXPECT_EQ(prompts.messages[0].title, "Error");
    EXPECT_EQ(prompts.messages[0].text, "TIMEOUT\r\n\r\nno answer\r\n");
    EXPECT_EQ(dlg.result(), 0);

    bridge.answer = PvResult();
    // The log is emptied so that the second accept() is seen alone. It sends "pocl on" again: the
    // choice goes out with every OK, not only when it changed.
    bridge.calls.clear();
    dlg.Item<QRadioButton>(1171)->click();
    // Queued before the click, since the chooser takes its answer while the click is handled. The
    // path then goes into the box, from where accept() passes it on.
    prompts.open_answers.push_back("/cameras/cam.yml");
    dlg.Item<QPushButton>(1156)->click();
    EXPECT_EQ(prompts.asked.back(), "open Select Dozive Camera File Dozive Camera Files (*.yml);;"
                                    "All files (*)");
    dlg.Item<QCheckBox>(1219)->setChecked(true);
    dlg.accept();
    EXPECT_EQ(bridge.calls, (std::vector<std::string>{"pocl on", "file /cameras/cam.yml"}));
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
    EXPECT_TRUE(dlg.DontShowAgain());

    ScriptedBridge untouched;
    CameraControlDlg cancelled(untouched, nullptr, false);
    // Unlike the warning dialog, which takes the tick over in accept() alone, this one must also
    // report it after a cancel, while sending nothing to the camera.
    cancelled.Item<QCheckBox>(1219)->setChecked(true);
    cancelled.reject();
    EXPECT_TRUE(untouched.calls.empty());
    EXPECT_TRUE(cancelled.DontShowAgain());
}

// The input is pairs of description and pattern split by '|' and closed by "||". Qt wants one
// entry per filter joined by ";;", and "*.*" becomes "*", which also matches names without a dot.
TEST(FileFilters, PipeFormToQt) {
    EXPECT_EQ(QtFileFilter("GenICam HTML Files (*.html)|*.html|All files (*.*)|*.*||"),
              "GenICam HTML Files (*.html);;All files (*)");
}

TEST(ActionCommand, SendNeedsATickedInterfaceAndTheTimeItsBox) {
    ActionCommandDlg dlg;
    auto* list = dlg.Item<QListWidget>(1192);
    ASSERT_GT(list->count(), 0); // at least the loopback interface
    EXPECT_EQ(dlg.Item<CHexEdit>(1178)->text(), "0x00000000");
    EXPECT_EQ(dlg.Item<CHexEdit>(1185)->text(), "0");
    EXPECT_FALSE(dlg.Item<QCheckBox>(1105)->isChecked());
    EXPECT_FALSE(dlg.Item<CHexEdit>(1185)->isEnabled());
    EXPECT_TRUE(dlg.Item<QCheckBox>(1110)->isChecked());
    // Clears whatever ticks the window started with, so that the single tick below is known to be
    // what enables Send.
    for (int i = 0; i < list->count(); ++i)
        list->item(i)->setCheckState(Qt::Unchecked);
    EXPECT_FALSE(dlg.Item<QPushButton>(1057)->isEnabled());
    list->item(0)->setCheckState(Qt::Checked);
    EXPECT_TRUE(dlg.Item<QPushButton>(1057)->isEnabled());
    dlg.Item<QCheckBox>(1105)->click();
    EXPECT_TRUE(dlg.Item<CHexEdit>(1185)->isEnabled());
    EXPECT_TRUE(dlg.Item<QLabel>(1191)->isEnabled());

    // The window made again on the same command shows what the command holds.
    dlg.command().SetDeviceKey(16);
    dlg.command().SetScheduledTime(5000);
    dlg.InitWindow();
    EXPECT_EQ(dlg.Item<CHexEdit>(1178)->text(), "0x00000010");
    EXPECT_EQ(dlg.Item<CHexEdit>(1185)->text(), "5000");
    EXPECT_TRUE(dlg.Item<QCheckBox>(1105)->isChecked());
    // Enter does nothing, Esc only hides the window.
    dlg.show();
    // A QDialog would normally close on Return through its default button, so the window has to
    // swallow the key itself.
    QTest::keyClick(&dlg, Qt::Key_Return);
    EXPECT_TRUE(dlg.isVisible());
    QTest::keyClick(&dlg, Qt::Key_Escape);
    EXPECT_FALSE(dlg.isVisible());
    EXPECT_EQ(AckStatusText(PvActionAckStatusNoRefTime), std::string("No ref time"));
    EXPECT_EQ(AckStatusText(PvActionAckStatusUnknown), std::string("Unknown"));
}

// Counts pixels of the colour (within a small distance) in the bitmap's area.
int pixels_like(const QImage& image, QColor colour) {
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            // The distance is the sum of the three channel differences and must stay below 30:
            // against (0, 160, 0), the colour (10, 170, 9) is 29 away and counts, while (10, 170,
            // 10) is 30 away and does not.
            if (std::abs(c.red() - colour.red()) + std::abs(c.green() - colour.green()) +
                    std::abs(c.blue() - colour.blue()) <
                30)
                ++n;
        }
    return n;
}

TEST(BitmapButton, DisabledPlayIsDrawnGrey) {
    tavrin::BitmapButton play("Play");
    play.resize(130, 42);
    play.SetBitmap(133);
    EXPECT_EQ(play.BitmapSize(), QSize(16, 16));
    const QImage enabled = play.grab().toImage();
    // The green triangle is there, the white around it is not drawn.
    EXPECT_GT(pixels_like(enabled, QColor(0, 160, 0)), 40);
    // The point is (65 - 7, 21 - 12) = (58, 9). A 16 pixel bitmap centred across the button covers
    // columns 57 to 72, so white here would mean its background had been painted.
    const QColor button = enabled.pixelColor(play.width() / 2 - 7, play.height() / 2 - 12);
    EXPECT_NE(button, QColor(Qt::white));
    // Caption below the bitmap: text pixels in the button-text colour.
    const QColor text = play.palette().color(QPalette::Active, QPalette::ButtonText);
    EXPECT_GT(pixels_like(enabled, text), 5);

    play.setEnabled(false);
    const QImage disabled = play.grab().toImage();
    // Not one green pixel may be left: the picture has to change colour along with the caption.
    EXPECT_EQ(pixels_like(disabled, QColor(0, 160, 0)), 0);
    const QColor grey = play.palette().color(QPalette::Disabled, QPalette::ButtonText);
    EXPECT_GT(pixels_like(disabled, grey), 5);
    EXPECT_NE(enabled, disabled);
}

} // namespace

#include "platform/temp_dir.h"
#include "tavrin_app/device_commands.h"
#include "test_data.h"

namespace {

// The name offered is the device's in lower case, and a ".zip" ending makes the suffix zip if
// something stands before it. The bare ".zip" therefore keeps its name but gets the xml suffix,
// and with it the XML filter. An empty name falls back to default.xml.
TEST(DeviceCommands, XmlSaveNamesAndFilters) {
    const struct {
        const char* device;
        const char* name;
        const char* suffix;
    } cases[] = {
        {"KR7_Camera.XML", "kr7_camera.xml", "xml"},
        {"Sim-Camera.ZIP", "sim-camera.zip", "zip"},
        {".zip", ".zip", "xml"}, // ".zip" at the start is no archive
        {"", "default.xml", "xml"},
    };
    for (const auto& c : cases) {
        const XmlSaveChoice choice = DeviceXmlSaveChoice(c.device);
        EXPECT_EQ(choice.name, c.name);
        EXPECT_EQ(choice.suffix, c.suffix);
        EXPECT_EQ(choice.filter, std::string(c.suffix) == "zip"
                                     ? "Zip Files (*.zip);;All files (*)"
                                     : "GenICam XML Files (*.xml);;All files (*)");
    }
}

// The callback stands for the device: it writes the description to the path it is given, and the
// page is then made from that. An empty answer queue counts as a cancelled chooser, so answers are
// pushed just before the calls that need them.
TEST(DeviceCommands, FeaturesAsHtml) {
    platform::testing::TempDir user;
    ScriptedPrompts prompts;
    const std::string xml = tavrin_test::read_file(tavrin_test::data_path("flat.xml"));
    auto save = [&](const std::string& path) { tavrin_test::write_file(path, xml); };
    // Cancelled: nothing asked of the device.
    bool saved = false;
    EXPECT_FALSE(SaveCameraFeaturesAsHtml(
        nullptr, prompts, "KR7.XML", [&](const std::string&) { saved = true; }, ""));
    EXPECT_FALSE(saved);
    ASSERT_EQ(prompts.asked.size(), 1);
    // The page's name comes from the description's: KR7.XML is put in lower case and its ending
    // replaced by .html.
    EXPECT_EQ(prompts.asked[0],
              "save Save Device HTML kr7.html GenICam HTML Files (*.html);;All files (*)");

    prompts.save_answers.push_back(QString::fromStdString(user / "kr7.html"));
    EXPECT_TRUE(SaveCameraFeaturesAsHtml(nullptr, prompts, "KR7.XML", save, ""));
    // The '<' and '&' of the description's text must arrive escaped, or a browser would take them
    // for markup.
    EXPECT_NE(tavrin_test::read_file(user / "kr7.html").find("(&lt;1 ms &amp; lossless)"),
              std::string::npos);
    EXPECT_TRUE(prompts.messages.empty());

    // A description that does not parse: the reason in an error box, no page.
    prompts.save_answers.push_back(QString::fromStdString(user / "bad.html"));
    // The root tag is never closed, so parsing fails after the target was chosen but before any
    // page may be written.
    EXPECT_FALSE(SaveCameraFeaturesAsHtml(
        nullptr, prompts, "KR7.xml",
        [](const std::string& path) { tavrin_test::write_file(path, "<RegisterDescription"); },
        ""));
    ASSERT_EQ(prompts.messages.size(), 1u);
    EXPECT_EQ(prompts.messages[0].title, "VZ Tavrin 2.50");
    EXPECT_TRUE(prompts.messages[0].text.contains("could not be parsed"));
    EXPECT_FALSE(std::filesystem::exists(user / "bad.html"));
}

} // namespace
