#pragma once
// The binding record of the USB2 frame-grabber libraries: 62 pointer-sized slots that the
// library (slot 0) and its client (the rest) fill from two sides, so both sides share this table.
#include <array>
#include <cstddef>
#include <string_view>

namespace usb2grabber {

constexpr size_t kSlotCount = 62;

struct FgStruct {
    void* slot[kSlotCount];
};
static_assert(sizeof(FgStruct) == kSlotCount * sizeof(void*));

struct FgSlot {
    size_t index;
    std::string_view name; // export bound into the slot; empty: no export
};

// Slot 0 holds the grabber's state; 28 and 41 are never written; 59 holds the module handle,
// 60 and 61 the memory handles of ports A and B.
constexpr size_t kStateSlot = 0, kModuleSlot = 59, kPortAMemorySlot = 60, kPortBMemorySlot = 61;

inline constexpr std::array<FgSlot, 56> kExportSlots = {{
    {1, "Fg_InitLocal"},
    {2, "Fg_InitialiseCamera"},
    {3, "Fg_AllocMem"},
    {4, "Fg_configure"},
    {5, "Fg_addApplet"},
    {6, "Fg_getAppletname"},
    {7, "Fg_getAppletId"},
    {8, "Fg_getLoadAppletId"},
    {9, "Fg_getAppletListCount"},
    {10, "Fg_setClks"},
    {11, "Fg_setParameter"},
    {12, "Fg_getParameter"},
    {13, "Fg_getParameterEx"},
    {14, "Fg_saveConfig"},
    {15, "Fg_loadConfig"},
    {16, "Fg_Acquire"},
    {17, "Fg_sendSoftwareTrigger"},
    {18, "Fg_stopAcquire"},
    {19, "Fg_getLastPicNumber"},
    {20, "Fg_getLastPicNumberEx"},
    {21, "Fg_getLastPicNumberBlocking"},
    {22, "Fg_getLastPicNumberBlockingEx"},
    {23, "Fg_getLastPicNumberEventEx"},
    {24, "Fg_setActBuffer"},
    {25, "Fg_getActBuffer"},
    {26, "Fg_swapBuffer"},
    {27, "Fg_FreeMemEx"},
    {29, "Fg_FreeGrabber"},
    {30, "Fg_getLastErrorNumber"},
    {31, "Fg_getLastErrorDescription"},
    {32, "Fg_getErrorDescription"},
    {33, "Fg_getSerialNumber"},
    {34, "Fg_getImagePtr"},
    {35, "Fg_getImagePtrEx"},
    {36, "Fg_doDialog"},
    {37, "Fg_closeDialog"},
    {38, "Fg_isOpenDialog"},
    {39, "Fg_SerialSend"},
    {40, "Fg_SerialReceive"},
    {42, "Fg_AllocMemEx"},
    {43, "Fg_AllocMemHead"},
    {44, "Fg_AddMem"},
    {45, "Fg_DelMem"},
    {46, "Fg_AddDummyBuffer"},
    {47, "Fg_FreeMemHead"},
    {48, "Fg_getStatus"},
    {49, "Fg_getStatusEx"},
    {50, "Fg_setStatus"},
    {51, "Fg_setStatusEx"},
    {52, "Fg_AcquireEx"},
    {53, "Fg_stopAcquireEx"},
    {54, "Fg_setExsync"},
    {55, "Fg_setFlash"},
    {56, "Fg_getImage"},
    {57, "Fg_getImageEx"},
    {58, "Fg_getBoardPointer"},
}};

constexpr size_t slot_of(std::string_view name) {
    for (const FgSlot& s : kExportSlots)
        if (s.name == name)
            return s.index;
    return kSlotCount;
}

static_assert(slot_of("Fg_InitLocal") == 1 && slot_of("Fg_AllocMemEx") == 42);
static_assert(slot_of("Fg_FreeGrabber") == 29 && slot_of("Fg_getBoardPointer") == 58);
static_assert(slot_of("Fg_SerialReceive") == 40 && slot_of("Fg_FreeMemEx") == 27);

} // namespace usb2grabber
