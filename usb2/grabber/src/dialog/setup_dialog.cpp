// The setup dialog: its pages made and filled, settings read back, OK and Apply, the digital
// input timer, and the white balance.
#include "setup_dialog.h"

#include "../board_state.h"
#include "../fg_exports.h"
#include "../model.h"
#include "bayer_page.h"
#include "camera_link_widget.h"
#include "exposure_widget.h"
#include "io_signals_widget.h"
#include "page_support.h"
#include "prompt.h"
#include "setup_rules.h"
#include "size_offset_widget.h"
#include "trigger_widget.h"

#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>

#include <algorithm>

using namespace usb2grabber;
using namespace usb2grabber::dialog;

// Builds the setup window and carries values between its tabbed pages and the board's numbered
// parameters. The constructor leaves the pages unfilled, so readBackSettings has to follow before
// they show the board's values. The OK slot checks the pages and writes them back; Apply runs the
// same slot with keepOpen_ set, so both share one write path. From construction on, a 300 ms timer
// polls the digital inputs. Board access goes through state_, which detach() clears, so the slots
// that use it test it first. Closing is handed to Fg_closeDialog by closeEvent.
Fg_QuillnetCameraLinkBW_singleQtDialog::Fg_QuillnetCameraLinkBW_singleQtDialog(
    FgBoardState* state, QWidget* parent, const char* name, Qt::WindowFlags flags)
    : QWidget(parent, flags), state_(state), parent_(parent) {
    setObjectName(QString::fromLatin1(name));
    setObjectName(QStringLiteral("frmAppletSetup"));
    setFixedSize(400, 412);
    const ModelConstants& m = this_model();
    setWindowTitle(tr("Setup ") + QString::fromLatin1(m.maker) + QLatin1Char(' ') +
                   QString::fromLatin1(m.type));
    normal_ = arial(9, false);
    bold_ = arial(9, true);
    blue_ = with_text_colour(palette(), Qt::blue);
    black_ = with_text_colour(palette(), Qt::black);
    red_ = with_text_colour(palette(), Qt::red);

    port_label_ = new QLabel(this);
    port_label_->setObjectName(QStringLiteral("txtPort"));
    port_label_->setGeometry(25, 1, 110, 20);
    port_label_->setFont(arial(10, true));
    port_label_->setPalette(red_);

    tabs_ = new QTabWidget(this);
    tabs_->setObjectName(QStringLiteral("TabApplet"));
    tabs_->setGeometry(25, 20, 350, 350);

    // The pages start without a parent; addPage puts them under their tabs, and Qt's parent chain
    // then deletes them together with the dialog.
    cameraLink_ = new CameraLinkWidget(state_, nullptr, "frmCameraLink");
    addPage("tabCameraLink", tr("USB"), cameraLink_);
    // A model without this page has a null bayer_page. bayer_ then stays null, and the code that
    // reads, writes or balances colour tests it first.
    if (m.bayer_page) {
        auto* host = new QWidget;
        bayer_ = m.bayer_page(state_, host);
        addPage("tabBayer", tr("Bayer"), host);
        bayer_->onWhiteBalance([this] { DoWhiteBalance(); });
    }
    sizeOffset_ = new SizeOffsetWidget(state_, nullptr, "frmSizeOffset");
    addPage("tabAufnahme", tr("Display"), sizeOffset_);
    trigger_ = new TriggerWidget(state_, nullptr, "frmTriggerWidget");
    addPage("tabtrigger", tr("Trigger"), trigger_);
    // The exposure page is handed trigger_, so the trigger page has to be built before it.
    exposure_ = new ExposureWidget(state_, trigger_, nullptr, "frmExposureWidget");
    addPage("tabExposure", tr("Exposure"), exposure_);
    ioSignals_ = new ioSignalsWidget(nullptr, "frmioSignalsWidget");
    addPage("tabioSignalsWidget", tr("I/O Signals"), ioSignals_);

    // The frame's sizes are the least it takes: fonts wider than the ones it was drawn for make
    // the tab widget (every tab title shown, every page whole) and with it the frame larger.
    tabs_->setUsesScrollButtons(false);
    tabs_->tabBar()->setElideMode(Qt::ElideNone);
    // With a hint of at most 350 × 350 the frame keeps its drawn size: width 25 + 350 + 25 = 400,
    // buttons at y 20 + 350 + 7 = 377, height 377 + 35 = 412. A larger hint moves all of these
    // along.
    const QSize tabs = tabs_->minimumSizeHint().expandedTo(QSize(350, 350));
    tabs_->setGeometry(25, 20, tabs.width(), tabs.height());
    const int width = std::max(400, 25 + tabs.width() + 25), buttonsY = 20 + tabs.height() + 7;
    setFixedSize(width, buttonsY + 35);
    // Widths follow the translated text, with 70 as the least, so the buttons are made at x 0 and
    // get their real position once the widths are known.
    auto button = [this](const char* name, const QString& text, int x, int y) {
        auto* b = new QPushButton(text, this);
        b->setObjectName(QString::fromLatin1(name));
        b->setGeometry(x, y, std::max(70, b->sizeHint().width()), 25);
        return b;
    };
    // Right-aligned with the tab widget, 6 pixels apart, as in the frame's own size.
    apply_ = button("PushButtonUebernehmen", tr("Apply"), 0, buttonsY);
    cancel_ = button("PushButtonAbbrechen", tr("Cancel"), 0, buttonsY);
    ok_ = button("PushButtonOK", tr("OK"), 0, buttonsY);
    int right = 25 + tabs.width() + 3;
    // Works from right to left, so the list order is the reverse of the order on screen. With 350
    // wide tabs and 70 wide buttons, right starts at 378 and Apply lands at x 308, Cancel at 232
    // and OK at 156.
    for (QPushButton* b : {apply_, cancel_, ok_}) {
        right -= b->width();
        b->move(right, buttonsY);
        right -= 6;
    }
    connect(ok_, &QPushButton::clicked, this, &Fg_QuillnetCameraLinkBW_singleQtDialog::setOkButton);
    connect(cancel_, &QPushButton::clicked, this, &QWidget::close);
    connect(apply_, &QPushButton::clicked, this,
            &Fg_QuillnetCameraLinkBW_singleQtDialog::setUebernehmenButton);

    timer_ = new QTimer(this);
    connect(timer_, &QTimer::timeout, this,
            &Fg_QuillnetCameraLinkBW_singleQtDialog::digInTimerUpdate);
    timer_->start(300);
}

// Clears the board's record of its dialog, but just when that record still names this object, so
// another dialog's entry is not wiped. After detach() state_ is null and the board state is not
// touched.
Fg_QuillnetCameraLinkBW_singleQtDialog::~Fg_QuillnetCameraLinkBW_singleQtDialog() {
    // Also when the client's window takes the dialog with it.
    if (state_ && state_->dialog == this) {
        state_->dialog = nullptr;
        state_->dialogOpen = false;
    }
}

// Wraps a page in a new tab widget, which becomes its parent and so its owner. The page must
// already have its final size, because the tab's minimum size is taken from it here.
QWidget* Fg_QuillnetCameraLinkBW_singleQtDialog::addPage(const char* pageName, const QString& title,
                                                         QWidget* page) {
    auto* tab = new QWidget;
    tab->setObjectName(QString::fromLatin1(pageName));
    page->setParent(tab);
    page->move(5, 5);
    // The page whole, with its margin: the tab widget grows to this.
    tab->setMinimumSize(page->width() + 10, page->height() + 10);
    tabs_->addTab(tab, title);
    return tab;
}

// Stops the polling before dropping the pointer. From then on button clicks write nothing and the
// destructor leaves the board state alone, so that state may be freed before the dialog is.
void Fg_QuillnetCameraLinkBW_singleQtDialog::detach() {
    timer_->stop();
    state_ = nullptr;
}

// Reads the parameters into locals first and fills the pages afterwards. The numbers used here
// have to match the ones setOkButton writes, or a page would show one setting and change another.
void Fg_QuillnetCameraLinkBW_singleQtDialog::readBackSettings() {
    FgBoardState* s = state_;
    if (!s)
        return;
    const int32_t width = read_int(s, 100), height = read_int(s, 200), x = read_int(s, 300),
                  y = read_int(s, 400), exposure = read_int(s, 10020), inverted = read_int(s, 8200);
    const double fps = read_double(s, 90);
    const int32_t mode = read_int(s, 8100), source = read_int(s, 8110);
    const double hdSync = read_double(s, 10050);
    const int32_t timeout = read_int(s, 600), linkTyp = read_int(s, 11011),
                  startBit = read_int(s, 5020), firstPixel = read_int(s, 5028),
                  dval = read_int(s, 5025);
    const double strobe = read_double(s, 8700);
    const int32_t format = read_int(s, 700), maxWidth = read_int(s, 6100),
                  maxHeight = read_int(s, 6200);
    // Starts as zeros, so a call that fills nothing leaves four defined codes for the I/O page.
    // The array must hold four entries, one per control line.
    int32_t cc[4] = {};
    Fg_getParameter(s->owner, 14000, cc, port_);
    const int32_t digout = read_int(s, 14020), digin = read_int(s, 14010),
                  bayer = read_int(s, 13020), red = read_int(s, 13000), blue = read_int(s, 13010);
    // Read with the rest, shown on no page.
    for (int32_t id : {8102, 8112, 8115, 8104, 8113, 8116, 8118, 8730})
        read_int(s, id);
    read_double(s, 96);
    read_double(s, 10030);

    // Sizes start at 1 and offsets at 0. The step (8, 10, 4 or 1) steers the arrows but does not
    // restrict typing, which is why an odd width can still reach checkWidth().
    sizeOffset_->setParameterBreite(1, maxWidth, 8, width);
    sizeOffset_->setParameterHoehe(1, maxHeight, 10, height);
    sizeOffset_->setParameterXOffset(0, maxWidth, 4, x);
    sizeOffset_->setParameterYOffset(0, maxHeight, 1, y);
    cameraLink_->setCameraLinkTyp(linkTyp);
    cameraLink_->setStartBit(startBit);
    cameraLink_->setFirstpixel(firstPixel);
    cameraLink_->setDVAL(dval);
    // Format 1 is the 16 bit output; other formats clear the choice. setOkButton maps a cleared
    // choice back to 2 on a colour model and 3 otherwise.
    cameraLink_->set16BitOutput(format == 1 ? 1 : 0);
    if (bayer_) {
        bayer_->showBayerInit(bayer);
        bayer_->showScalingRed(red);
        bayer_->showScalingBlue(blue);
    }
    // The mode goes first, because setTrgInSrc ignores its value unless the page is already in
    // mode 2, and entering mode 2 may itself select input 0.
    trigger_->setTrgMode(mode);
    // The board holds the delay in µs while the page counts HD-sync periods: 100 µs at a period of
    // 25 µs shows as 4.
    trigger_->setStrobePulseDelay(strobe_periods(strobe, hdSync));
    trigger_->setTrgInSrc(source);
    trigger_->setTimeOut(timeout);
    exposure_->setExposure(exposure);
    exposure_->setExSyncInverted(inverted);
    // The exposure page takes whole hundredths, so a rate of 25.5 is passed as 2550.
    exposure_->setFramesPerSec(hundredths_of(fps));
    exposure_->setHDSync(hundredths_of(hdSync));
    ioSignals_->setcc0Checked(cc[0]);
    ioSignals_->setcc1Checked(cc[1]);
    ioSignals_->setcc2Checked(cc[2]);
    ioSignals_->setcc3Checked(cc[3]);
    ioSignals_->setDigin(digin);
    ioSignals_->setDigout(digout);
}

// The flag makes setOkButton return before it closes the window; setOkButton also clears it, so a
// later OK closes as usual.
void Fg_QuillnetCameraLinkBW_singleQtDialog::setUebernehmenButton() {
    keepOpen_ = true;
    setOkButton();
}

// Writes the pages to the board group by group. A value that fails its check skips just its own
// write, after which the remaining groups still go out. Without a board the writes are skipped
// altogether.
void Fg_QuillnetCameraLinkBW_singleQtDialog::setOkButton() {
    if (FgBoardState* s = state_) {
        // The check comes before the write because a refused width tells the user and puts the
        // board's value back on the page.
        if (sizeOffset_->checkWidth())
            write_int(s, 100, sizeOffset_->getParameterBreite());
        if (sizeOffset_->checkXOffset())
            write_int(s, 300, sizeOffset_->getParameterXOffset());
        if (sizeOffset_->checkHeight())
            write_int(s, 200, sizeOffset_->getParameterHoehe());
        write_int(s, 400, sizeOffset_->getParameterYOffset());

        // Clearing the 16 bit choice needs no check. Setting it has to pass check16Bit(), and on a
        // refusal the board keeps its present format.
        if (!cameraLink_->get16BitOutput())
            write_int(s, 700, this_model().colour ? 2 : 3);
        else if (cameraLink_->check16Bit())
            write_int(s, 700, 1);
        write_int(s, 11011, cameraLink_->getCameraLinkTyp());
        // The first pixel setting is written for dual tap alone; with a single tap the board keeps
        // its old value.
        if (cameraLink_->isDualTap())
            write_int(s, 5028, cameraLink_->getFirstpixel());
        write_int(s, 5020, cameraLink_->getStartBit());
        write_int(s, 5025, cameraLink_->getDVAL());

        if (bayer_) {
            write_int(s, 13020, bayer_->bayerInit());
            write_int(s, 13000, bayer_->scalingRed());
            write_int(s, 13010, bayer_->scalingBlue());
        }

        const int mode = trigger_->getTrgMode();
        write_int(s, 8100, mode);
        // This flag lives in the shared board state and is not sent as a parameter here. The
        // trigger page holds it true in every mode but 0.
        s->exsyncOn = trigger_->getExSyncOn() ? 1 : 0;
        // In modes 0 and 3 the board's strobe delay is left as it was.
        if (mode == 1 || mode == 2)
            write_double(s, 8700, trigger_->getStrobePulseDelay());
        // Time-out and input source are visible in mode 2 alone, so in other modes their hidden
        // values must not overwrite the board's.
        if (mode == 2) {
            write_int(s, 600, trigger_->getTimeOut());
            write_int(s, 8110, trigger_->getTrgInSrc());
        }

        // Mode 1 writes the frame rate along with exposure and period. Mode 2 leaves the rate out,
        // and modes 0 and 3 leave this whole group untouched.
        if (mode == 1) {
            write_double(s, 10050, exposure_->getHDSync());
            write_int(s, 10020, exposure_->getExposureTime());
            write_int(s, 8200, exposure_->getExSyncInverted());
            write_double(s, 90, exposure_->getFramesPerSec());
        } else if (mode == 2) {
            write_int(s, 10020, exposure_->getExposureTime());
            write_int(s, 8200, exposure_->getExSyncInverted());
            write_double(s, 10050, exposure_->getHDSync());
        }

        // The four control lines share one parameter and travel as one array, in the same index
        // order as readBackSettings unpacks them.
        int32_t cc[4] = {ioSignals_->getcc0Checked(), ioSignals_->getcc1Checked(),
                         ioSignals_->getcc2Checked(), ioSignals_->getcc3Checked()};
        Fg_setParameter(s->owner, 14000, cc, port_);
        write_int(s, 14020, ioSignals_->getDigout());
        // Reads the inputs again right after the output was written, so the page does not wait for
        // the next timer tick.
        ioSignals_->setDigin(read_int(s, 14010));
    }
    // Apply ends here. Resetting the flag first keeps it from turning the next OK into another
    // Apply.
    if (keepOpen_) {
        keepOpen_ = false;
        return;
    }
    // Polling ends before the close. close() stays the last statement because it leads through
    // closeEvent to the library, which destroys the dialog.
    timer_->stop();
    close();
}

void Fg_QuillnetCameraLinkBW_singleQtDialog::digInTimerUpdate() {
    if (state_)
        ioSignals_->setDigin(read_int(state_, 14010));
}

// Grabs one frame with both colour factors at 100, works out new ones and shows them on the Bayer
// page. The board gets its old factors back; the new ones reach it when the user presses OK or
// Apply.
void Fg_QuillnetCameraLinkBW_singleQtDialog::DoWhiteBalance() {
    FgBoardState* s = state_;
    if (!s || !bayer_)
        return;
    FgStruct* fg = s->owner;
    // Both factors are read before they are changed, since restore() needs the old values. The
    // time-out read here limits the wait for the picture.
    const int32_t width = read_int(s, 100), height = read_int(s, 200), red = read_int(s, 13000),
                  blue = read_int(s, 13010), timeout = read_int(s, 600);
    // Tested before anything is changed, so a refusal leaves the factors and a running acquisition
    // as they are.
    if (read_int(s, 24092) != 0) {
        prompt().information(this, QStringLiteral("Zentavo"),
                             tr("If grabbing is is active, it is not possible to set white "
                                "balancing !"));
        return;
    }
    // Neutral tables for the measurement.
    if (red != 100)
        write_int(s, 13000, 100);
    if (blue != 100)
        write_int(s, 13010, 100);
    // Once the factors may have been changed, each way out has to call this, or the board would
    // keep the neutral tables.
    auto restore = [&] {
        write_int(s, 13000, red);
        write_int(s, 13010, blue);
    };
    // Three bytes per pixel, widened to 64 bits before the multiplication: 640 × 480 gives 921600.
    const int64_t frame = 3 * static_cast<int64_t>(width) * height;
    // Room for two frames, whose total must fit the 32 bit size argument. At 20000 × 20000 a frame
    // is 1.2 billion bytes, so the doubled size is refused and memory stays null, as it does for a
    // zero size.
    void* memory = frame > 0 && 2 * frame <= INT32_MAX
                       ? Fg_AllocMemEx(fg, static_cast<int32_t>(2 * frame), 2)
                       : nullptr;
    if (!memory) {
        restore();
        return;
    }
    Fg_AcquireEx(fg, port_, 1, 1, memory);
    Fg_getImageEx(fg, 230, 1, port_, timeout, memory);
    // The pointer is fetched while the acquisition still exists, and a null here means there is no
    // picture to measure. Both paths below run after the stop, so the memory is not freed under a
    // running acquisition.
    const auto* picture = static_cast<const uint8_t*>(Fg_getImagePtrEx(fg, 1, port_, memory));
    Fg_stopAcquireEx(fg, port_, memory, 0);
    if (!picture) {
        Fg_FreeMemEx(fg, memory);
        restore();
        return;
    }
    // Has to finish before the memory is freed, because picture refers to the acquired frame and
    // is not a copy.
    const WhiteBalance factors = white_balance(picture, static_cast<size_t>(frame), width, height);
    Fg_FreeMemEx(fg, memory);
    bayer_->showScalingBlue(factors.blue);
    bayer_->showScalingRed(factors.red);
    restore();
}

// Cancel, Escape, OK and the window's own close button all arrive here. Ignoring the event keeps
// Qt from closing the window itself.
void Fg_QuillnetCameraLinkBW_singleQtDialog::closeEvent(QCloseEvent* e) {
    // The library closes and destroys the dialog, so its open flag and the window agree.
    e->ignore();
    if (state_)
        Fg_closeDialog(state_->owner);
}

// Escape with a modifier, such as Shift+Escape, counts as another key and goes to the parent.
// Without a parent the base class handles it.
void Fg_QuillnetCameraLinkBW_singleQtDialog::keyPressEvent(QKeyEvent* e) {
    // Escape closes it as its close button does; every other key is the client's.
    if (e->key() == Qt::Key_Escape && e->modifiers() == Qt::NoModifier)
        close();
    else if (parent_)
        QCoreApplication::sendEvent(parent_, e);
    else
        QWidget::keyPressEvent(e);
}
