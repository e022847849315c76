// The setup pages' slots and controls, inside the dialog of the colour library.
#include "../src/dialog/bayer_widget.h"
#include "../src/dialog/camera_link_widget.h"
#include "../src/dialog/exposure_widget.h"
#include "../src/dialog/io_signals_widget.h"
#include "../src/dialog/size_offset_widget.h"
#include "../src/dialog/trigger_widget.h"
#include "dialog_fixture.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QSlider>
#include <QSpinBox>
#include <QTabWidget>
#include <QTest>

#include <algorithm>

namespace usb2grabber::testing {
namespace {

using Pages = DialogTest;

// A null button counts as unchecked, so a control that was not found fails the expectation instead
// of crashing the run.
bool checked(QAbstractButton* b) {
    return b && b->isChecked();
}

// In these cases a single-tap code is the bit depth itself and a dual-tap code is the depth plus
// 100, so 110 means two taps of 10 bits. One page object goes through all of them, and each case
// must therefore undo what the one before it set.
TEST_F(Pages, CameraLinkTypeCodesSetTapFormatAndBitWindow) {
    open();
    auto* page = child<CameraLinkWidget>("frmCameraLink");
    auto* spin = child<QSpinBox>("SpinStartBit");
    auto* firstPixel = child<QGroupBox>("ButtonGroupFirstpixle");
    struct Case {
        int code;
        const char* tap;
        const char* format;
        bool firstPixelEnabled;
        // The spin box picks where an 8-bit window starts, so its maximum is the depth minus 8: 2
        // for 10 bits, 8 for 16 bits, and 0 for 8 bits, where nothing can be moved.
        int startBitMaximum;
        // This differs from the code only for 9, which selects the 8-bit button and therefore
        // reads back as 8.
        int readBack;
    };
    for (const Case& c : {Case{110, "RadioButtonDualTap", "RadioButton10Bit", true, 2, 110},
                          {9, "RadioButtonSingleTap", "RadioButton8Bit", false, 0, 8},
                          {14, "RadioButtonSingleTap", "RadioButton14Bit", false, 6, 14},
                          {112, "RadioButtonDualTap", "RadioButton12Bit", true, 4, 112},
                          {16, "RadioButtonSingleTap", "RadioButton16Bit", false, 8, 16}}) {
        // A nonzero start bit is put in place first, so that the 0 expected below shows the type
        // code resetting it. After code 9 the maximum is 0, so the box cannot take the 2 and the
        // next case starts from 0 anyway.
        page->setStartBit(2);
        page->setCameraLinkTyp(c.code);
        EXPECT_TRUE(checked(child<QRadioButton>(c.tap))) << c.code;
        EXPECT_TRUE(checked(child<QRadioButton>(c.format))) << c.code;
        EXPECT_EQ(firstPixel->isEnabled(), c.firstPixelEnabled) << c.code;
        EXPECT_EQ(spin->maximum(), c.startBitMaximum) << c.code;
        EXPECT_EQ(spin->value(), 0) << c.code;
        // The label showing the window is the last match for its name. With start bit 0 the window
        // spans bits 0 to 7 at every depth.
        EXPECT_EQ(page->findChildren<QLabel*>("txtStartBit").last()->text(), "D0...D7");
        EXPECT_EQ(page->getCameraLinkTyp(), c.readBack) << c.code;
    }
    // The last case left the page at single tap with 16 bits. Being disabled only bars the user:
    // code can still check a disabled button, which is why the 14-bit and dual-tap cases above
    // could be set from any state.
    EXPECT_FALSE(child<QRadioButton>("RadioButtonDualTap")->isEnabled());
    EXPECT_FALSE(child<QRadioButton>("RadioButton14Bit")->isEnabled());

    // Code 108 gives dual tap with 8 bits. Checking the 14-bit button then makes a pair that has
    // no code, and the getter answers -1 rather than 114.
    page->setCameraLinkTyp(108);
    child<QRadioButton>("RadioButton14Bit")->setChecked(true);
    EXPECT_EQ(page->getCameraLinkTyp(), -1) << "dual tap with 14 bit";
}

TEST_F(Pages, CameraLinkFirstPixelStartBitAndOutput) {
    open();
    auto* page = child<CameraLinkWidget>("frmCameraLink");
    auto* spin = child<QSpinBox>("SpinStartBit");
    page->setCameraLinkTyp(8);
    // The first-pixel choice is refused in single tap, so the type code has to be set before it.
    // The same call after code 110 takes effect.
    page->setFirstpixel(1);
    EXPECT_TRUE(checked(child<QRadioButton>("RadioButton1MSB"))) << "single tap keeps MSB";
    EXPECT_EQ(page->getFirstpixel(), 0);
    page->setCameraLinkTyp(110);
    page->setFirstpixel(1);
    EXPECT_EQ(page->getFirstpixel(), 1);
    EXPECT_TRUE(page->isDualTap());

    page->setCameraLinkTyp(12);
    // This too must follow the type code, which resets the start bit. For 12 bits the highest
    // start is 12 - 8 = 4, and the window then ends at bit 4 + 7 = 11.
    page->setStartBit(4);
    EXPECT_EQ(page->findChildren<QLabel*>("txtStartBit").last()->text(), "D4...D11");
    EXPECT_EQ(page->getStartBit(), 4);

    page->setStartBit(3);
    // Choosing 16-bit output from code locks the start bit but keeps its 3, so values loaded into
    // the page are not lost. Only a click, further down, sets it back to 0.
    page->set16BitOutput(1);
    EXPECT_EQ(spin->value(), 3);
    EXPECT_FALSE(spin->isEnabled());
    EXPECT_TRUE(page->get16BitOutput());
    auto* out8 = child<QCheckBox>("CheckBox8BitOutput");
    auto* out16 = child<QCheckBox>("CheckBox16BitOutput");
    dialog()->show();
    // The two output check boxes act as an exclusive pair: clicking the checked one does not clear
    // it, and clicking the other moves the mark over. A start bit can be chosen only while the
    // 8-bit box is checked.
    QTest::mouseClick(out16, Qt::LeftButton);
    EXPECT_TRUE(out16->isChecked()) << "a click on the checked box leaves it checked";
    EXPECT_EQ(spin->value(), 0) << "a user's choice resets the start bit";
    QTest::mouseClick(out8, Qt::LeftButton);
    EXPECT_TRUE(out8->isChecked());
    EXPECT_FALSE(out16->isChecked());
    EXPECT_TRUE(spin->isEnabled());
    QTest::mouseClick(out8, Qt::LeftButton);
    EXPECT_TRUE(out8->isChecked());

    page->setDVAL(1);
    EXPECT_EQ(page->getDVAL(), 1);
    // The 2 reads back as 0, so the value is neither stored as given nor ignored in favour of the
    // earlier 1.
    page->setDVAL(2);
    EXPECT_EQ(page->getDVAL(), 0);
    page->disable16BitOutput();
    // isHidden tells whether the box itself was hidden. isVisible would also depend on the page
    // and the dialog around it.
    EXPECT_TRUE(out16->isHidden());
    page->enable16BitOutput();
    EXPECT_FALSE(out16->isHidden());
}

// Types `text` into a spin box as a user would, replacing what it shows.
void type_into(QSpinBox* spin, const char* text) {
    spin->setFocus();
    // Selecting everything first makes the digits replace the old number; without it they would be
    // inserted next to it.
    QTest::keyClick(spin, Qt::Key_A, Qt::ControlModifier);
    // No Return is sent, so a caller whose box takes its value only when editing ends must send
    // one itself.
    QTest::keyClicks(spin, QString::fromLatin1(text));
}

TEST_F(Pages, OddWidthsAndXOffsetsAreRefusedAndReset) {
    open()->show();
    auto* page = child<SizeOffsetWidget>("frmSizeOffset");
    // The maximum of 1024 is above the camera's width of 640 on purpose: a box limited to 640
    // would not accept the odd 641.
    page->setParameterBreite(1, 1024, 8, 640);
    type_into(child<QSpinBox>("SpinBoxbreite"), "641");
    // The getter hands out the odd number as typed. Refusing it is the job of checkWidth, which
    // must be called before the value is used.
    EXPECT_EQ(page->getParameterBreite(), 641);
    EXPECT_FALSE(page->checkWidth());
    ASSERT_EQ(prompt_.texts.size(), 1u);
    EXPECT_EQ(prompt_.texts[0], "Zentavo: Display width must be divisible by two !");
    EXPECT_EQ(page->getParameterBreite(), 640) << "back to the camera's width";
    // The refusal restores the limit as well as the value, so the 1024 set above is gone.
    EXPECT_EQ(child<QSpinBox>("SpinBoxbreite")->maximum(), 640);

    type_into(child<QSpinBox>("SpinBoxbreite"), "320");
    EXPECT_TRUE(page->checkWidth());
    EXPECT_EQ(child<QSlider>("SliderBreite")->value(), 320) << "slider follows the box";
    // Heights have no parity rule: 481 passes where a width of 641 was refused.
    page->setParameterHoehe(1, 1024, 10, 480);
    type_into(child<QSpinBox>("SpinBoxhoehe"), "481");
    EXPECT_TRUE(page->checkHeight());
    EXPECT_EQ(page->getParameterHoehe(), 481);

    type_into(child<QSpinBox>("SpinBoxXOffset"), "3");
    EXPECT_FALSE(page->checkXOffset());
    EXPECT_EQ(prompt_.texts.back(), "Zentavo: xOffset must be divisible by two !");
    EXPECT_EQ(page->getParameterXOffset(), 0);
    // One message came from the width and one from the offset; the accepted width and height
    // raised none.
    EXPECT_EQ(prompt_.texts.size(), 2u);
}

TEST_F(Pages, SliderTicksFollowTheMaximum) {
    open();
    auto* page = child<SizeOffsetWidget>("frmSizeOffset");
    page->setParameterHoehe(1, 5, 10, 3);
    // The tick interval is a tenth of the maximum but at least 1. For a maximum of 5 the integer
    // division gives 0, which is raised to 1, while 640 below gives 64.
    EXPECT_EQ(child<QSlider>("SliderHoehe")->tickInterval(), 1);
    page->setParameterBreite(1, 640, 8, 100);
    auto* slider = child<QSlider>("SliderBreite");
    EXPECT_EQ(slider->tickInterval(), 64);
    EXPECT_EQ(slider->pageStep(), 8);
    EXPECT_EQ(child<QSpinBox>("SpinBoxbreite")->singleStep(), 8);
    // The other direction of the link: moving the slider changes the value that the getter
    // returns.
    slider->setValue(200);
    EXPECT_EQ(page->getParameterBreite(), 200);
}

TEST_F(Pages, TriggerModesShapeBothPages) {
    open();
    auto* trigger = child<TriggerWidget>("frmTriggerWidget");
    auto* exposure = child<ExposureWidget>("frmExposureWidget");
    // One row per mode, with the state expected on the trigger page and, in the last two flags, on
    // the exposure page, which the trigger page's mode also controls.
    struct Case {
        int mode;
        const char* radio;
        bool strobe, timeOut, exsync, exposurePage, frequency;
    };
    // Modes 1 and 3 share a radio button and all other expectations, so only getTrgMode tells them
    // apart. Mode 2 comes first so that free run has to hide and disable again what the external
    // trigger brought up.
    for (const Case& c : {Case{2, "mRbExternalTrigger", true, true, true, true, false},
                          {0, "mRbFreeRun", false, false, false, false, false},
                          {1, "mRbGrabberControlled", true, false, true, true, true},
                          {3, "mRbGrabberControlled", true, false, true, true, true}}) {
        trigger->setTrgMode(c.mode);
        EXPECT_EQ(trigger->getTrgMode(), c.mode);
        EXPECT_TRUE(checked(child<QRadioButton>(c.radio))) << c.mode;
        // Counting the checked buttons catches an old choice left standing beside the new one,
        // which looking at the expected button alone would miss.
        int radios = 0;
        for (const char* r : {"mRbFreeRun", "mRbGrabberControlled", "mRbExternalTrigger"})
            radios += checked(child<QRadioButton>(r));
        EXPECT_EQ(radios, 1) << c.mode;
        EXPECT_EQ(child<QGroupBox>("mGbStrobePluseDelay")->isEnabled(), c.strobe) << c.mode;
        // The trigger tab is not the current one, so isVisible would be false in each mode.
        // isHidden reports the page's own decision.
        EXPECT_EQ(!child<QGroupBox>("mGbTimeOut")->isHidden(), c.timeOut) << c.mode;
        EXPECT_EQ(!child<QCheckBox>("mCbTrgInSrc0")->isHidden(), c.timeOut) << c.mode;
        EXPECT_EQ(trigger->getExSyncOn(), c.exsync) << c.mode;
        EXPECT_EQ(exposure->isEnabled(), c.exposurePage) << c.mode;
        // Groups inside a disabled page report themselves disabled whatever their own setting, so
        // they are looked at only when the page is enabled.
        if (c.exposurePage) {
            EXPECT_EQ(child<QGroupBox>("mGbFrequency")->isEnabled(), c.frequency) << c.mode;
            EXPECT_TRUE(child<QGroupBox>("mGbHDSync")->isEnabled()) << c.mode;
        }
    }
    // The loop ended in mode 3, which must survive the unknown number.
    trigger->setTrgMode(7);
    EXPECT_EQ(trigger->getTrgMode(), 3) << "unknown modes change nothing";
}

// The exposure page in free run takes no input and looks it: its labels and groups' texts are
// drawn in the style's disabled grey, not in the black and blue of an editable page.
TEST_F(Pages, ADisabledPageIsDrawnDisabled) {
    open()->show();
    auto* trigger = child<TriggerWidget>("frmTriggerWidget");
    // Index 4 is the Exposure tab; its labels are measured with the page in front.
    child<QTabWidget>("TabApplet")->setCurrentIndex(4);
    // Returns the darkest grey level in the widget, 0 being black. Text is darker than its
    // background, so this stands for the text colour even when the edges of the letters are
    // smoothed.
    auto darkest = [](QWidget* w) {
        const QImage shot = w->grab().toImage();
        int least = 255;
        for (int y = 0; y < shot.height(); ++y)
            for (int x = 0; x < shot.width(); ++x)
                least = std::min(least, qGray(shot.pixel(x, y)));
        return least;
    };
    for (const char* name : {"mLbExposureTime", "mLbFramesPerSec", "mLbHDSync"}) {
        SCOPED_TRACE(name);
        // Mode 1 enables the exposure page and mode 0 disables it, so the same label is measured
        // in both states. Text of level 0 when editable must come out above 60 when disabled.
        trigger->setTrgMode(1);
        const int editable = darkest(child<QLabel>(name));
        trigger->setTrgMode(0);
        const int disabled = darkest(child<QLabel>(name));
        EXPECT_LT(editable, 60) << "black text";
        EXPECT_GT(disabled, editable + 60) << "grey text";
    }
}

TEST_F(Pages, TriggerInputSourceOnlyForTheExternalTrigger) {
    open();
    auto* trigger = child<TriggerWidget>("frmTriggerWidget");
    auto* in0 = child<QCheckBox>("mCbTrgInSrc0");
    auto* in1 = child<QCheckBox>("mCbTrgInSrc1");
    trigger->setTrgMode(1);
    // Outside the external trigger the source is not taken over: the getter stays at 0 and the box
    // stays clear.
    trigger->setTrgInSrc(1);
    EXPECT_EQ(trigger->getTrgInSrc(), 0);
    EXPECT_FALSE(in1->isChecked());
    trigger->setTrgMode(2);
    EXPECT_TRUE(in0->isChecked()) << "the external trigger starts on input 0";
    trigger->setTrgInSrc(1);
    EXPECT_TRUE(in1->isChecked());
    EXPECT_FALSE(in0->isChecked());
    EXPECT_EQ(trigger->getTrgInSrc(), 1);
    // Source 3 is a valid choice with neither input box checked, so the getter cannot be a plain
    // reading of the two boxes.
    trigger->setTrgInSrc(3);
    EXPECT_FALSE(in0->isChecked() || in1->isChecked());
    EXPECT_EQ(trigger->getTrgInSrc(), 3);
    // A slider starting at 1 turns 0 into 1. If that change were passed back, the time-out of 0
    // would be lost.
    trigger->setTimeOut(0);
    EXPECT_EQ(trigger->getTimeOut(), 0) << "the slider's minimum of 1 does not move the box";
}

TEST_F(Pages, StrobeDelayInPeriodsShowsMicroseconds) {
    set(10050, 2.5);
    open();
    auto* trigger = child<TriggerWidget>("frmTriggerWidget");
    // The setter takes periods but the getter returns microseconds: 100 periods of 2.5 µs make
    // 250. Feeding the getter's result back into the setter would scale it twice.
    trigger->setStrobePulseDelay(100);
    EXPECT_EQ(child<QLineEdit>("mLeLineDelay")->text(), "250");
    EXPECT_EQ(trigger->getStrobePulseDelay(), 250.0);
    EXPECT_EQ(child<QSlider>("mSlLineDelay")->value(), 100);
    child<QSpinBox>("mSbLineDelay")->setValue(2000);
    EXPECT_EQ(child<QSlider>("mSlLineDelay")->value(), 1023) << "at most 2^10 - 1 periods";
}

TEST_F(Pages, ExposureRangeFrameRateFloorAndDecimalTyping) {
    set(90, 50.0);
    set(10050, 10.0);
    set(8100, int32_t{1}); // free run would disable the page
    open()->show();
    auto* exposure = child<ExposureWidget>("frmExposureWidget");
    auto* time = child<QSpinBox>("mSbExposureTime");
    // At 50 frames a second a frame lasts 20000 µs. The longest exposure is 20 µs shorter, which
    // is two of the 10 µs periods set above.
    EXPECT_EQ(time->minimum(), 0);
    EXPECT_EQ(time->maximum(), 19980);
    EXPECT_EQ(child<QSlider>("mSlExposureTime")->maximum(), 19980);
    exposure->setExposure(30000);
    EXPECT_EQ(exposure->getExposureTime(), 19980);

    // The setter and the box count in hundredths while the getter returns whole units. The 30
    // asked for would be 0.30 and is raised to the lowest rate allowed here, 49 or 0.49.
    exposure->setFramesPerSec(30);
    EXPECT_EQ(child<QSpinBox>("mSbFramesPerSec")->value(), 49);
    EXPECT_DOUBLE_EQ(exposure->getFramesPerSec(), 0.49);
    EXPECT_EQ(child<QSpinBox>("mSbFramesPerSec")->text(), "0.49");

    auto* hd = child<QSpinBox>("mSbHDSync");
    // The typed decimal is turned into hundredths by cutting, not rounding. In double arithmetic
    // 1.15 * 100 lies just below 115 and becomes 114, and 0.29 * 100 becomes 28, while 12.34 gives
    // 1234.
    for (auto [typed, value] : {std::pair{"12.34", 1234}, {"1.15", 114}, {"0.29", 28}}) {
        type_into(hd, typed);
        QTest::keyClick(hd, Qt::Key_Return); // taken when typing ends
        EXPECT_EQ(hd->value(), value) << typed;
        EXPECT_EQ(child<QSlider>("mSlHDSync")->value(), value) << typed;
    }
    EXPECT_DOUBLE_EQ(exposure->getHDSync(), 0.28);

    exposure->setExSyncInverted(0);
    EXPECT_EQ(exposure->getExSyncInverted(), 0);
    child<QTabWidget>("TabApplet")->setCurrentIndex(4); // laid out once shown
    QTest::mouseClick(child<QRadioButton>("mRbHighActive"), Qt::LeftButton);
    EXPECT_FALSE(child<QRadioButton>("mRbLowActive")->isChecked());
    EXPECT_EQ(exposure->getExSyncInverted(), 1);
    exposure->setExSyncInverted(5);
    EXPECT_EQ(exposure->getExSyncInverted(), 1);
}

TEST_F(Pages, SignalSourcesAndDigitalLines) {
    open()->show();
    // This widget stands outside the dialog, so no values read from the grabber have reached it
    // and the getters show what the constructor chose.
    ioSignalsWidget fresh(nullptr, "fresh");
    for (int line = 0; line < 4; ++line) {
        // The result of invokeMethod is not looked at. A getter that could not be called leaves
        // the -1, which fails the expectation.
        int code = -1;
        QMetaObject::invokeMethod(&fresh, QStringLiteral("getcc%1Checked").arg(line).toLatin1(),
                                  Q_RETURN_ARG(int, code));
        EXPECT_EQ(code, 4) << "constant low after construction, line " << line;
    }
    auto* io = child<ioSignalsWidget>("frmioSignalsWidget");
    io->setcc2Checked(2);
    EXPECT_TRUE(checked(child<QRadioButton>("RadioButtonStrobpulsecc2")));
    EXPECT_EQ(io->getcc2Checked(), 2);
    io->setcc2Checked(9);
    EXPECT_EQ(io->getcc2Checked(), 2) << "unknown codes leave the row";
    for (int code = 0; code < 6; ++code) {
        io->setcc0Checked(code);
        EXPECT_EQ(io->getcc0Checked(), code);
    }

    // The value is a bit mask: 2 sets bit 1 alone, and the click on bit 0 below makes it 3. The
    // hex label must follow both ways of changing it.
    io->setDigout(2);
    EXPECT_TRUE(child<QCheckBox>("CheckBoxBit1Out")->isChecked());
    EXPECT_FALSE(child<QCheckBox>("CheckBoxBit0Out")->isChecked());
    EXPECT_EQ(child<QLabel>("txtDIGIOoutHex")->text(), "0x2");
    EXPECT_EQ(io->getDigout(), 2);
    QTest::mouseClick(child<QCheckBox>("CheckBoxBit0Out"), Qt::LeftButton);
    EXPECT_EQ(child<QLabel>("txtDIGIOoutHex")->text(), "0x3");

    io->setDigin(3);
    EXPECT_EQ(child<QLabel>("txtDIGIOinHex")->text(), "0x3");
    auto* in0 = child<QCheckBox>("CheckBoxBit0in");
    // Unlike the output boxes, an input box must not react to the user, or the page would show a
    // level the board does not have.
    QTest::mouseClick(in0, Qt::LeftButton);
    EXPECT_TRUE(in0->isChecked()) << "inputs only show the board";
    EXPECT_EQ(io->getDigin(), 3);
    io->setDigin(1);
    EXPECT_EQ(io->getDigin(), 1);
    EXPECT_EQ(child<QLabel>("txtDIGIOinHex")->text(), "0x1");
}

TEST_F(Pages, BayerValuesStayInTheirRanges) {
    open();
    auto* bayer = child<BayerWidget>("frmBayer");
    bayer->setScalingRed(250);
    EXPECT_EQ(bayer->getScalingRed(), 200);
    bayer->setScalingBlue(130);
    EXPECT_EQ(bayer->getScalingBlue(), 130);
    bayer->setBayerInit(3);
    EXPECT_EQ(bayer->getBayerInit(), 3);
    const auto sliders = bayer->findChildren<QSlider*>("SliderBilderperSec");
    ASSERT_EQ(sliders.size(), 2) << "red and blue share the slider's name";
    // The sliders cannot be told apart by name, so their sum is compared: 200 after the limit on
    // red plus 130 for blue.
    EXPECT_EQ(sliders[0]->value() + sliders[1]->value(), 330);
    child<QSlider>("SliderBayerInit")->setValue(1);
    EXPECT_EQ(bayer->getBayerInit(), 1);
}

} // namespace
} // namespace usb2grabber::testing
