#pragma once
// The per-grabber state behind slot 0 of the binding record, with the colour model's defaults;
// grabber creation overrides the model-dependent ones. One thread at a time, no lock.
#include "model.h"
#include "usb2/board.h"
#include "usb2/fpga_registers.h"
#include "usb2grabber/fg_struct.h"

#include <cstdint>
#include <memory>
#include <string>

namespace usb2grabber {

constexpr int32_t kMaxBuffers = 1024;

struct FgBoardState {
    FgStruct* owner = nullptr;
    int32_t portParam3000 = 0;
    int32_t width = 640, height = 480;
    int32_t sensorWidth = 640, sensorHeight = 480;
    int32_t xOffset = 0, yOffset = 0;
    int32_t timeout = 10;
    int32_t cameraParam99 = 1;
    int32_t format = 2;
    int32_t triggerMode = 0;
    int32_t triggerInSrc = 0;
    int32_t imageTriggerInPol = 0;
    double triggerDelay = 0.0;
    double framesPerSec = 20.0;
    double minFramesPerSec = 0.1;
    double maxFramesPerSec = 100.0;
    int32_t linkStatus = 0;
    int32_t cameraParam2100 = 0;
    int32_t dval = 1;
    int32_t startBit = 0;
    int32_t cameraLinkTyp = 8;
    int32_t msbOrLsb = 0;
    int32_t bayerInit = 2;
    int32_t scalingRed = 100, scalingBlue = 100;
    int32_t exsyncOn = 1;
    int32_t exsyncInvert = 1;
    int32_t exposure = 20000;
    double timeBase = 0.25;
    double strobeDelay = 0.0;
    int32_t triggerOut13 = 0;
    int32_t ccSel[4] = {0, 5, 5, 5};
    int32_t digitalOutputs = 0;
    int32_t digitalInputs = 0;
    double linePeriod = 100.0;
    double lineExposure = 10.0;
    int32_t lineTriggerMode = 1;
    int32_t lineTriggerInSrc = 0;
    int32_t lineTriggerInPol = 0;
    int32_t imageTriggerMode = 5;
    int32_t imageTriggerInSrc = 0;
    double imageTriggerDelay = 0.0;
    int32_t bufferCountAtAlloc = 0;
    bool userBuffersAdded = false;
    int32_t lastPicture = 0;
    int32_t fetchedPicture = 0;
    int32_t acquireMode = 2;
    bool grabActive = false;
    Usb2Handle device = kUsb2NoBoard;
    void* bufferAddress[kMaxBuffers] = {};
    int32_t bufferPicture[kMaxBuffers] = {};
    bool bufferHeld[kMaxBuffers] = {};
    uint32_t bufferTime[kMaxBuffers] = {};
    int32_t bufferLength[kMaxBuffers] = {};
    int32_t allocFrameSize = 0;
    uint32_t bufferCount = 0;
    int32_t frameSize = 0;
    bool singleShot = false;
    bool dialogOpen = false;
    std::unique_ptr<FpgaRegisters> registers;
    void* dialog = nullptr;
    // Set by the dialog code: closes an open dialog when the grabber goes.
    void (*closeDialog)(FgBoardState&) = nullptr;
};

inline FgBoardState* state_of(FgStruct* fg) {
    return fg ? static_cast<FgBoardState*>(fg->slot[kStateSlot]) : nullptr;
}

// Error codes of the Fg_* calls.
constexpr int32_t kFgOk = 0, kFgFailed = -1, kFgTriggerBusy = -60, kFgNoMemory = -500,
                  kFgNotCreated = -2001, kFgInvalid = -2070, kFgNoFile = -2076, kFgTimeout = -2120,
                  kFgNotImplemented = -2130, kFgOtherCamera = -5000;

// The library-wide last error; `detail` (the file and the reason, say) becomes its description.
int32_t last_error();
void set_last_error(int32_t code);
void set_last_error(int32_t code, const std::string& detail);

// Trigger-register groups shared by creation, parameters and acquisition start.
void write_timing(FgBoardState& s);                          // TR0, TR1, TR4, TR10
void write_trigger_mode_bits(FgBoardState& s, int32_t mode); // TR5, TR7, TR11
uint32_t signal_select_word(const int32_t ccSel[4]);
void apply_signal_select(FgBoardState& s, const int32_t ccSel[4]);
void write_scaling_lut(FgBoardState& s, int colour, double factor); // red 0, blue 2

} // namespace usb2grabber
