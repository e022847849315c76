// Fg_setParameter and Fg_getParameter over the parameter table.
#include "parameters.h"

#include "fg_exports.h"

#include "usb2grabber/parameter_ids.h"

#include <cmath>
#include <cstring>

namespace usb2grabber {
namespace {

using V = ParameterValue;
using S = FgBoardState;

// The setter of entries that can only be read: the value is dropped and success reported, so
// writing such a parameter is not an error for the caller.
int32_t no_effect(S&, const V&) {
    return 0;
}

// Timing values divide the period and exposure formulas: only finite values above 0 are taken.
bool usable_timing(double v) {
    // NaN fails isfinite and 0 fails the comparison. Either would otherwise reach a division in
    // write_timing, whose result is cast to uint32_t, and that cast is undefined for infinity or
    // NaN.
    return std::isfinite(v) && v > 0;
}

// Reads one 8-bit board register. A failed read gives 0 and clears `ok`; the getters below ignore
// `ok`, so to them a failed read looks like a register with no bits set.
uint32_t reg_bits(S& s, uint8_t reg, bool* ok) {
    uint8_t v = 0;
    *ok = Usb2ReadRegister(s.device, reg, &v) == 0;
    return *ok ? v : 0;
}

// GET_I and GET_D answer from the board state without touching the hardware. The field must match
// the entry's ParamType, because only that member of the value is copied back to the caller.
#define GET_I(field) [](S& s, V& v, int32_t) { v.i = static_cast<int32_t>(s.field); }
#define GET_D(field) [](S& s, V& v, int32_t) { v.d = s.field; }
// For parameters that are only remembered: the value goes into the state unchecked and no register
// is written by the setter itself.
#define STORE_I(field)                                                                             \
    [](S& s, const V& v) {                                                                         \
        s.field = v.i;                                                                             \
        return 0;                                                                                  \
    }

// The lambdas capture nothing, so they convert to plain function pointers and the table can be
// constexpr. An entry's type decides which member load() fills: an I32 action has to use v.i, an
// F64 action v.d and a CcSel4 action v.cc. Where a setter has two return statements, both must
// have the same type for the lambda's return type to be deduced, hence int32_t{...}.
constexpr Parameter kTable[] = {
    {FG_FRAMESPERSEC, "FG_FRAMESPERSEC", ParamType::F64,
     [](S& s, const V& v) {
         // Checked before anything is stored, so a refused frame rate leaves both the state and
         // the registers as they were.
         if (!usable_timing(v.d))
             return int32_t{kFgInvalid};
         // Setting the rate that already holds writes no registers. The new rate must be in the
         // state before write_timing runs, because that function takes its inputs from there.
         if (v.d != s.framesPerSec) {
             s.framesPerSec = v.d;
             write_timing(s);
         }
         return int32_t{0};
     },
     GET_D(framesPerSec)},
    {FG_MAXFRAMESPERSEC, "MaxFramesPerSec", ParamType::F64, no_effect, GET_D(maxFramesPerSec)},
    {FG_MINFRAMESPERSEC, "MinFramesPerSec", ParamType::F64, no_effect, GET_D(minFramesPerSec)},
    {FG_LINEPERIOD, "LinePeriod", ParamType::F64,
     [](S& s, const V& v) {
         s.linePeriod = v.d;
         // 48 counts per unit, with the fraction cut off: a line period of 10.5 writes 504.
         // write_timing puts the frame period into the same register 0, so whichever of the two
         // ran last determines its content.
         s.registers->writeTriggerReg(0, static_cast<uint32_t>(v.d * 48));
         return 0;
     },
     GET_D(linePeriod)},
    {FG_CAMERAPARAM99, "CameraParam99", ParamType::I32, no_effect,
     [](S&, V& v, int32_t) { v.i = 1; }},
    {FG_WIDTH, "Width", ParamType::I32, STORE_I(width), GET_I(width)},
    {FG_HEIGHT, "Height", ParamType::I32, STORE_I(height), GET_I(height)},
    {FG_XOFFSET, "Xoffset", ParamType::I32,
     [](S& s, const V& v) {
         s.xOffset = v.i;
         // The register takes half the offset, and integer division drops an odd remainder: 640
         // writes 320 and 5 writes 2. The getter still returns the full value from the state.
         s.registers->setXOffset(static_cast<uint16_t>(v.i / 2));
         return 0;
     },
     GET_I(xOffset)},
    {FG_YOFFSET, "Yoffset", ParamType::I32,
     [](S& s, const V& v) {
         s.yOffset = v.i;
         s.registers->setYOffset(static_cast<uint16_t>(v.i));
         return 0;
     },
     GET_I(yOffset)},
    {FG_TIMEOUT, "Timeout", ParamType::I32, STORE_I(timeout), GET_I(timeout)},
    {FG_FORMAT, "Format", ParamType::I32, STORE_I(format), GET_I(format)},
    {FG_CAMERACLOCK, "CameraClock", ParamType::I32, no_effect,
     [](S& s, V& v, int32_t port) {
         bool ok = false;
         // Bit 0 of register 3, and only for port 0; other ports read 0 without a register access.
         v.i = port == 0 ? static_cast<int32_t>(reg_bits(s, 3, &ok) & 1) : 0;
     }},
    {FG_LINKSTATUS, "LinkStatus", ParamType::I32, no_effect,
     [](S& s, V& v, int32_t) {
         bool ok = false;
         // The mask keeps bits 1 to 4 of register 3 where they are, without shifting them down, so
         // a register value of 0x07 gives 6. Bit 0 is what CameraClock reports.
         s.linkStatus = static_cast<int32_t>(reg_bits(s, 3, &ok) & 0x1E);
         v.i = s.linkStatus;
     }},
    {FG_CAMERAPARAM2100, "CameraParam2100", ParamType::I32, no_effect,
     [](S&, V& v, int32_t) { v.i = 0; }},
    {FG_PORTPARAM3000, "PortParam3000", ParamType::I32, STORE_I(portParam3000),
     GET_I(portParam3000)},
    {FG_BITSPERPIXEL, "BitsPerPixel", ParamType::I32, no_effect,
     [](S& s, V& v, int32_t) { v.i = s.format == 1 ? 16 : 8; }},
    {FG_ROTATECAMDATA, "RotateCamData", ParamType::I32,
     [](S& s, const V& v) {
         s.startBit = v.i;
         s.registers->setOutputStartBit(static_cast<uint8_t>(v.i));
         return 0;
     },
     GET_I(startBit)},
    {FG_DVAL, "DVAL", ParamType::I32, STORE_I(dval), GET_I(dval)},
    {FG_MSBORLSB, "MSBorLSB", ParamType::I32,
     [](S& s, const V& v) {
         s.msbOrLsb = v.i;
         s.registers->setDualTapFirstPixel(static_cast<uint8_t>(v.i));
         return 0;
     },
     GET_I(msbOrLsb)},
    {FG_PICTURELENGTH, "PictureLength", ParamType::I32, no_effect,
     [](S& s, V& v, int32_t) {
         // On entry v.i holds the caller's number. In acquire mode 2 it is already a buffer
         // number; in other modes it is a picture number that is first looked up. Buffer numbers
         // start at 1, and the range check keeps both a failed lookup (0) and a number outside the
         // buffers away from the array, giving length 0.
         int32_t number = s.acquireMode == 2 ? v.i : find_buffer_of_picture(s, v.i);
         v.i = number >= 1 && static_cast<uint32_t>(number) <= s.bufferCount
                   ? s.bufferLength[number - 1]
                   : 0;
     }},
    {FG_SENSORWIDTH, "SensorWidth", ParamType::I32, no_effect, GET_I(sensorWidth)},
    {FG_SENSORHEIGHT, "SensorHeight", ParamType::I32, no_effect, GET_I(sensorHeight)},
    {FG_TRIGGERMODE, "Triggermode", ParamType::I32,
     [](S& s, const V& v) {
         s.triggerMode = v.i;
         // The registers change only for modes 0, 1, 2 and 4. Another mode is still stored and
         // read back, but leaves the previous trigger bits in place.
         write_trigger_mode_bits(s, v.i);
         return 0;
     },
     GET_I(triggerMode)},
    {FG_LINETRIGGERMODE, "LineTriggermode", ParamType::I32,
     [](S& s, const V& v) {
         // Anything other than 2 is stored as 1, so after a set the getter returns 1 or 2 and not
         // necessarily the number passed in.
         s.lineTriggerMode = v.i == 2 ? 2 : 1;
         s.registers->writeTriggerReg(7, v.i == 2 ? 1 : 0);
         // Register 5 is taken to 0 and then to 1, so it sees a rising change even if it was 1
         // before. Registers 5 and 7 are also written by write_trigger_mode_bits, so the later of
         // the two settings stands.
         s.registers->writeTriggerReg(5, 0);
         s.registers->writeTriggerReg(5, 1);
         return 0;
     },
     GET_I(lineTriggerMode)},
    {FG_IMAGETRIGGERMODE, "ImageTriggermode", ParamType::I32,
     [](S& s, const V& v) {
         s.imageTriggerMode = v.i;
         // Modes 5, 6 and 7 write 0, 1 and 3 to register 17. Other modes are only stored.
         if (v.i >= 5 && v.i <= 7)
             Usb2WriteRegister(s.device, 17, v.i == 5 ? 0 : v.i == 6 ? 1 : 3);
         return 0;
     },
     GET_I(imageTriggerMode)},
    {FG_TRIGGERINSRC, "Triggerinsrc", ParamType::I32,
     [](S& s, const V& v) {
         s.triggerInSrc = v.i;
         s.registers->writeTriggerReg(8, static_cast<uint32_t>(v.i));
         return 0;
     },
     GET_I(triggerInSrc)},
    {FG_LINETRIGGERINSRC, "LineTriggerinsrc", ParamType::I32,
     [](S& s, const V& v) {
         s.lineTriggerInSrc = v.i;
         // Register 8 receives 0 or 1 here, while the state keeps the caller's number: 5 writes 1
         // but reads back as 5. Triggerinsrc writes the same register with its value unreduced.
         s.registers->writeTriggerReg(8, v.i != 0);
         return 0;
     },
     GET_I(lineTriggerInSrc)},
    {FG_IMAGETRIGGERINSRC, "ImageTriggerinsrc", ParamType::I32,
     [](S& s, const V& v) {
         s.imageTriggerInSrc = v.i;
         s.registers->writeTriggerReg(20, v.i != 0);
         return 0;
     },
     GET_I(imageTriggerInSrc)},
    {FG_LINETRIGGERINPOL, "LineTriggerinpol", ParamType::I32,
     [](S& s, const V& v) {
         s.lineTriggerInPol = v.i;
         s.registers->writeTriggerReg(19, static_cast<uint32_t>(v.i));
         return 0;
     },
     GET_I(lineTriggerInPol)},
    {FG_IMAGETRIGGERINPOL, "ImageTriggerinpol", ParamType::I32,
     [](S& s, const V& v) {
         s.imageTriggerInPol = v.i;
         s.registers->writeTriggerReg(9, static_cast<uint32_t>(v.i));
         return 0;
     },
     GET_I(imageTriggerInPol)},
    {FG_IMAGETRIGGERDELAY, "ImageTriggerdelay", ParamType::I32,
     [](S& s, const V& v) {
         s.imageTriggerDelay = v.i;
         s.registers->writeTriggerReg(22, static_cast<uint32_t>(v.i));
         return 0;
     },
     GET_I(imageTriggerDelay)},
    {FG_TRIGGERDELAY, "Triggerdelay", ParamType::F64,
     [](S& s, const V& v) {
         // An unchanged delay causes no writes, including the one to board register 32.
         if (v.d != s.triggerDelay) {
             s.triggerDelay = v.d;
             s.registers->writeTriggerReg(3, static_cast<uint32_t>(v.d));
             Usb2WriteRegister16(s.device, 32, 0);
         }
         return 0;
     },
     GET_D(triggerDelay)},
    {FG_EXSYNCINVERT, "ExsyncInvert", ParamType::I32,
     [](S& s, const V& v) {
         s.exsyncInvert = v.i;
         s.registers->writeTriggerReg(6, static_cast<uint32_t>(v.i));
         return 0;
     },
     GET_I(exsyncInvert)},
    {FG_STROBEPULSEDELAY, "Strobepulsedelay", ParamType::F64,
     [](S& s, const V& v) {
         if (v.d != s.strobeDelay) {
             s.strobeDelay = v.d;
             // The register counts in steps of the time base: a delay of 100 with a time base of 2
             // writes 50. A change of the time base therefore has to write this register again,
             // which the FG_HDSYNC setter does.
             s.registers->writeTriggerReg(2, static_cast<uint32_t>(v.d / s.timeBase));
         }
         return 0;
     },
     GET_D(strobeDelay)},
    {FG_TRIGGEROUT13, "TriggerOut13", ParamType::I32,
     [](S& s, const V& v) {
         s.triggerOut13 = v.i;
         s.registers->writeTriggerReg(13, static_cast<uint32_t>(v.i));
         return 0;
     },
     GET_I(triggerOut13)},
    {FG_EXPOSURE, "FG_EXPOSURE", ParamType::I32,
     [](S& s, const V& v) {
         // An integer cannot be NaN or infinite, so the test for values above 0 is enough here.
         if (v.i <= 0)
             return int32_t{kFgInvalid};
         if (v.i != s.exposure) {
             s.exposure = v.i;
             write_timing(s);
         }
         return int32_t{0};
     },
     GET_I(exposure)},
    {FG_LINEEXPOSURE, "LineExposure", ParamType::F64,
     [](S& s, const V& v) {
         s.lineExposure = v.d;
         // Uses the fixed 48 counts per unit, not the time base, and goes to register 1, which
         // write_timing fills from the integer exposure.
         s.registers->writeTriggerReg(1, static_cast<uint32_t>(v.d * 48));
         return 0;
     },
     GET_D(lineExposure)},
    {FG_HDSYNC, "FG_HDSYNC", ParamType::F64,
     [](S& s, const V& v) {
         if (!usable_timing(v.d))
             return int32_t{kFgInvalid};
         if (v.d != s.timeBase) {
             // The new time base must be stored first, since both following writes divide by it.
             // write_timing does not cover register 2, so the strobe delay is converted again
             // here; otherwise it would stay in steps of the old time base.
             s.timeBase = v.d;
             write_timing(s);
             s.registers->writeTriggerReg(2, static_cast<uint32_t>(s.strobeDelay / s.timeBase));
         }
         return int32_t{0};
     },
     GET_D(timeBase)},
    {FG_CAMERALINKTYP, "CameraLinkTyp", ParamType::I32, STORE_I(cameraLinkTyp),
     GET_I(cameraLinkTyp)},
    {FG_SCALINGFACTORRED, "ScalingFactorRed", ParamType::I32,
     [](S& s, const V& v) {
         s.scalingRed = v.i;
         // The parameter is a percentage: 150 becomes the factor 1.5 and 100 leaves the colour
         // unscaled. Colour 0 is red and 2 is blue; there is no entry for a third colour.
         write_scaling_lut(s, 0, v.i / 100.0);
         return 0;
     },
     GET_I(scalingRed)},
    {FG_SCALINGFACTORBLUE, "ScalingFactorBlue", ParamType::I32,
     [](S& s, const V& v) {
         s.scalingBlue = v.i;
         write_scaling_lut(s, 2, v.i / 100.0);
         return 0;
     },
     GET_I(scalingBlue)},
    {FG_BAYERINIT, "BayerInit", ParamType::I32,
     [](S& s, const V& v) {
         s.bayerInit = v.i;
         Usb2WriteRegister(s.device, 30, static_cast<uint8_t>(v.i));
         return 0;
     },
     GET_I(bayerInit)},
    {FG_CCSEL, "CCsel", ParamType::CcSel4,
     [](S& s, const V& v) {
         // All four selections are compared and replaced together, so changing one of them
         // rewrites the whole combined select word.
         if (std::memcmp(s.ccSel, v.cc, sizeof v.cc) != 0) {
             std::memcpy(s.ccSel, v.cc, sizeof v.cc);
             apply_signal_select(s, s.ccSel);
         }
         return 0;
     },
     [](S& s, V& v, int32_t) { std::memcpy(v.cc, s.ccSel, sizeof v.cc); }},
    {FG_DIGITALINPUTS, "DigitalInputs", ParamType::I32, no_effect,
     [](S& s, V& v, int32_t) {
         bool ok = false;
         // Only the two lowest bits count, so the result is 0 to 3. The state keeps the last
         // reading.
         s.digitalInputs = static_cast<int32_t>(reg_bits(s, 4, &ok) & 3);
         v.i = s.digitalInputs;
     }},
    {FG_DIGITALOUTPUTS, "DigitalOutputs", ParamType::I32,
     [](S& s, const V& v) {
         // The register is written only when the value differs from the stored one.
         if (v.i != s.digitalOutputs) {
             s.digitalOutputs = v.i;
             s.registers->writeTriggerReg(15, static_cast<uint32_t>(v.i));
         }
         return 0;
     },
     [](S&, V& v, int32_t) { v.i = 0; }},
    {FG_PICTUREPRESENT, "PicturePresent", ParamType::I32, no_effect,
     [](S& s, V& v, int32_t) { v.i = find_buffer_of_picture(s, v.i) ? v.i : 0; }},
    {FG_PICTURETIMESTAMP, "PictureTimeStamp", ParamType::I32, no_effect,
     [](S& s, V& v, int32_t) {
         // The lookup returns a number starting at 1, hence b - 1 for the index. A picture that is
         // in no buffer gives time 0.
         const int32_t b = find_buffer_of_picture(s, v.i);
         v.i = b ? static_cast<int32_t>(s.bufferTime[b - 1]) : 0;
     }},
    {FG_DESIGNCLOCK, "DesignClock", ParamType::I32, no_effect, [](S&, V& v, int32_t) { v.i = 48; }},
    {FG_GRABACTIVE, "GrabActive", ParamType::I32, no_effect,
     [](S& s, V& v, int32_t) { v.i = s.grabActive ? 1 : 0; }},
    {FG_STREAMFLAG, "StreamFlag", ParamType::I32, no_effect,
     [](S& s, V& v, int32_t) {
         uint32_t word = 0;
         // Bit 0 of the status word, or 0 when the status cannot be read.
         v.i = Usb2GetStatus(s.device, &word) == 0 ? static_cast<int32_t>(word & 1) : 0;
     }},
};

// The number of bytes exchanged with the caller: 4, 8, or 16 for the four int32_t of CcSel4. It
// must agree with what load() copies.
size_t value_size(ParamType t) {
    return t == ParamType::I32 ? sizeof(int32_t) : t == ParamType::F64 ? sizeof(double) : 16;
}

// Copies bytes instead of casting the pointer, so the caller's memory needs no particular
// alignment. It must hold at least value_size(p.type) readable bytes.
void load(const Parameter& p, const void* from, V& v) {
    if (p.type == ParamType::I32)
        std::memcpy(&v.i, from, sizeof v.i);
    else if (p.type == ParamType::F64)
        std::memcpy(&v.d, from, sizeof v.d);
    else
        std::memcpy(v.cc, from, sizeof v.cc);
}

} // namespace

// The span refers to the static table, so it stays valid for the life of the library.
std::span<const Parameter> parameters() {
    return kTable;
}

// A linear search in which the first match counts; an unknown id gives null, which callers have to
// test.
const Parameter* find_parameter(int32_t id) {
    for (const Parameter& p : kTable)
        if (p.id == id)
            return &p;
    return nullptr;
}

// Returns the buffer number counted from 1, which leaves 0 free for "not found". With
// bufferPicture holding 7, 8, 9, picture 8 gives 2. If several buffers carry the same picture
// number, the lowest one is returned.
int32_t find_buffer_of_picture(const FgBoardState& s, int32_t picture) {
    for (uint32_t i = 0; i < s.bufferCount; ++i)
        if (s.bufferPicture[i] == picture)
            return static_cast<int32_t>(i) + 1;
    return 0;
}

} // namespace usb2grabber

using namespace usb2grabber;

// A missing state, an unknown id or a null value changes nothing and still returns kFgOk.
// Otherwise the result is that of the entry's setter, so a refused timing value reaches the
// caller.
int32_t Fg_setParameter(FgStruct* fg, int32_t id, const void* value, int32_t) {
    FgBoardState* s = state_of(fg);
    const Parameter* p = find_parameter(id);
    if (!s || !p || !value)
        return kFgOk;
    ParameterValue v;
    load(*p, value, v);
    return p->set(*s, v);
}

// `value` is both input and output. It is loaded before the getter runs because the picture
// lookups take their picture or buffer number from it, so callers must initialise it even for a
// read.
int32_t Fg_getParameter(FgStruct* fg, int32_t id, void* value, int32_t port) {
    FgBoardState* s = state_of(fg);
    const Parameter* p = find_parameter(id);
    if (!s || !p || !value)
        return kFgOk;
    ParameterValue v;
    load(*p, value, v);
    p->get(*s, v, port);
    // Picks the member that belongs to the type, so that exactly value_size bytes are written back
    // and the caller's memory is not overrun.
    const void* from = p->type == ParamType::I32   ? static_cast<const void*>(&v.i)
                       : p->type == ParamType::F64 ? static_cast<const void*>(&v.d)
                                                   : static_cast<const void*>(v.cc);
    std::memcpy(value, from, value_size(p->type));
    return kFgOk;
}
