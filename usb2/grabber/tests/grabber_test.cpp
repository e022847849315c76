// Info, grabber creation and the small exports of both camera libraries.
#include "fixture.h"

#include <cstring>

namespace usb2grabber::testing {
namespace {

using Grabber = GrabberTest;

// Needs neither a grabber nor a board: both libraries are loaded directly and asked with a null
// grabber. Texts and the icon arrive in the out buffer with a result of 0, while selectors such as
// 848 and 1792 give their answer as the return value.
TEST(CameraLibraries, InfoNamesMakerTypeAndColourClass) {
    struct Case {
        const char* path;
        const char* type;
        int32_t colour;
        int32_t applet;
    };
    for (const Case& c : {Case{COLOUR_LIBRARY, "Norrel-B3Q-g12-Y", 1, 4148},
                          Case{BW_LIBRARY, "Kestov-N7-g3-Y", 0, 4116}}) {
        Library lib(c.path);
        char out[64] = {};
        EXPECT_EQ(lib.Info(256, 0, 0, out), 0);
        EXPECT_STREQ(out, "Framegrabber");
        EXPECT_EQ(lib.Info(512, 0, 0, out), 0);
        EXPECT_STREQ(out, "Velzora");
        EXPECT_EQ(lib.Info(768, 0, 0, out), 0);
        EXPECT_STREQ(out, c.type);
        EXPECT_EQ(lib.Info(848, 0, 0, out), c.colour) << c.type;
        EXPECT_EQ(lib.Info(1792, 0, 0, out), 1);
        EXPECT_EQ(lib.Info(1872, 0, 0, out), 1);
        // The fill pattern makes untouched bytes visible. Without it, a zero in the buffer could
        // be left over from its initialisation and not written by the call.
        std::memset(out, 0x55, sizeof out);
        EXPECT_EQ(lib.Info(2304, 0, 0, out), 0);
        int32_t icon = -1;
        std::memcpy(&icon, out, sizeof icon);
        EXPECT_EQ(icon, 0);
        EXPECT_EQ(out[4], 0x55) << "only 32 bits written";
        std::memset(out, 0x55, sizeof out);
        // An unknown selector returns 0 just like a successful text query, so only the unchanged
        // buffer tells the two apart.
        EXPECT_EQ(lib.Info(999, 0, 0, out), 0);
        EXPECT_EQ(out[0], 0x55) << "out untouched";
        EXPECT_EQ(lib.getLoadAppletId(nullptr), c.applet);
    }
}

// Clients look these functions up by name, so a name has to resolve even where nothing stands
// behind it. The unimplemented ones share a single function that reports -2130.
TEST(CameraLibraries, ExportTheImplementedAndTheUnimplementedNames) {
    const char* unimplemented[] = {"Fg_Acquire",
                                   "Fg_AddDummyBuffer",
                                   "Fg_AllocMem",
                                   "Fg_FreeMem",
                                   "Fg_Init",
                                   "Fg_SerialReceive",
                                   "Fg_SerialSend",
                                   "Fg_addApplet",
                                   "Fg_configure",
                                   "Fg_getActBuffer",
                                   "Fg_getAppletId",
                                   "Fg_getAppletListCount",
                                   "Fg_getAppletname",
                                   "Fg_getBoardPointer",
                                   "Fg_getErrorDescription",
                                   "Fg_getImage",
                                   "Fg_getImagePtr",
                                   "Fg_getLastPicNumber",
                                   "Fg_getLastPicNumberBlocking",
                                   "Fg_getLastPicNumberEventEx",
                                   "Fg_getParameterEx",
                                   "Fg_getStatus",
                                   "Fg_setActBuffer",
                                   "Fg_setClks",
                                   "Fg_setExsync",
                                   "Fg_setStatus",
                                   "Fg_stopAcquire",
                                   "Fg_swapBuffer"};
    const char* implemented[] = {"Fg_InitLocal",
                                 "Fg_FreeGrabber",
                                 "Fg_AllocMemEx",
                                 "Fg_FreeMemEx",
                                 "Fg_AllocMemHead",
                                 "Fg_FreeMemHead",
                                 "Fg_AddMem",
                                 "Fg_DelMem",
                                 "Fg_AcquireEx",
                                 "Fg_stopAcquireEx",
                                 "Fg_getLastPicNumberEx",
                                 "Fg_getLastPicNumberBlockingEx",
                                 "Fg_getImageEx",
                                 "Fg_getImagePtrEx",
                                 "Fg_getStatusEx",
                                 "Fg_setStatusEx",
                                 "Fg_setParameter",
                                 "Fg_getParameter",
                                 "Fg_saveConfig",
                                 "Fg_loadConfig",
                                 "Fg_getLastErrorNumber",
                                 "Fg_getLastErrorDescription",
                                 "Fg_getSerialNumber",
                                 "Fg_sendSoftwareTrigger",
                                 "Fg_setFlash",
                                 "Fg_getLoadAppletId",
                                 "Fg_doDialog",
                                 "Fg_closeDialog",
                                 "Fg_isOpenDialog",
                                 "Info"};
    for (const char* path : {COLOUR_LIBRARY, BW_LIBRARY}) {
        Library lib(path);
        for (const char* name : implemented)
            EXPECT_NE(::dlsym(lib.handle, name), nullptr) << path << " " << name;
        // The first address found becomes the reference for the remaining names. It starts again
        // for the second library, which has its own copy of the function.
        void* one = nullptr;
        for (const char* name : unimplemented) {
            void* p = ::dlsym(lib.handle, name);
            // Has to stop the test, because the pointer is called a few lines below.
            ASSERT_NE(p, nullptr) << name;
            if (!one)
                one = p;
            EXPECT_EQ(p, one) << name << " is the one not-implemented function";
            // One signature serves all these names, whatever parameters a client would pass. The
            // call only has to return -2130 and must cope with null pointers.
            auto call = reinterpret_cast<int32_t (*)(void*, int32_t, int32_t, void*)>(p);
            EXPECT_EQ(call(nullptr, 1, 2, nullptr), -2130) << name;
        }
        for (const FgSlot& slot : kExportSlots) {
            if (slot.name != "Fg_InitialiseCamera") {
                // dlsym needs a terminated string, so the name is copied; the copy lives until the
                // lookup is done.
                EXPECT_NE(::dlsym(lib.handle, std::string(slot.name).c_str()), nullptr)
                    << path << " " << slot.name;
            }
        }
        // A lookup through a handle also searches the libraries it depends on, so the name must
        // not appear there either.
        EXPECT_EQ(::dlsym(lib.handle, "Usb2OpenBoard"), nullptr) << "the board access stays inside";
    }
}

// Guards the binary layout of the binding record. A slot that is added, dropped or moved shifts
// the pointers behind it, so the size and two known positions are pinned here.
TEST(BindingRecord, SlotTableKeepsItsIndices) {
    EXPECT_EQ(sizeof(FgStruct), 62 * sizeof(void*));
    EXPECT_EQ(slot_of("Fg_getImageEx"), 57u);
    EXPECT_EQ(slot_of("Fg_setFlash"), 55u);
    // Comparing neighbours proves a strictly ascending order, which also rules out duplicate
    // indices. Writing the bound as i + 1 keeps the unsigned size from wrapping if the table is
    // empty.
    for (size_t i = 0; i + 1 < kExportSlots.size(); ++i) {
        EXPECT_LT(kExportSlots[i].index, kExportSlots[i + 1].index);
        EXPECT_NE(kExportSlots[i].index, 28u);
        EXPECT_NE(kExportSlots[i].index, 41u);
    }
}

TEST_F(Grabber, CreationOpensTheFirstBoardLoadsTheFpgaAndWritesTheTriggerDefaults) {
    // The log is cleared before the grabber exists, so what is compared below comes from InitLocal
    // alone. That is also why the test calls it directly instead of using create.
    control().clear_register_log();
    int32_t e = 0;
    fg_ = lib_.InitLocal(5, 248, &e);
    ASSERT_NE(fg_, nullptr) << "the board index has no effect";
    EXPECT_EQ(e, 0);
    EXPECT_NE(fg_->slot[0], nullptr);
    EXPECT_EQ(control().fpga_configurations(), 1u);
    // The list is a sequence and not a set of final values: register 5 is written twice, and
    // register 11 comes before 10. Reordering the writes fails the test even if the registers end
    // up the same.
    const TriggerWrites expected = {{0, 200000}, {1, 80000}, {2, 0},      {3, 0},  {4, 11}, {5, 0},
                                    {6, 1},      {8, 0},     {9, 0},      {5, 0},  {7, 0},  {11, 0},
                                    {10, 6},     {12, 0},    {13, 0},     {14, 0}, {15, 0}, {16, 0},
                                    {17, 0},     {18, 0},    {19, 0xCCC0}};
    EXPECT_EQ(trigger_writes(), expected);
}

TEST_F(Grabber, CreationWithoutHapPathFailsAndLeavesNoBoardOpen) {
    write_store(false);
    int32_t e = 0;
    EXPECT_EQ(lib_.InitLocal(0, 248, &e), nullptr);
    EXPECT_EQ(e, -2001);
    // The failure has to come before the FPGA is loaded.
    EXPECT_EQ(control().fpga_configurations(), 0u);
    // A board still open would keep the driver's handle: a second creation must open again.
    write_store(true);
    create();
    EXPECT_EQ(control().fpga_configurations(), 1u);
}

TEST_F(Grabber, CreationFailsWhenTheBitFileIsMissingOrNoBoardAnswers) {
    std::filesystem::remove(dir_.path / "fpga" / "2s300e" / "norrel_b3q_g12_y.bit");
    int32_t e = 0;
    EXPECT_EQ(lib_.InitLocal(0, 248, &e), nullptr);
    EXPECT_EQ(e, -2001);
    // Puts the bit file back, so that the second failure can only come from the unplugged board.
    write_bit_file("norrel_b3q_g12_y");
    system_->unplug(0);
    // Without the reset, the -2001 left by the first failure would satisfy the second check.
    e = 0;
    EXPECT_EQ(lib_.InitLocal(0, 248, &e), nullptr);
    EXPECT_EQ(e, -2001);
}

// A client without a QApplication: the dialog opens on the process's own GUI thread.
TEST_F(Grabber, SetupDialogInAClientWithoutQt) {
    create();
    auto doDialog =
        lib_.fn<int32_t (*)(FgStruct*, int32_t, void*, int32_t, int32_t, int32_t)>("Fg_doDialog");
    auto closeDialog = lib_.fn<int32_t (*)(FgStruct*)>("Fg_closeDialog");
    auto isOpenDialog = lib_.fn<int32_t (*)(FgStruct*)>("Fg_isOpenDialog");
    EXPECT_EQ(isOpenDialog(fg_), 0);
    EXPECT_EQ(doDialog(fg_, 0, nullptr, 0, 10, 10), 0);
    // Opening a dialog that is already open succeeds and is not counted: the single closeDialog
    // below is enough to close it.
    EXPECT_EQ(doDialog(fg_, 0, nullptr, 0, 10, 10), 0);
    EXPECT_EQ(isOpenDialog(fg_), 1);
    EXPECT_EQ(closeDialog(fg_), 0);
    EXPECT_EQ(isOpenDialog(fg_), 0);
    // Left open on purpose, so that freeing the grabber has to deal with a dialog still on screen.
    EXPECT_EQ(doDialog(fg_, 0, nullptr, 0, 10, 10), 0);
    EXPECT_EQ(isOpenDialog(fg_), 1) << "freed open by the fixture";
}

TEST_F(Grabber, FlashSoftwareTriggerAndSerialNumber) {
    create();
    struct Flash {
        int32_t on;
        uint32_t tr14;
    };
    // Register 14 is the inverse of the switch: on writes 0 and off writes 1. Only the value 1
    // means on, so 2 is treated like off.
    for (const Flash f : {Flash{1, 0}, Flash{0, 1}, Flash{2, 1}}) {
        control().clear_register_log();
        EXPECT_EQ(lib_.setFlash(fg_, f.on), 0);
        EXPECT_EQ(trigger_writes(), (TriggerWrites{{14, f.tr14}})) << f.on;
    }
    control().clear_register_log();
    // With this input set the trigger is refused with -60, and the empty log shows that the
    // refusal comes before any register is touched.
    control().set_inputs(0, true);
    EXPECT_EQ(lib_.sendSoftwareTrigger(fg_), -60);
    EXPECT_TRUE(trigger_writes().empty());
    control().set_inputs(0, false);
    EXPECT_EQ(lib_.sendSoftwareTrigger(fg_), 0);
    // One call makes a complete pulse: register 12 goes to 1 and back to 0, in that order.
    EXPECT_EQ(trigger_writes(), (TriggerWrites{{12, 1}, {12, 0}}));
    EXPECT_EQ(lib_.getSerialNumber(fg_), 0) << "VZ0001 is not hexadecimal";
}

TEST_F(Grabber, LastErrorTexts) {
    create();
    // Does not assume which error is current at this point: -2120 reads as Timeout and the other
    // numbers expected here as Error.
    EXPECT_STREQ(lib_.getLastErrorDescription(),
                 lib_.getLastErrorNumber() == -2120 ? "Timeout" : "Error");
    // 4096 bytes per buffer are also too few for a frame, but a short buffer sets no last error.
    // The -500 therefore has to come from the count of 2000.
    EXPECT_EQ(lib_.AllocMemEx(fg_, 4096 * 2000, 2000), nullptr);
    EXPECT_EQ(lib_.getLastErrorNumber(), -500);
    EXPECT_STREQ(lib_.getLastErrorDescription(), "Error");
}

} // namespace
} // namespace usb2grabber::testing
