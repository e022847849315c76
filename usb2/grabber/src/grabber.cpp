// Grabber creation and release, Info, the last error and the small exports.
#include "board_state.h"
#include "fg_exports.h"

#include "platform/settings.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace usb2grabber {
namespace {

// One error code and detail serve the whole library, not one grabber. Successful calls do not
// reset them.
int32_t g_last_error = 0;
std::string g_last_detail;

// An exception from the settings store becomes an empty result, so a failed read counts as a
// missing value and does not leave the C export that asked for it.
std::optional<std::string> machine_value(const char* key) {
    try {
        return platform::SettingsStore::system(kUsb2MachineStore).get_text("VZCamera/Info", key);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// Also cleans up a half-built grabber, so either pointer may be null. The order matters: the
// dialog closes while the state still exists, and registers and buffers go before the board they
// belong to is closed.
void release(FgStruct* fg, FgBoardState* s) {
    if (s) {
        if (s->closeDialog && s->dialogOpen)
            s->closeDialog(*s);
        s->registers.reset();
        if (s->device != kUsb2NoBoard) {
            for (uint32_t i = 0; i < s->bufferCount; ++i)
                if (s->bufferAddress[i])
                    Usb2FreeBuffer(s->device, s->bufferAddress[i]);
            Usb2CloseBoard(s->device);
        }
        delete s;
    }
    delete fg;
}

} // namespace

int32_t last_error() {
    return g_last_error;
}
void set_last_error(int32_t code) {
    g_last_error = code;
    // Drops the previous detail, which would otherwise be returned as the description of the new
    // code.
    g_last_detail.clear();
}
void set_last_error(int32_t code, const std::string& detail) {
    g_last_error = code;
    g_last_detail = detail;
}

} // namespace usb2grabber

using namespace usb2grabber;

// Opens a board, loads its FPGA and writes the starting trigger values; any failure on the way
// releases everything built so far. `error` is written only on failure, so success is told by the
// non-null result.
FgStruct* Fg_InitLocal(int32_t, int32_t, int32_t* error) {
    const ModelConstants& m = this_model();
    auto fail = [&](FgStruct* fg, FgBoardState* s) -> FgStruct* {
        release(fg, s);
        if (error)
            *error = kFgNotCreated;
        return nullptr;
    };
    auto* fg = new (std::nothrow) FgStruct{};
    auto* s = fg ? new (std::nothrow) FgBoardState{} : nullptr;
    if (!s)
        return fail(fg, nullptr);
    // State and handle point to each other: exports reach the state through the slot, and the
    // state can find its handle through owner.
    fg->slot[kStateSlot] = s;
    s->owner = fg;
    s->width = s->sensorWidth = m.width;
    s->height = s->sensorHeight = m.height;
    s->format = m.format;
    s->frameSize = frame_size_of(m, s->sensorWidth, s->sensorHeight, s->format);

    // A configured name that is missing, empty or too long falls back to the first board
    // available, while a name that is used but fails to open ends the call.
    const std::optional<std::string> name = machine_value("open_with_serial");
    const int32_t opened = name && !name->empty() && name->size() <= kUsb2MaxName
                               ? Usb2OpenBoardByName(&s->device, name->c_str())
                               : Usb2OpenBoard(&s->device, kUsb2AnyBoard);
    if (opened != 0) {
        // Marks the board as not open, so that release() neither frees buffers on it nor closes
        // it.
        s->device = kUsb2NoBoard;
        return fail(fg, s);
    }
    const std::optional<std::string> hap = machine_value("hap_path");
    if (!hap)
        return fail(fg, s);
    // The path and file name are joined as they are, so hap_path has to bring its own trailing
    // separator.
    if (Usb2ConfigureFpga(s->device, (*hap + m.bit_file).c_str()) != 0)
        return fail(fg, s);

    // The register object is created only once the FPGA is configured, because the writes below
    // need a loaded design.
    s->registers = std::make_unique<FpgaRegisters>(s->device);
    FpgaRegisters& r = *s->registers;
    const double tb = s->timeBase;
    // Times are written in units of the time base: at 25 frames per second and a time base of 1,
    // the period is 40000. Both values are divisors here and must not be zero.
    r.writeTriggerReg(0, static_cast<uint32_t>(1000000.0 / s->framesPerSec / tb));
    r.writeTriggerReg(1, static_cast<uint32_t>(s->exposure / tb));
    r.writeTriggerReg(2, 0);
    r.writeTriggerReg(3, 0);
    r.writeTriggerReg(4, static_cast<uint32_t>(tb * 48 - 1));
    r.writeTriggerReg(5, 0);
    r.writeTriggerReg(6, static_cast<uint32_t>(s->exsyncInvert));
    r.writeTriggerReg(8, 0);
    r.writeTriggerReg(9, 0);
    write_trigger_mode_bits(*s, s->triggerMode);
    r.writeTriggerReg(10, static_cast<uint32_t>(tb * 24));
    for (uint8_t tr = 12; tr <= 18; ++tr)
        r.writeTriggerReg(tr, 0);
    apply_signal_select(*s, s->ccSel);
    return fg;
}

int32_t Fg_FreeGrabber(FgStruct* fg) {
    release(fg, state_of(fg));
    return kFgOk;
}

// Text answers are copied to `out`, which must have room for the text and its terminator. Numbers
// such as the colour flag come back as the return value instead, and unknown queries return 0.
int32_t Info(int32_t query, int32_t, int32_t, char* out) {
    const ModelConstants& m = this_model();
    auto copy = [&](const char* text) {
        if (out)
            std::strcpy(out, text);
        return 0;
    };
    switch (query) {
    case 256:
        return copy("Framegrabber");
    case 512:
        return copy(m.maker);
    case 768:
        return copy(m.type);
    case 848:
        return m.colour;
    case 1792:
    case 1872:
        return 1;
    case 2304:
        if (out) {
            // This answer is a raw 32-bit zero, not text, and is copied bytewise because `out`
            // need not be aligned for an int.
            const int32_t none = 0;
            std::memcpy(out, &none, sizeof none);
        }
        return 0;
    default:
        return 0;
    }
}

int32_t Fg_getLastErrorNumber() {
    return last_error();
}

const char* Fg_getLastErrorDescription() {
    // A stored detail takes precedence over the fixed texts. The pointer refers to the library's
    // own string and holds only until the next error is set.
    if (!g_last_detail.empty())
        return g_last_detail.c_str();
    switch (last_error()) {
    case kFgTimeout:
        return "Timeout";
    case -2020:
        return "Not enough memory";
    default:
        return "Error";
    }
}

int32_t Fg_getSerialNumber(FgStruct* fg) {
    FgBoardState* s = state_of(fg);
    char text[512] = {};
    // One byte less than the array is offered, so the zero-filled last byte always ends the text.
    if (!s || Usb2GetSerialString(s->device, text, 511) != 0)
        return 0;
    // The serial text is read as hexadecimal: "1A2B" gives 6699. Reading stops at the first other
    // character, so "12G" gives 18.
    unsigned value = 0;
    // Not hexadecimal: 0, as an unreadable text.
    return std::sscanf(text, "%X", &value) == 1 ? static_cast<int32_t>(value) : 0;
}

int32_t Fg_sendSoftwareTrigger(FgStruct* fg) {
    FgBoardState* s = state_of(fg);
    uint8_t inputs = 0;
    if (!s || Usb2ReadRegister(s->device, 4, &inputs) != 0)
        return kFgFailed;
    // Bit 7 of the input register means a trigger is still in progress, so no new pulse is sent.
    if (inputs & 0x80)
        return kFgTriggerBusy;
    // The trigger is a pulse: the register must return to 0, or the next call would produce no new
    // rising edge.
    s->registers->writeTriggerReg(12, 1);
    s->registers->writeTriggerReg(12, 0);
    return kFgOk;
}

int32_t Fg_setFlash(FgStruct* fg, int32_t on) {
    // The register works inverted: 1 switches on by writing 0, and any other value writes 1.
    if (FgBoardState* s = state_of(fg))
        s->registers->writeTriggerReg(14, on == 1 ? 0 : 1);
    return kFgOk;
}

int32_t Fg_getLoadAppletId(FgStruct*) {
    return this_model().applet_id;
}

// Nothing is allocated; clients get a fixed success value, and Fg_FreeMemHead has nothing to undo.
int32_t Fg_AllocMemHead(FgStruct*, ...) {
    return 1;
}

int32_t Fg_FreeMemHead(FgStruct*, ...) {
    return 0;
}

// Every export the libraries do not implement is one function under many names.
extern "C" int32_t usb2grabber_not_implemented(...) {
    return kFgNotImplemented;
}

// Each name becomes a second symbol for the same function. The alias needs its target defined in
// this source file under the unmangled name, hence the extern "C" above.
#define VZ_FG_UNIMPLEMENTED(name)                                                                  \
    extern "C" VZ_EXPORT int32_t name(...) __attribute__((alias("usb2grabber_not_implemented")));
VZ_FG_UNIMPLEMENTED(Fg_Acquire)
VZ_FG_UNIMPLEMENTED(Fg_AddDummyBuffer)
VZ_FG_UNIMPLEMENTED(Fg_AllocMem)
VZ_FG_UNIMPLEMENTED(Fg_FreeMem)
VZ_FG_UNIMPLEMENTED(Fg_Init)
VZ_FG_UNIMPLEMENTED(Fg_SerialReceive)
VZ_FG_UNIMPLEMENTED(Fg_SerialSend)
VZ_FG_UNIMPLEMENTED(Fg_addApplet)
VZ_FG_UNIMPLEMENTED(Fg_configure)
VZ_FG_UNIMPLEMENTED(Fg_getActBuffer)
VZ_FG_UNIMPLEMENTED(Fg_getAppletId)
VZ_FG_UNIMPLEMENTED(Fg_getAppletListCount)
VZ_FG_UNIMPLEMENTED(Fg_getAppletname)
VZ_FG_UNIMPLEMENTED(Fg_getBoardPointer)
VZ_FG_UNIMPLEMENTED(Fg_getErrorDescription)
VZ_FG_UNIMPLEMENTED(Fg_getImage)
VZ_FG_UNIMPLEMENTED(Fg_getImagePtr)
VZ_FG_UNIMPLEMENTED(Fg_getLastPicNumber)
VZ_FG_UNIMPLEMENTED(Fg_getLastPicNumberBlocking)
VZ_FG_UNIMPLEMENTED(Fg_getLastPicNumberEventEx)
VZ_FG_UNIMPLEMENTED(Fg_getParameterEx)
VZ_FG_UNIMPLEMENTED(Fg_getStatus)
VZ_FG_UNIMPLEMENTED(Fg_setActBuffer)
VZ_FG_UNIMPLEMENTED(Fg_setClks)
VZ_FG_UNIMPLEMENTED(Fg_setExsync)
VZ_FG_UNIMPLEMENTED(Fg_setStatus)
VZ_FG_UNIMPLEMENTED(Fg_stopAcquire)
VZ_FG_UNIMPLEMENTED(Fg_swapBuffer)
