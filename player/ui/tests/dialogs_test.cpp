// The player's dialogs under the offscreen platform, their prompts answered by a recorder.
#include "tavrin_ui/buffer_options_dlg.h"
#include "tavrin_ui/event_monitor_dlg.h"
#include "tavrin_ui/filtering_dlg.h"
#include "tavrin_ui/image_save_dlg.h"
#include "tavrin_ui/setup_dlg.h"

#include "platform/clock.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QSpinBox>
#include <QStyle>
#include <QStyleOption>
#include <QTextDocument>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <cstdlib>
#include <deque>
#include <filesystem>

using namespace tavrin;

namespace {

int argc = 1;
char arg0[] = "tavrin_ui_tests";
char* argv[] = {arg0, nullptr};
QApplication* app() {
    static QApplication* a = new QApplication(argc, argv);
    return a;
}

struct RecordingPrompt : IPrompt {
    struct Box {
        std::string text, caption;
        Icon icon;
        Buttons buttons;
    };
    Answer MessageBox(QWidget*, const std::string& text, const std::string& caption, Icon icon,
                      Buttons buttons) override {
        boxes.push_back({text, caption, icon, buttons});
        return buttons == YesNo ? (yes ? AnswerYes : AnswerNo) : AnswerOk;
    }
    bool ChooseSaveFile(QWidget*, const std::string& current, const std::string& filter,
                        std::string& chosen) override {
        asked.push_back(current + "|" + filter);
        if (answer.empty())
            return false;
        chosen = answer;
        return true;
    }
    bool ChooseFolder(QWidget*, const std::string& title, std::string& chosen) override {
        asked.push_back(title);
        if (answer.empty())
            return false;
        chosen = answer;
        return true;
    }
    std::vector<Box> boxes;
    std::vector<std::string> asked;
    std::string answer;
    bool yes = false;
};

class DialogTest : public ::testing::Test {
protected:
    void SetUp() override { app(); }
    RecordingPrompt prompt_;
};

template <class T>
T* item(TavrinDialog& d, int id) {
    T* w = d.Item<T>(id);
    EXPECT_NE(w, nullptr) << id;
    return w;
}

TEST_F(DialogTest, SetupMonitorRoleBecomesRoleZero) {
    tavrin::Setup setup;
    setup.SetRole(RoleMonitor);
    SetupDlg dlg(setup, nullptr, &prompt_);
    EXPECT_EQ(dlg.objectName(), "");
    EXPECT_TRUE(item<QRadioButton>(dlg, SetupDlg::IDC_ROLE_CTRLDATA)->isChecked());
    EXPECT_EQ(item<QLineEdit>(dlg, SetupDlg::IDC_MULTICAST_IP)->text(), "239.192.1.1");
    EXPECT_EQ(SetupDlg::AddressText("239.192.1.1"), "239.192.  1.  1");
    EXPECT_EQ(SetupDlg::AddressOf("10. 0.  .7"), "10.0.0.7");
    EXPECT_TRUE(dlg.OnOK());
    EXPECT_EQ(setup.GetRole(), RoleCtrlData);
    EXPECT_EQ(setup.GetMulticastIP(), "239.192.1.1");
    EXPECT_EQ(setup.GetMulticastPort(), 1042);
    EXPECT_TRUE(prompt_.boxes.empty());
}

TEST_F(DialogTest, SetupChannelRangeAndControllerRole) {
    tavrin::Setup setup;
    SetupDlg dlg(setup, nullptr, &prompt_);
    item<QLineEdit>(dlg, SetupDlg::IDC_CHANNEL)->setText("512");
    EXPECT_FALSE(dlg.OnOK());
    ASSERT_EQ(prompt_.boxes.size(), 1u);
    EXPECT_EQ(prompt_.boxes[0].text,
              "Default channel out of range. It must be between 0 and 511 inclusively.");
    EXPECT_EQ(prompt_.boxes[0].caption, "Tavrin");
    item<QLineEdit>(dlg, SetupDlg::IDC_CHANNEL)->setText("511");
    EXPECT_TRUE(dlg.OnOK());
    EXPECT_EQ(setup.GetDefaultChannel(), 511);
    item<QLineEdit>(dlg, SetupDlg::IDC_UNICAST_PORT)->setText("port");
    EXPECT_FALSE(dlg.OnOK());
    EXPECT_EQ(prompt_.boxes.back().text, "Error parsing unicast port.");

    // Controller: unicast other, no channel.
    item<QRadioButton>(dlg, SetupDlg::IDC_ROLE_CTRL)->click();
    EXPECT_TRUE(item<QRadioButton>(dlg, SetupDlg::IDC_UNICAST_OTHER)->isChecked());
    EXPECT_FALSE(dlg.GetDlgItem(SetupDlg::IDC_CHANNEL)->isEnabled());
    EXPECT_FALSE(dlg.GetDlgItem(SetupDlg::IDC_UNICAST_AUTO)->isEnabled());
    EXPECT_TRUE(dlg.GetDlgItem(SetupDlg::IDC_UNICAST_IP)->isEnabled());
    EXPECT_FALSE(dlg.GetDlgItem(SetupDlg::IDC_MULTICAST_IP)->isEnabled());
    item<QLineEdit>(dlg, SetupDlg::IDC_UNICAST_IP)->setText("10.1.2.3");
    item<QLineEdit>(dlg, SetupDlg::IDC_UNICAST_PORT)->setText("4000");
    EXPECT_TRUE(dlg.OnOK());
    EXPECT_EQ(setup.GetRole(), RoleCtrl);
    EXPECT_EQ(setup.GetDestination(), DestinationUnicastOther);
    EXPECT_EQ(setup.GetUnicastIP(), "10.1.2.3");
    EXPECT_EQ(setup.GetUnicastPort(), 4000);
}

TEST_F(DialogTest, SetupWhileConnectedStoresNothing) {
    tavrin::Setup setup;
    setup.SetEditingAllowed(false);
    SetupDlg dlg(setup, nullptr, &prompt_);
    EXPECT_FALSE(dlg.GetDlgItem(SetupDlg::IDC_ROLE_CTRL)->isEnabled());
    item<QLineEdit>(dlg, SetupDlg::IDC_CHANNEL)->setText("9");
    EXPECT_TRUE(dlg.OnOK());
    EXPECT_EQ(setup.GetDefaultChannel(), 0);
}

// Every control of a group lies inside the group's frame, below its title, as the style draws it.
void ExpectInsideTheirGroups(QWidget& dialog) {
    for (QGroupBox* group : dialog.findChildren<QGroupBox*>()) {
        QStyleOptionGroupBox option;
        option.initFrom(group);
        option.text = group->title();
        option.subControls = QStyle::SC_GroupBoxLabel | QStyle::SC_GroupBoxFrame;
        const QRect inside = group->style()->subControlRect(QStyle::CC_GroupBox, &option,
                                                            QStyle::SC_GroupBoxContents, group);
        for (QWidget* w : group->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
            EXPECT_TRUE(inside.contains(w->geometry()))
                << group->title().toStdString() << ": " << w->objectName().toStdString();
    }
}

// Each label is greyed with its field, whichever role and destination are chosen; every row
// lies inside its group.
TEST_F(DialogTest, SetupLabelsFollowTheirFieldsAndRowsStayInTheirGroups) {
    tavrin::Setup setup;
    SetupDlg dlg(setup, nullptr, &prompt_);
    dlg.show();
    ExpectInsideTheirGroups(dlg);
    const std::pair<int, int> labelled[] = {
        {SetupDlg::IDC_SPECIFIC_PORT_LABEL, SetupDlg::IDC_SPECIFIC_PORT},
        {SetupDlg::IDC_UNICAST_IP_LABEL, SetupDlg::IDC_UNICAST_IP},
        {SetupDlg::IDC_UNICAST_PORT_LABEL, SetupDlg::IDC_UNICAST_PORT},
        {SetupDlg::IDC_MULTICAST_IP_LABEL, SetupDlg::IDC_MULTICAST_IP},
        {SetupDlg::IDC_MULTICAST_PORT_LABEL, SetupDlg::IDC_MULTICAST_PORT},
        {SetupDlg::IDC_CHANNEL_LABEL, SetupDlg::IDC_CHANNEL},
    };
    for (const int role :
         {SetupDlg::IDC_ROLE_CTRLDATA, SetupDlg::IDC_ROLE_CTRL, SetupDlg::IDC_ROLE_DATA})
        for (const int destination : {SetupDlg::IDC_UNICAST_AUTO, SetupDlg::IDC_UNICAST_SPECIFIC,
                                      SetupDlg::IDC_UNICAST_OTHER, SetupDlg::IDC_MULTICAST}) {
            item<QRadioButton>(dlg, role)->click();
            item<QRadioButton>(dlg, destination)->click();
            for (const auto& [label, field] : labelled)
                EXPECT_EQ(dlg.GetDlgItem(label)->isEnabled(), dlg.GetDlgItem(field)->isEnabled())
                    << "role " << role << ", destination " << destination << ": label " << label;
        }
    item<QRadioButton>(dlg, SetupDlg::IDC_ROLE_CTRLDATA)->click();
    item<QRadioButton>(dlg, SetupDlg::IDC_UNICAST_AUTO)->click();
    EXPECT_FALSE(dlg.GetDlgItem(SetupDlg::IDC_SPECIFIC_PORT_LABEL)->isEnabled());
    item<QRadioButton>(dlg, SetupDlg::IDC_UNICAST_SPECIFIC)->click();
    EXPECT_TRUE(dlg.GetDlgItem(SetupDlg::IDC_SPECIFIC_PORT_LABEL)->isEnabled());
    // The buttons below the groups.
    for (const int id : {SetupDlg::IDOK, SetupDlg::IDCANCEL})
        for (QGroupBox* group : dlg.findChildren<QGroupBox*>())
            EXPECT_GT(dlg.GetDlgItem(id)->y(), group->geometry().bottom()) << id;
}

TEST_F(DialogTest, BufferOptionsChecksItsFields) {
    BufferOptions options;
    int applied = 0;
    BufferOptionsPlayer player;
    player.isStreamOpen = [] { return true; };
    player.applyBufferOptions = [&] {
        ++applied;
        return PvResult(PvResult::Code::OUT_OF_MEMORY,
                        "Pipeline.cpp:12 Could not change pipeline configuration");
    };
    BufferOptionsDlg dlg(options, player, nullptr, &prompt_);
    EXPECT_EQ(item<QLineEdit>(dlg, BufferOptionsDlg::IDC_COUNT)->text(), "16");
    const std::pair<const char*, const char*> bad[] = {
        {"0", "Buffer count cannot be zero."},
        {"-1", "Invalid buffer count value."},
        {"many", "Invalid buffer count value."},
    };
    for (const auto& [text, message] : bad) {
        item<QLineEdit>(dlg, BufferOptionsDlg::IDC_COUNT)->setText(text);
        EXPECT_FALSE(dlg.OnOK());
        EXPECT_EQ(prompt_.boxes.back().text, message);
        EXPECT_EQ(prompt_.boxes.back().caption, "Error");
    }
    EXPECT_EQ(options.GetBufferCount(), 16u);

    // A valid count is stored even when the size is bad.
    item<QLineEdit>(dlg, BufferOptionsDlg::IDC_COUNT)->setText("256");
    item<QLineEdit>(dlg, BufferOptionsDlg::IDC_SIZE)->setText("0");
    EXPECT_FALSE(dlg.OnOK());
    EXPECT_EQ(prompt_.boxes.back().text, "Default buffer size cannot be zero.");
    EXPECT_EQ(options.GetBufferCount(), 256u);

    // The memory warning declined: values stored, dialog stays, nothing applied.
    item<QLineEdit>(dlg, BufferOptionsDlg::IDC_SIZE)->setText("4194304");
    EXPECT_FALSE(dlg.OnOK());
    EXPECT_EQ(prompt_.boxes.back().caption, "Warning");
    EXPECT_EQ(prompt_.boxes.back().text.substr(0, 6), "1.0 GB");
    EXPECT_EQ(options.GetDefaultBufferSize(), 4194304u);
    EXPECT_EQ(applied, 0);
    // Accepted: applied; the failure is shown and the dialog still closes.
    prompt_.yes = true;
    EXPECT_TRUE(dlg.OnOK());
    EXPECT_EQ(applied, 1);
    EXPECT_EQ(prompt_.boxes.back().text,
              "OUT_OF_MEMORY\r\n\r\nCould not change pipeline configuration\r\n");
}

// A dialog placed in dialog units whose texts need more room than the units give.
class CrampedDialog : public TavrinDialog {
public:
    CrampedDialog() : TavrinDialog(nullptr, "Cramped", 120, 110, nullptr) {
        group = Add(new QGroupBox("Group", this), -1, 4, 4, 112, 50);
        help = Add(new QLabel(QString("Words that wrap. ").repeated(12), group), 1, 4, 12, 100, 8);
        help->setWordWrap(true);
        inside = Add(new QCheckBox("Below", group), 2, 4, 30, 60, 10);
        below = Add(new QPushButton("Auto Configure", this), 3, 4, 60, 40, 14);
        beside = Add(new QLabel("Beside", this), 4, 80, 10, 30, 8);
    }
    QGroupBox* group;
    QLabel *help, *beside;
    QCheckBox* inside;
    QPushButton* below;
};

// Before it first shows, a wrapped text gets the lines it needs: it grows, what lies below it
// moves down by as much (inside its group and below the group), the group and the dialog grow,
// and what lies beside it stays. A button's text gets its width.
TEST_F(DialogTest, PlacedTextsGetTheRoomTheyNeed) {
    CrampedDialog d;
    const QRect help = d.help->geometry(), inside = d.inside->geometry(),
                group = d.group->geometry(), below = d.below->geometry(),
                beside = d.beside->geometry();
    const int dialog = d.height();
    const int margin = d.below->style()->pixelMetric(QStyle::PM_ButtonMargin, nullptr, d.below);
    const int button_text = d.below->fontMetrics().horizontalAdvance(d.below->text()) + 2 * margin;
    ASSERT_LT(below.width(), button_text) << "the button's text fitted: no case";
    d.show();
    ASSERT_GT(d.help->height(), help.height()) << "the text fitted without room: no case";
    const int dy = d.help->height() - help.height();
    EXPECT_EQ(d.help->height(), d.help->heightForWidth(d.help->width()));
    EXPECT_EQ(d.inside->y(), inside.y() + dy);
    EXPECT_EQ(d.group->height(), group.height() + dy);
    EXPECT_EQ(d.below->y(), below.y() + dy);
    EXPECT_EQ(d.beside->y(), beside.y());
    EXPECT_EQ(d.height(), dialog + dy);
    EXPECT_GE(d.below->width(), button_text);
    EXPECT_TRUE(d.rect().contains(d.below->geometry()));
    EXPECT_TRUE(d.rect().contains(d.group->geometry()));
}

// Buffer Options: every help text whole inside its group, the groups one below the other, the
// buttons below them, all inside the dialog.
TEST_F(DialogTest, BufferOptionsHelpTextsAreShownWhole) {
    BufferOptions options;
    BufferOptionsDlg dlg(options, BufferOptionsPlayer{}, nullptr, &prompt_);
    dlg.show();
    int last_bottom = 0;
    for (const int id : {BufferOptionsDlg::IDC_COUNT_HELP, BufferOptionsDlg::IDC_SIZE_HELP,
                         BufferOptionsDlg::IDC_AUTO_RESIZE_HELP}) {
        SCOPED_TRACE(id);
        auto* help = item<QLabel>(dlg, id);
        ASSERT_NE(help, nullptr);
        EXPECT_GE(help->height(), help->heightForWidth(help->width()));
        auto* group = qobject_cast<QGroupBox*>(help->parentWidget());
        ASSERT_NE(group, nullptr);
        EXPECT_TRUE(group->rect().contains(help->geometry()));
        EXPECT_GE(group->y(), last_bottom);
        last_bottom = group->geometry().bottom();
        EXPECT_TRUE(dlg.rect().contains(group->geometry()));
    }
    for (const int id : {BufferOptionsDlg::IDOK, BufferOptionsDlg::IDCANCEL}) {
        EXPECT_GT(dlg.GetDlgItem(id)->y(), last_bottom);
        EXPECT_TRUE(dlg.rect().contains(dlg.GetDlgItem(id)->geometry()));
    }
}

// The gains in the desktop's notation, the sliders and spins in step with them, and the lists and
// the enabling rule. Run in the C and in a German locale.
TEST_F(DialogTest, FilteringScales) {
    const QString point = QLocale().decimalPoint();
    const auto local = [&](const char* text) { return QString(text).replace('.', point); };
    ImageFiltering filtering;
    filtering.SetRGBFilterEnabled(true);
    FilteringDlg dlg(filtering, nullptr);
    auto* edit = item<QLineEdit>(dlg, FilteringDlg::IDC_RED_GAIN);
    auto* slider = item<QSlider>(dlg, FilteringDlg::IDC_RED_GAIN_SLIDER);
    auto* spin = item<QSpinBox>(dlg, FilteringDlg::IDC_RED_GAIN_SPIN);
    EXPECT_EQ(edit->text(), local("1.000"));
    EXPECT_EQ(slider->value(), 351);
    EXPECT_EQ(spin->value(), 10);
    // What a slider or spin writes into the edit is applied at once.
    slider->setValue(0);
    EXPECT_EQ(edit->text(), local("0.000"));
    EXPECT_DOUBLE_EQ(filtering.GetRGBFilter().GetGainR(), 0);
    slider->setValue(1000);
    EXPECT_EQ(edit->text(), local("16.000"));
    EXPECT_EQ(slider->value(), 1000); // the edit's echo leaves the slider where it was moved
    EXPECT_EQ(spin->value(), 160);
    EXPECT_DOUBLE_EQ(filtering.GetRGBFilter().GetGainR(), 16);
    spin->setValue(5);
    EXPECT_EQ(edit->text(), local("0.500"));
    EXPECT_DOUBLE_EQ(filtering.GetRGBFilter().GetGainR(), 0.5);
    EXPECT_EQ(slider->value(), GainToSliderPosition(0.5));
    auto* offset_slider = item<QSlider>(dlg, FilteringDlg::IDC_GREEN_OFFSET_SLIDER);
    offset_slider->setValue(0);
    EXPECT_EQ(item<QLineEdit>(dlg, FilteringDlg::IDC_GREEN_OFFSET)->text(), "-255");
    offset_slider->setValue(510);
    EXPECT_EQ(item<QLineEdit>(dlg, FilteringDlg::IDC_GREEN_OFFSET)->text(), "255");
    EXPECT_EQ(filtering.GetRGBFilter().GetOffsetG(), 255);

    // Lists and the enabling rule.
    item<QComboBox>(dlg, FilteringDlg::IDC_BAYER)->setCurrentIndex(1);
    EXPECT_EQ(filtering.GetBayerFilter(), 2);
    EXPECT_EQ(item<QComboBox>(dlg, FilteringDlg::IDC_TAP)->itemText(0), "Disabled");
    item<QCheckBox>(dlg, FilteringDlg::IDC_RGB_ENABLED)->click();
    EXPECT_FALSE(filtering.IsRGBFilterEnabled());
    EXPECT_FALSE(edit->isEnabled());
    EXPECT_FALSE(dlg.GetDlgItem(FilteringDlg::IDC_DARK)->isEnabled());
    EXPECT_TRUE(dlg.GetDlgItem(FilteringDlg::IDC_BAYER)->isEnabled());
}

// A gain typed into its edit is taken when the typing ends (Return), whole: in the desktop's
// notation or in the point form, never read up to a character it cannot take. Nothing is applied
// while the keys come ("2.5" typed on a German desktop never sets 2); a text that is no gain
// shows in red and leaves the gain, the slider and the spin as they were. Run in the C and in a
// German locale.
TEST_F(DialogTest, FilteringGainsAreTakenWholeWhenTypingEnds) {
    const bool comma = QLocale().decimalPoint() == QLatin1Char(',');
    const struct {
        const char* typed;
        double taken; // -1: refused
    } cases[] = {
        {"2.5", 2.5},              // the point form, on every desktop
        {"2,5", comma ? 2.5 : -1}, // the desktop's comma; a group separator elsewhere
        {"3", 3},                  // no separator at all
        {"0.125", 0.125},          // more digits than the edit shows
        {"1.000,5", -1},           // both separators
        {"2.5x", -1},              // a letter after the number
        {"", -1},                  // nothing
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        ImageFiltering filtering;
        filtering.SetRGBFilterEnabled(true);
        FilteringDlg dlg(filtering, nullptr);
        auto* edit = item<QLineEdit>(dlg, FilteringDlg::IDC_RED_GAIN);
        auto* slider = item<QSlider>(dlg, FilteringDlg::IDC_RED_GAIN_SLIDER);
        auto* spin = item<QSpinBox>(dlg, FilteringDlg::IDC_RED_GAIN_SPIN);
        const QColor normal = edit->palette().color(QPalette::Text);
        edit->selectAll();
        QTest::keyClick(edit, Qt::Key_Backspace);
        QTest::keyClicks(edit, c.typed);
        EXPECT_EQ(edit->text(), c.typed);
        EXPECT_DOUBLE_EQ(filtering.GetRGBFilter().GetGainR(), 1) << "applied while typing";
        EXPECT_EQ(spin->value(), 10);
        EXPECT_EQ(slider->value(), 351);
        // The offsets' change applies every edit, but not a gain still being typed.
        item<QLineEdit>(dlg, FilteringDlg::IDC_RED_OFFSET)->setText("7");
        EXPECT_DOUBLE_EQ(filtering.GetRGBFilter().GetGainR(), 1) << "taken before Return";
        QTest::keyClick(edit, Qt::Key_Return);
        const double expected = c.taken >= 0 ? c.taken : 1;
        EXPECT_DOUBLE_EQ(filtering.GetRGBFilter().GetGainR(), expected);
        EXPECT_EQ(spin->value(), GainToSpinPosition(expected));
        EXPECT_EQ(slider->value(), GainToSliderPosition(expected));
        if (c.taken >= 0 || *c.typed == '\0')
            EXPECT_EQ(edit->palette().color(QPalette::Text), normal);
        else
            EXPECT_NE(edit->palette().color(QPalette::Text), normal) << "not shown refused";
    }
}

// Leaving a gain edit that was not typed into takes nothing: a gain with more digits than the edit
// shows (white balance computes such gains) keeps them.
TEST_F(DialogTest, FilteringKeepsAGainWhoseEditWasOnlyLeft) {
    ImageFiltering filtering;
    filtering.SetRGBFilterEnabled(true);
    filtering.GetRGBFilter().SetGainG(1.23456);
    FilteringDlg dlg(filtering, nullptr);
    auto* edit = item<QLineEdit>(dlg, FilteringDlg::IDC_GREEN_GAIN);
    QTest::keyClick(edit, Qt::Key_Return);
    EXPECT_DOUBLE_EQ(filtering.GetRGBFilter().GetGainG(), 1.23456);
}

// Pixels of the histogram control at 128 x 40.
QImage render(HistogramCtrl& h) {
    QImage image(128, 40, QImage::Format_RGB32);
    image.fill(Qt::magenta);
    h.Render(image);
    return image;
}

TEST_F(DialogTest, HistogramPixels) {
    PvRangeFilter range;
    HistogramCtrl histogram(range);
    EXPECT_EQ(histogram.TimerInterval(), 100);
    // Disabled: only the background.
    QImage image = render(histogram);
    const QRgb background = histogram.palette().color(QPalette::Window).rgb();
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            ASSERT_EQ(image.pixel(x, y), background);

    // Enabled without counts: black, no bars, no lines at 0 and 255.
    range.SetEnabled(true);
    image = render(histogram);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            ASSERT_EQ(image.pixel(x, y), qRgb(0, 0, 0));

    // Counts of one level: a bar of its grey, and green lines at dark and light.
    PvBuffer buffer;
    buffer.GetImage()->Alloc(16, 16, PvPixelMono8);
    std::fill_n(buffer.GetDataPointer(), 256, 199);
    buffer.SetAcquired(256);
    range.Process(&buffer);
    range.SetDark(64);
    range.SetLight(192);
    image = render(histogram);
    const int bar_x = 100; // a column whose bin is 199
    ASSERT_EQ(255 * bar_x / 128, 199);
    EXPECT_EQ(image.pixel(bar_x, 39), qRgb(64, 64, 64)); // outside dark..light
    EXPECT_EQ(image.pixel(bar_x, 0), qRgb(0, 0, 0));     // the bar is 1/1.2 of the height
    EXPECT_EQ(image.pixel(64 * 128 / 255, 0), qRgb(0, 255, 0));
    EXPECT_EQ(image.pixel(192 * 128 / 255, 20), qRgb(0, 255, 0));
    EXPECT_EQ(image.pixel(10, 39), qRgb(0, 0, 0));
}

TEST_F(DialogTest, EventMonitorShowsTheNewestLines) {
    LogBuffer log;
    EventMonitorDlg dlg(log, nullptr, &prompt_);
    EXPECT_EQ(dlg.minimumSize(), QSize(480, 200));
    auto* edit = item<QPlainTextEdit>(dlg, EventMonitorDlg::IDC_LOG);
    EXPECT_EQ(edit->font().family(), "Courier New");
    EXPECT_EQ(edit->font().pixelSize(), 14);
    EXPECT_FALSE(dlg.IsTimerRunning());
    dlg.show();
    EXPECT_TRUE(dlg.IsTimerRunning());
    dlg.hide();
    EXPECT_FALSE(dlg.IsTimerRunning());

    for (int i = 0; i < 1030; ++i)
        log.AddLine("line " + std::to_string(i));
    dlg.OnTimer();
    const QString text = edit->toPlainText();
    EXPECT_FALSE(text.contains("line 5\n"));
    EXPECT_TRUE(text.contains("line 6\n"));
    EXPECT_TRUE(text.contains("line 1029"));

    // Past 0x40000 characters, each append takes as much from the start as the widget holds
    // of it (a line break is one character there): the log keeps its size and its newest line.
    const auto held = [edit] { return edit->document()->characterCount() - 1; };
    dlg.OnTimer(); // nothing pending: nothing changes
    EXPECT_EQ(dlg.ShownCharacters(), held());
    int trimmed = -1; // what the widget held after the first trim
    for (int tick = 0; tick < 40; ++tick) {
        for (int i = 0; i < 100; ++i)
            log.AddLine(std::string(1, char('a' + tick % 26)) + std::string(90, 'x'));
        const int before = held();
        dlg.OnTimer();
        ASSERT_EQ(dlg.ShownCharacters(), held()) << tick;
        ASSERT_LE(held(), EventMonitorDlg::kShownLimit) << tick;
        ASSERT_TRUE(edit->toPlainText().endsWith(QString(1, QChar('a' + tick % 26)) +
                                                 QString(90, 'x') + "\n"))
            << tick;
        if (trimmed >= 0) {
            ASSERT_EQ(held(), trimmed) << "the log shrinks at tick " << tick;
        } else if (held() == before) {
            trimmed = held();
        }
    }
    EXPECT_GT(trimmed, EventMonitorDlg::kShownLimit - 11000);
    // One append larger than all the widget may show keeps the appended lines.
    for (int i = 0; i < 1024; ++i)
        log.AddLine(std::string(300, 'y'));
    dlg.OnTimer();
    EXPECT_GT(held(), EventMonitorDlg::kShownLimit);
    EXPECT_EQ(edit->toPlainText().count(QString(300, 'y') + "\n"), 1024);

    // Switches and the enabling rule.
    EXPECT_FALSE(dlg.GetDlgItem(EventMonitorDlg::IDC_CHUNK)->isEnabled());
    item<QCheckBox>(dlg, EventMonitorDlg::IDC_BUFFER_ALL)->click();
    EXPECT_TRUE(log.bufferAllEnabled);
    EXPECT_TRUE(dlg.GetDlgItem(EventMonitorDlg::IDC_CHUNK)->isEnabled());
    EXPECT_FALSE(dlg.GetDlgItem(EventMonitorDlg::IDC_BROWSE)->isEnabled());
    item<QCheckBox>(dlg, EventMonitorDlg::IDC_SAVE_TO_FILE)->click();
    EXPECT_TRUE(log.IsWriteToFile());
    const std::string events = ::testing::TempDir() + "events.txt";
    prompt_.answer = events;
    qobject_cast<QAbstractButton*>(dlg.GetDlgItem(EventMonitorDlg::IDC_BROWSE))->click();
    EXPECT_EQ(log.GetFileName(), events);
    EXPECT_EQ(item<QLineEdit>(dlg, EventMonitorDlg::IDC_FILE_NAME)->text().toStdString(), events);
    log.SetWriteToFile(false);

    // Resizing moves the right column and grows the log.
    dlg.show();
    const QPoint serial = dlg.GetDlgItem(EventMonitorDlg::IDC_SERIAL)->pos();
    const QSize log_size = edit->size();
    dlg.resize(dlg.width() + 40, dlg.height() + 30);
    QApplication::processEvents();
    EXPECT_EQ(dlg.GetDlgItem(EventMonitorDlg::IDC_SERIAL)->pos(), serial + QPoint(40, 0));
    EXPECT_EQ(edit->size(), log_size + QSize(40, 30));
    dlg.hide();
}

// "All buffer events" at 100 frames a second for five minutes: once the log reaches its size the
// document stays there, and no undo history builds up behind it.
TEST_F(DialogTest, EventMonitorStaysBoundedWhileBufferEventsStream) {
    platform::clock::VirtualClockScope clock(0);
    LogBuffer log;
    log.bufferAllEnabled = true;
    EventMonitorDlg dlg(log, nullptr, &prompt_);
    auto* edit = item<QPlainTextEdit>(dlg, EventMonitorDlg::IDC_LOG);
    QTextDocument* document = edit->document();
    EXPECT_FALSE(document->isUndoRedoEnabled());
    int most = 0;
    std::uint64_t block_id = 0;
    for (int tick = 0; tick < 5 * 60 * 5; ++tick) {
        for (int frame = 0; frame < 20; ++frame) {
            log.AddLine("Buffer " + std::to_string(++block_id) + ": OK");
            platform::clock::sleep_ms(10);
        }
        dlg.OnTimer();
        const int held = document->characterCount() - 1;
        ASSERT_LE(held, EventMonitorDlg::kShownLimit) << tick;
        ASSERT_EQ(document->availableUndoSteps(), 0) << tick;
        if (tick == 5 * 60 * 5 / 2) {
            // Two and a half minutes in, the log has long been full: from here on it keeps
            // its size.
            most = held;
            ASSERT_GT(most, EventMonitorDlg::kShownLimit - 1000);
        } else if (most > 0) {
            ASSERT_LE(std::abs(held - most), 40) << tick;
        }
    }
    EXPECT_TRUE(edit->toPlainText().endsWith("Buffer " + QString::number(block_id) + ": OK\n"));

    // One append larger than the edit may hold keeps its newest characters, to the limit.
    for (int i = 0; i < 1024; ++i)
        log.AddLine(std::to_string(i) + std::string(1000, 'z'));
    dlg.OnTimer();
    EXPECT_EQ(document->characterCount() - 1, EventMonitorDlg::kTextLimit);
    EXPECT_EQ(dlg.ShownCharacters(), EventMonitorDlg::kTextLimit);
    EXPECT_TRUE(edit->toPlainText().endsWith("1023" + QString(1000, 'z') + "\n"));
    EXPECT_EQ(document->availableUndoSteps(), 0);
}

TEST_F(DialogTest, ErrorsDialogListsEveryError) {
    PvStringList errors;
    errors.Add("first");
    errors.Add("second");
    ErrorsDlg dlg(errors);
    EXPECT_EQ(dlg.windowTitle(), "VZ Tavrin");
    EXPECT_EQ(item<QPlainTextEdit>(dlg, ErrorsDlg::IDC_ERRORS)->toPlainText(),
              "first\n\nsecond\n\n");
}

TEST_F(DialogTest, ImageSavingOptions) {
    ImageFiltering filtering;
    ImageSaving saving(&filtering);
    saving.SetFormat(FormatRaw);
    ImageSaveDlg dlg(saving, nullptr, &prompt_);
    auto* format = item<QComboBox>(dlg, ImageSaveDlg::IDC_FORMAT);
    EXPECT_EQ(format->count(), 3); // no video writer
    EXPECT_EQ(format->currentIndex(), 2);
    EXPECT_FALSE(dlg.GetDlgItem(ImageSaveDlg::IDC_PATH)->isEnabled());
    item<QCheckBox>(dlg, ImageSaveDlg::IDC_ENABLED)->click();
    EXPECT_TRUE(dlg.GetDlgItem(ImageSaveDlg::IDC_PATH)->isEnabled());
    EXPECT_TRUE(dlg.GetDlgItem(ImageSaveDlg::IDC_MAX_RATE_VALUE)->isEnabled());
    EXPECT_FALSE(dlg.GetDlgItem(ImageSaveDlg::IDC_ONE_OUT_OF_VALUE)->isEnabled());
    EXPECT_FALSE(dlg.GetDlgItem(ImageSaveDlg::IDC_BITRATE)->isEnabled());

    item<QLineEdit>(dlg, ImageSaveDlg::IDC_PATH)->setText("");
    EXPECT_FALSE(dlg.OnOK());
    EXPECT_EQ(prompt_.boxes.back().text,
              "Location to save images is empty.  Please insert a valid path.");
    EXPECT_FALSE(saving.IsEnabled());
    item<QLineEdit>(dlg, ImageSaveDlg::IDC_PATH)->setText("/no/such/folder");
    EXPECT_FALSE(dlg.OnOK());
    EXPECT_EQ(prompt_.boxes.back().text,
              "The path \"/no/such/folder\" does not exist.  Please insert a valid path.");

    const std::string folder = ::testing::TempDir();
    prompt_.answer = folder;
    qobject_cast<QAbstractButton*>(dlg.GetDlgItem(ImageSaveDlg::IDC_BROWSE))->click();
    EXPECT_EQ(prompt_.asked.back(), "Save images to folder");
    item<QRadioButton>(dlg, ImageSaveDlg::IDC_ONE_OUT_OF)->click();
    item<QLineEdit>(dlg, ImageSaveDlg::IDC_ONE_OUT_OF_VALUE)->setText("7");
    item<QLineEdit>(dlg, ImageSaveDlg::IDC_MAX_RATE_VALUE)->setText("fast");
    format->setCurrentIndex(1);
    EXPECT_TRUE(dlg.OnOK());
    EXPECT_TRUE(saving.IsEnabled());
    EXPECT_EQ(saving.GetSavePath(), folder);
    EXPECT_EQ(saving.GetThrottleOption(), ThrottleOneOutOf);
    EXPECT_EQ(saving.GetOneOutOf(), 7u);
    EXPECT_EQ(saving.GetMaxRate(), 0u);
    EXPECT_EQ(saving.GetFormat(), FormatTIFF);
}

} // namespace
