// The simulated 3D camera's features, one table for all models, and the GenICam description
// written from it. The fake camera's own registers carry the image geometry and acquisition;
// the 3D features live in a block of their own above them.
#include <sstream>

#include "gige3d/camera3d.h"
#include "gigevision/feature_table.h"

namespace simulators::gige3d {

namespace {

namespace layout = orv3d::vzxpeakfinder::layout;

using gigevision::Kind;
using gigevision::RegisterName;

// Models by bit: F2 = 1 << 0 .. F7 = 1 << 5.
constexpr uint8_t kAll = 0x3F, kF2 = 1, kF3 = 2, kF4F5 = 4 | 8, kF4toF7 = 4 | 8 | 16 | 32,
                  kF6F7 = 16 | 32, kF2toF5 = 1 | 2 | 4 | 8;

// One row is one feature for the models in its mask, so a name may stand in two rows if their
// masks share no bit, as "Width" does. GenerateXml copies the fields one by one into the
// description, so a new field has to be added there as well.
struct Feature {
    const char* name;
    Kind kind;
    uint32_t address; // value register (StringReg address for strings, the value for constants)
    uint8_t models;
    const char* access;
    // The range and step of a number. For a command, min is the value that executing it writes:
    // "AcquisitionStart" and "AcquisitionStop" share register 0x124 and differ in min alone, 1 and
    // 0.
    int64_t min, max, inc;
    const char* entries; // enumerations: "Name=value,..."
    uint32_t length;     // strings and floats: register bytes
};

const char* const kModeEntries = "Mode_2Donly=0,Mode_2Dand3D=1,Mode_3Donly=2";

// Rows may share a register on purpose. "PeakDetector_Mode" and "LineFinder_Mode" are both 0x2004
// under names for different models, and the three counter updates all write 0x206C. Rows that
// repeat a name must keep the same address, because FeatureAddress returns the first match without
// asking for the model.
constexpr Feature kFeatures[] = {
    // Identity (bootstrap registers the fake camera fills in).
    {"DeviceVendorName", Kind::String, 0x48, kAll, "RO", 0, 0, 0, nullptr, 32},
    {"DeviceModelName", Kind::String, 0x68, kAll, "RO", 0, 0, 0, nullptr, 32},
    {"DeviceVersion", Kind::String, 0x88, kAll, "RO", 0, 0, 0, nullptr, 32},
    {"DeviceID", Kind::String, 0xd8, kAll, "RO", 0, 0, 0, nullptr, 16},
    {"DeviceUserID", Kind::String, 0xe8, kAll, "RW", 0, 0, 0, nullptr, 16},
    // Image format and acquisition: the fake camera's registers.
    {"SensorWidth", Kind::Integer, 0x11c, kAll, "RO", 0, 4096, 1, nullptr, 0},
    {"SensorHeight", Kind::Integer, 0x118, kAll, "RO", 0, 4096, 1, nullptr, 0},
    {"Width", Kind::Integer, 0x100, kF2 | kF3, "RW", 16, 1024, 8, nullptr, 0},
    {"Width", Kind::Integer, 0x100, kF4toF7, "RW", 16, 2048, 8, nullptr, 0},
    {"Height", Kind::Integer, 0x104, kAll, "RW", 1, 4096, 1, nullptr, 0},
    {"OffsetX", Kind::Integer, 0x130, kAll, "RW", 0, 2032, 8, nullptr, 0},
    {"OffsetY", Kind::Integer, 0x134, kAll, "RW", 0, 4095, 1, nullptr, 0},
    {"PixelFormat", Kind::Enum, 0x128, kAll, "RW", 0, 0, 0,
     "Mono8=0x01080001,Mono10=0x01100003,Mono12=0x01100005", 0},
    {"AcquisitionStart", Kind::Command, 0x124, kAll, "RW", 1, 0, 0, nullptr, 0},
    {"AcquisitionStop", Kind::Command, 0x124, kAll, "RW", 0, 0, 0, nullptr, 0},
    {"AcquisitionFramePeriod", Kind::Integer, 0x138, kAll, "RW", 100, 10000000, 1, nullptr, 0},
    {"TLParamsLocked", Kind::Integer, 0x2000, kAll, "RW", 0, 1, 1, nullptr, 0},
    {"GevHeartbeatTimeout", Kind::Integer, 0x0938, kAll, "RW", 500, 600000, 1, nullptr, 0},
    {"GevTimestampControlReset", Kind::Command, 0x2070, kAll, "RW", 2, 0, 0, nullptr, 0},
    // 3D settings.
    {"PeakDetector_Mode", Kind::Enum, 0x2004, kF2toF5, "RW", 0, 0, 0, kModeEntries, 0},
    {"LineFinder_Mode", Kind::Enum, 0x2004, kF6F7, "RW", 0, 0, 0, kModeEntries, 0},
    {"PeakDetector_NrOfPeaks", Kind::Integer, 0x2008, kF4F5, "RW", 1, 2, 1, nullptr, 0},
    {"PeakDetector_DataFormat3D", Kind::Integer, 0x200C, kF4F5, "RW", 0, 1, 1, nullptr, 0},
    {"LineFinder_DataFormat3D", Kind::Integer, 0x200C, kF6F7, "RW", 0, 5, 1, nullptr, 0},
    {"Window_H", Kind::Integer, 0x2010, kF3, "RW", 1, 1024, 1, nullptr, 0},
    {"Peak0_3DH", Kind::Integer, 0x2014, kF4toF7, "RW", 1, 2048, 1, nullptr, 0},
    {"Peak1_3DH", Kind::Integer, 0x2018, kF4F5, "RW", 1, 2048, 1, nullptr, 0},
    {"Peak0_3DY", Kind::Integer, 0x201C, kF4toF7, "RW", 0, 2047, 1, nullptr, 0},
    // The second peak's window and the rows where each peak's 2D image starts (F4 and F5 find
    // two peaks).
    {"Peak1_3DY", Kind::Integer, 0x2074, kF4F5, "RW", 0, 2047, 1, nullptr, 0},
    {"Peak0_2DY", Kind::Integer, 0x2078, kF4F5, "RW", 0, 4095, 1, nullptr, 0},
    {"Peak1_2DY", Kind::Integer, 0x207C, kF4F5, "RW", 0, 4095, 1, nullptr, 0},
    {"EnStatusLine", Kind::Integer, 0x2020, kAll, "RW", 0, 1, 1, nullptr, 0},
    {"FrameCombine_Enable", Kind::Boolean, 0x2024, kAll, "RW", 0, 0, 0, nullptr, 0},
    {"FrameCombine_NrOfFrames", Kind::Integer, 0x2028, kAll, "RW", 1, 64, 1, nullptr, 0},
    {"TriggerMode", Kind::Enum, 0x202C, kAll, "RW", 0, 0, 0, "Off=0,On=1", 0},
    {"TriggerSource", Kind::Enum, 0x2030, kAll, "RW", 0, 0, 0,
     "Line1=2,Software=7,PLC_Q4=25,ABTrigger=32", 0},
    {"TriggerDelay", Kind::Integer, 0x2034, kAll, "RW", 0, 1000000, 1, nullptr, 0},
    {"BlackLevel", Kind::Integer, 0x2038, kAll, "RW", 0, 255, 1, nullptr, 0},
    {"ExposureTime", Kind::Float, 0x2040, kAll, "RW", 10, 1000000, 0, nullptr, 8},
    {"CameraHeadReset", Kind::Command, 0x2048, kAll, "RW", 1, 0, 0, nullptr, 0},
    {"CameraHeadFactoryReset", Kind::Command, 0x204C, kAll, "RW", 1, 0, 0, nullptr, 0},
    {"CameraHeadStoreDefaults", Kind::Command, 0x2050, kAll, "RW", 1, 0, 0, nullptr, 0},
    {"UserSetSave", Kind::Command, 0x2054, kAll, "RW", 1, 0, 0, nullptr, 0},
    {"UserSetLoad", Kind::Command, 0x2058, kAll, "RW", 1, 0, 0, nullptr, 0},
    // Missed-event counters: an update command latches (nothing to do here), a reset command
    // writes 0 into the counter itself.
    {"Counter_MissedTrigger", Kind::Integer, 0x2060, kAll, "RW", 0, 0xFFFFFFFF, 1, nullptr, 0},
    {"Counter_MissedBurstTrigger", Kind::Integer, 0x2064, kAll, "RW", 0, 0xFFFFFFFF, 1, nullptr, 0},
    {"Counter_MissedFrameCombine", Kind::Integer, 0x2068, kAll, "RW", 0, 0xFFFFFFFF, 1, nullptr, 0},
    {"Counter_MissedTriggerUpdate", Kind::Command, 0x206C, kAll, "RW", 1, 0, 0, nullptr, 0},
    {"Counter_MissedBurstTriggerUpdate", Kind::Command, 0x206C, kAll, "RW", 1, 0, 0, nullptr, 0},
    {"Counter_MissedFrameCombineUpdate", Kind::Command, 0x206C, kAll, "RW", 1, 0, 0, nullptr, 0},
    {"Counter_MissedTriggerReset", Kind::Command, 0x2060, kAll, "RW", 0, 0, 0, nullptr, 0},
    {"Counter_MissedBurstTriggerReset", Kind::Command, 0x2064, kAll, "RW", 0, 0, 0, nullptr, 0},
    {"Counter_MissedFrameCombineReset", Kind::Command, 0x2068, kAll, "RW", 0, 0, 0, nullptr, 0},
    {"SerialPortRegisterBase", Kind::Constant, kSerialPortBase, kAll, "RO", 0, 0, 0, nullptr, 0},
};

// The range is tested first, since a shift by a negative or too large model would be undefined.
// Model 3 (F5) gives 1 << 3 = 8: set in kF4F5 (12), clear in kF6F7 (48).
bool On(const Feature& f, int32_t model) {
    return model >= 0 && model < 6 && (f.models & (1u << model)) != 0;
}

// The rows of one frame's peak data in the formula language (escaped for XML).
std::string RowsFormula(int32_t model) {
    // The text is pasted into the formula of HeightInterface, which must declare the variables
    // used here: PEAKS for F4 and F5, FMT for F6 and F7. The outer parentheses let the caller
    // multiply the result as a whole.
    switch (model) {
    case layout::kF3:
        return "4";
    case layout::kF4:
    case layout::kF5:
        // Five rows for each peak: 5 for one, 10 for two.
        return "((PEAKS = 1) ? 5 : 10)";
    case layout::kF6:
    case layout::kF7:
        // The tests run in order, so each bound relies on the ones before it: formats 0 and 1 give
        // 5 rows, 2 gives 2, 3 and 4 give 4, 5 gives 3, and a value above that gives 0.
        return "((FMT &lt;= 1) ? 5 : ((FMT = 2) ? 2 : ((FMT &lt;= 4) ? 4 : ((FMT = 5) ? 3 : 0))))";
    default:
        // F2 does not get here, because HeightInterface writes its formula without asking for
        // rows.
        return "0";
    }
}

// Appends one formula node to the caller's stream. Its value is worked out from the current
// settings when it is read, so it follows a change of mode, peaks or format without a register of
// its own.
void HeightInterface(std::ostringstream& x, int32_t model) {
    x << "\t<IntSwissKnife Name=\"HeightInterface\" NameSpace=\"Custom\">\n"
      << "\t\t<ToolTip>The height the current 3D settings need</ToolTip>\n";
    if (model == layout::kF2) {
        // Peak data lie in columns: the height is the profile length, whatever the mode.
        x << "\t\t<pVariable Name=\"HEIGHT\">Height</pVariable>\n"
          << "\t\t<Formula>HEIGHT</Formula>\n";
    } else {
        // The comparison relies on F6 and F7 being the highest model numbers. Mode and image names
        // must be ones that kFeatures gives this model, or the formula would refer to a node that
        // the description does not hold.
        const char* mode = model >= layout::kF6 ? "LineFinder_Mode" : "PeakDetector_Mode";
        const char* image = model == layout::kF3 ? "Window_H" : "Peak0_3DH";
        x << "\t\t<pVariable Name=\"MODE\">" << mode << "</pVariable>\n"
          << "\t\t<pVariable Name=\"IMG\">" << image
          << "</pVariable>\n"
          // A Boolean is no number to a formula: its register is.
          << "\t\t<pVariable Name=\"FC\">" << RegisterName(FeatureAddress("FrameCombine_Enable"))
          << "</pVariable>\n"
          << "\t\t<pVariable Name=\"N\">FrameCombine_NrOfFrames</pVariable>\n";
        // The variable is declared for the two models whose rows depend on it; the table has
        // "PeakDetector_NrOfPeaks" for no others.
        if (model == layout::kF4 || model == layout::kF5)
            x << "\t\t<pVariable Name=\"PEAKS\">PeakDetector_NrOfPeaks</pVariable>\n";
        if (model >= layout::kF6)
            x << "\t\t<pVariable Name=\"FMT\">LineFinder_DataFormat3D</pVariable>\n";
        const std::string rows = RowsFormula(model);
        // Mode 0 takes the image rows, mode 1 adds the peak rows, and mode 2 takes peak rows
        // alone, times N when frames are combined. With an F4, IMG = 8 and one peak, mode 1 gives
        // 8 + 5 = 13; mode 2 with two peaks and four combined frames gives 10 * 4 = 40.
        x << "\t\t<Formula>(MODE = 0) ? IMG : ((MODE = 1) ? (IMG + " << rows << ") : (" << rows
          << " * ((FC = 1) ? N : 1)))</Formula>\n";
    }
    x << "\t</IntSwissKnife>\n";
}

} // namespace

std::string DefaultModelName(int32_t model) {
    // The order must match the model bits: index 0 is F2, index 5 is F7.
    static constexpr const char* kNames[] = {"Ossel 3D F2",  "Tesk 3D F3", "Tesk 3D F4",
                                             "Varnok 3D F5", "Tesk 3D F6", "Tesk 3D F7"};
    return model >= 0 && model < 6 ? kNames[model] : "Unknown";
}

// Constants are skipped because their address field holds a value, and strings because theirs is
// no number register. Both give 0, as does an unknown name, so 0 means "no such register".
uint32_t FeatureAddress(const std::string& feature) {
    for (const Feature& f : kFeatures)
        if (feature == f.name && f.kind != Kind::Constant && f.kind != Kind::String)
            return f.address;
    return 0;
}

// Filters the table by model, then adds the two formula nodes that no table row can express. A
// model outside 0 to 5 matches no row.
std::string GenerateXml(const CameraOptions& o) {
    gigevision::Description d;
    d.model_name = DefaultModelName(o.model);
    d.tooltip = "Simulated GigE 3D camera";
    for (const Feature& f : kFeatures)
        if (On(f, o.model))
            d.features.push_back(
                {f.name, f.kind, f.address, f.access, f.min, f.max, f.inc, f.entries, f.length});
    // These names must equal the Name attributes of the nodes written into d.nodes below.
    d.more_features = {"PayloadSize", "HeightInterface"};
    std::ostringstream x;
    // Bits 16 to 23 of a pixel format are its bits per pixel: Mono8 (0x01080001) gives 8, Mono10
    // (0x01100003) gives 16. A Mono10 image of 2048 x 13 is thus 2048 * 13 * 16 / 8 = 53248 bytes.
    // The division comes last so that no bits are lost to rounding.
    x << "\t<IntSwissKnife Name=\"PayloadSize\" NameSpace=\"Standard\">\n"
      << "\t\t<pVariable Name=\"WIDTH\">Width</pVariable>\n"
      << "\t\t<pVariable Name=\"HEIGHT\">Height</pVariable>\n"
      << "\t\t<pVariable Name=\"PIXELFORMAT\">PixelFormat</pVariable>\n"
      << "\t\t<Formula>WIDTH * HEIGHT * ((PIXELFORMAT &gt;&gt; 16) &amp; 0xFF) / 8</Formula>\n"
      << "\t</IntSwissKnife>\n";
    HeightInterface(x, o.model);
    d.nodes = x.str();
    return gigevision::WriteXml(d);
}

} // namespace simulators::gige3d
