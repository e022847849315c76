// Binding camera libraries at run time: slots by name, record ownership, error codes.
#include "fixture.h"

#include <gtest/gtest.h>

TEST(Binding, BindsEverySlotByNameAndReleasesTheLibrarysRecord) {
    FgStruct* fg = fgLoadLibrary(fakePath("colour").toLocal8Bit().constData(), 0);
    ASSERT_NE(fg, nullptr);
    EXPECT_NE(fg->slot[usb2grabber::slot_of("Fg_InitLocal")], nullptr);
    EXPECT_EQ(fg->slot[usb2grabber::slot_of("Fg_InitialiseCamera")], nullptr);
    EXPECT_NE(fg->slot[usb2grabber::slot_of("Fg_getParameter")], nullptr);
    EXPECT_EQ(fg->slot[usb2grabber::slot_of("Fg_SerialSend")], nullptr); // not exported
    EXPECT_NE(fg->slot[usb2grabber::kModuleSlot], nullptr);
    EXPECT_EQ(fg->slot[usb2grabber::kPortAMemorySlot], nullptr);
    // An empty slot is never called.
    EXPECT_EQ(fgIsOpenDialog(fg), 0);
    FakeControls fake(fg);
    EXPECT_EQ(fgStartPort(fg, 2, -1), -2070);
    EXPECT_EQ(fake.calls(52), 0);
    EXPECT_NE(fgAllocPortMemory(fg, 100, 2, 0), nullptr);
    fake.set(-3, 0, -2070); // Fg_FreeMemEx fails: the handle stays
    EXPECT_EQ(fgFreePortMemory(fg, 0), -2070);
    EXPECT_NE(fg->slot[usb2grabber::kPortAMemorySlot], nullptr);
    fake.set(-3, 0, 0);
    EXPECT_EQ(fgFreePortMemory(fg, 0), 0);
    EXPECT_EQ(fg->slot[usb2grabber::kPortAMemorySlot], nullptr);
    EXPECT_EQ(fgFreeLibrary(fg), 0);
}

TEST(Binding, InitialiseCameraRecordsAreTheViewersOwn) {
    FgStruct* fg = fgLoadLibrary(fakePath("initialise").toLocal8Bit().constData(), 3);
    ASSERT_NE(fg, nullptr);
    EXPECT_NE(fg->slot[usb2grabber::slot_of("Fg_InitialiseCamera")], nullptr);
    EXPECT_EQ(fg->slot[usb2grabber::slot_of("Fg_InitLocal")], nullptr);
    EXPECT_NE(fg->slot[0], nullptr);
    EXPECT_EQ(fgFreeLibrary(fg), 0); // frees the record itself (ASan would report otherwise)
}

TEST(Binding, FailuresLeaveTheirCodeAndText) {
    EXPECT_EQ(fgLoadLibrary(fakePath("noboard").toLocal8Bit().constData(), 0), nullptr);
    EXPECT_EQ(fgLastErrorNumber(nullptr), -20);
    EXPECT_EQ(fgLastErrorDescription(nullptr), "no trellaneboard available");
    // Board numbers out of range load nothing and keep the code.
    EXPECT_EQ(fgLoadLibrary(fakePath("colour").toLocal8Bit().constData(), 11), nullptr);
    EXPECT_EQ(fgLoadLibrary(fakePath("colour").toLocal8Bit().constData(), -1), nullptr);
    EXPECT_EQ(fgLastErrorNumber(nullptr), -20);
    EXPECT_EQ(fgLoadFailure(), ""); // the library loaded; its initialisation failed
    EXPECT_EQ(fgLoadLibrary("/nonexistent/lib.so", 0), nullptr);
    EXPECT_EQ(fgLastErrorNumber(nullptr), -120);
    EXPECT_EQ(fgLastErrorDescription(nullptr), "framegrabber-dll not load");
    // The loader's reason names the file; a refused board number keeps it with the code.
    EXPECT_EQ(fgLoadFailure(), "The specified module could not be found: /nonexistent/lib.so");
    EXPECT_EQ(fgLoadLibrary(fakePath("colour").toLocal8Bit().constData(), 11), nullptr);
    EXPECT_EQ(fgLoadFailure(), "The specified module could not be found: /nonexistent/lib.so");
    // A relative name is never looked up in the working folder.
    EXPECT_EQ(fgLoadLibrary("zentavo_fake_colour.so", 0), nullptr);
    EXPECT_EQ(fgLoadFailure(), "not loaded, as its path is not absolute: zentavo_fake_colour.so");
    EXPECT_EQ(fgErrorText(12345), "");
    int32_t v = 0;
    EXPECT_EQ(fgGetParameter(nullptr, 100, &v, 0), -2001);
    EXPECT_EQ(fgLastErrorNumber(nullptr), -2001);
    EXPECT_EQ(fgPortImagePointer(nullptr, 1, 0), nullptr);
    EXPECT_EQ(fgFreeLibrary(nullptr), -2001);
}
