// Fg_saveConfig and Fg_loadConfig: the library's sections of an .mcf file.
#include "board_state.h"
#include "fg_exports.h"
#include "mcf.h"

#include "platform/atomic_file.h"

#include <string>
#include <utility>

namespace usb2grabber {
namespace {

// The return code is dropped and v starts at 0, so a read that leaves v unwritten is saved as 0.
int32_t get_i(FgStruct* fg, int32_t id) {
    int32_t v = 0;
    Fg_getParameter(fg, id, &v, 0);
    return v;
}
// Parameters held as double need this twin of get_i: Fg_getParameter takes an untyped pointer, so
// the variable's type must match the id.
double get_d(FgStruct* fg, int32_t id) {
    double v = 0;
    Fg_getParameter(fg, id, &v, 0);
    return v;
}

std::string number(double v) {
    return mcf::number_text(v);
}

// The port keys the reader knows, and whether each holds a double.
constexpr std::pair<const char*, bool> kNumericKeys[] = {
    {"Timeout", false},
    {"Width", false},
    {"Height", false},
    {"Xoffset", false},
    {"Yoffset", false},
    {"Format", false},
    {"HdSync", true},
    {"Exposure", false},
    {"ExsyncOn", false},
    {"ExsyncInvert", false},
    {"Framespersec", true},
    {"Triggermode", false},
    {"Triggerinsrc", false},
    {"Strobepulsedelay", true},
    {"Strobpulsedelay", true},
    {"Triggerdelay", true},
    {"CameraLinkTyp", false},
    {"RotateCamData", false},
    {"MSBorLSB", false},
    {"DVAL", false},
    {"BayerInit", false},
    {"ScalingFactorRed", false},
    {"ScalingFactorBlue", false},
    {"CCsel0", false},
    {"CCsel1", false},
    {"CCsel2", false},
    {"CCsel3", false},
    {"LineExposure", true},
    {"LinePeriod", true},
    {"LineTriggermode", false},
    {"LineTriggerinsrc", false},
    {"LineTriggerinpol", false},
    {"ImageTriggermode", false},
    {"ImageTriggerinsrc", false},
    {"ImageTriggerinpol", false},
    {"ImageTriggerdelay", false},
};

// Builds one line in the form the loader reads back: key("Width", 640) goes through the overload
// below and gives "Width=640;" and a line break.
std::string key(const char* name, const std::string& value) {
    return std::string(name) + "=" + value + ";\n";
}
std::string key(const char* name, int32_t value) {
    return key(name, std::to_string(value));
}

} // namespace
} // namespace usb2grabber

using namespace usb2grabber;

// A null or empty name is refused before the grabber is looked at, so it gives kFgNoFile even when
// fg is null. Values come from Fg_getParameter, apart from ExsyncOn, which is taken from the
// state. The text is built in full before the disk is touched.
int32_t Fg_saveConfig(FgStruct* fg, const char* fileName) {
    if (!fileName || !*fileName)
        return kFgNoFile;
    FgBoardState* s = state_of(fg);
    if (!s)
        return kFgFailed;
    const ModelConstants& m = this_model();
    const std::string path = mcf::normalised_name(fileName);
    // Maker and type are written inside single quotes. Fg_loadConfig compares them with the quotes
    // included, so a change of quoting here must be made there too, or saved files are refused as
    // another camera's.
    const std::string header = "[Kamerasektion]\nHersteller='" + std::string(m.maker) +
                               "';\nTyp='" + m.type + "';\nVersion='1.1';\n" +
                               key("LoadAppletId", m.applet_id) + key("AktivePort", 0);
    std::string port = "\n    [Port A]\n";
    port += key("Timeout", get_i(fg, 600)) + key("Width", get_i(fg, 100)) +
            key("Height", get_i(fg, 200)) + key("Xoffset", get_i(fg, 300)) +
            key("Yoffset", get_i(fg, 400)) + key("Format", get_i(fg, 700));
    // The line and image trigger keys that the loader knows are not written, so loading a file
    // saved here leaves those settings as they are.
    std::string rest =
        key("Exposure", get_i(fg, 10020)) + key("ExsyncOn", s->exsyncOn ? 1 : 0) +
        key("ExsyncInvert", get_i(fg, 8200)) + key("Framespersec", number(get_d(fg, 90))) +
        key("Triggermode", get_i(fg, 8100)) + key("Triggerinsrc", get_i(fg, 8110)) +
        // Files in the field carry this spelling; the reader takes both.
        key("Strobpulsedelay", number(get_d(fg, 8700))) +
        key("Triggerdelay", number(get_d(fg, 8119))) + key("CameraLinkTyp", get_i(fg, 11011)) +
        key("RotateCamData", get_i(fg, 5020)) + key("MSBorLSB", get_i(fg, 5028)) +
        key("DVAL", get_i(fg, 5025)) + key("HdSync", number(get_d(fg, 10050)));
    // Only models with colour parameters get these three keys. The loader does not test the model
    // for them; it applies whichever are present.
    if (m.colour_parameters)
        rest += key("BayerInit", get_i(fg, 13020)) + key("ScalingFactorRed", get_i(fg, 13000)) +
                key("ScalingFactorBlue", get_i(fg, 13010));
    // Parameter 14000 is the whole group of four selectors, so it needs an array of four ints
    // where get_i has room for one.
    int32_t cc[4] = {};
    Fg_getParameter(fg, 14000, cc, 0);
    rest +=
        key("CCsel0", cc[0]) + key("CCsel1", cc[1]) + key("CCsel2", cc[2]) + key("CCsel3", cc[3]);
    // The whole file at once, beside the old one and renamed over it: a full disk or a crash
    // leaves the previous configuration as it was.
    try {
        platform::write_file_atomically(path, header + port + rest);
    } catch (const platform::AtomicWriteError& e) {
        // A target that could not be created gives 1, a positive code, while other write errors
        // give kFgFailed (-1). Callers must compare with kFgOk; a test for negative values misses
        // the first case.
        const int32_t code = e.target_not_created() ? 1 : kFgFailed;
        set_last_error(code, "Cannot save " + path + ": " + e.code().message());
        return code;
    }
    return kFgOk;
}

// Works in three stages: read the file, check maker, type and every number, then apply the keys
// one by one. Up to the end of the checks nothing in the grabber has changed. Once applying
// starts, the results of Fg_setParameter are not looked at, so kFgOk means that the file was
// accepted, not that each parameter took its value.
int32_t Fg_loadConfig(FgStruct* fg, const char* fileName) {
    if (!fileName || !*fileName)
        return kFgNoFile;
    const std::string path = mcf::normalised_name(fileName);
    std::string why;
    // The file is read before the state is fetched, so an unreadable file gives kFgNoFile even
    // without a grabber. The reason left in `why` ends up in the error description.
    const std::optional<std::vector<std::string>> file = usb2grabber::mcf::read_lines(path, &why);
    if (!file) {
        set_last_error(kFgNoFile, "Cannot load " + why);
        return kFgNoFile;
    }
    FgBoardState* s = state_of(fg);
    if (!s)
        return kFgFailed;
    const std::vector<std::string>& lines = *file;
    const ModelConstants& m = this_model();
    const auto quoted = [](const char* text) { return "'" + std::string(text) + "'"; };
    // Both values must match this library's model exactly, quotes included. The refusal returns
    // its code without setting the last error.
    if (mcf::header_value(lines, "Hersteller", 0) != quoted(m.maker) ||
        mcf::header_value(lines, "Typ", 0) != quoted(m.type))
        return kFgOtherCamera;
    mcf::header_value(lines, "AktivePort", 0);

    // Every value is checked before any is applied: a file with a value that is not a number
    // (text left over included) is refused as a whole.
    for (const auto& [k, isDouble] : kNumericKeys) {
        const auto at = mcf::port_line(lines, k, 0);
        if (!at)
            continue;
        const std::string v = mcf::port_value(lines, k, 0).value_or(std::string());
        if (isDouble ? !mcf::to_double(v) : !mcf::to_int(v)) {
            set_last_error(kFgInvalid, path + ":" + std::to_string(*at + 1) + ": " + k +
                                           " value '" + v + "' is not a number");
            return kFgInvalid;
        }
    }

    // Dereferences the conversion without a test, which holds only because the loop above has
    // already converted the same text. A key added below must therefore also stand in
    // kNumericKeys, with the flag that matches int_key or double_key. True means that the key was
    // present, whatever Fg_setParameter returned.
    const auto int_key = [&](const char* k, int32_t id) {
        if (const auto v = mcf::port_value(lines, k, 0)) {
            const int32_t i = *mcf::to_int(*v);
            Fg_setParameter(fg, id, &i, 0);
            return true;
        }
        return false;
    };
    const auto double_key = [&](const char* k, int32_t id) {
        if (const auto v = mcf::port_value(lines, k, 0)) {
            const double d = *mcf::to_double(*v);
            Fg_setParameter(fg, id, &d, 0);
            return true;
        }
        return false;
    };
    int_key("Timeout", 600);
    int_key("Width", 100);
    int_key("Height", 200);
    int_key("Xoffset", 300);
    int_key("Yoffset", 400);
    int_key("Format", 700);
    double_key("HdSync", 10050);
    int_key("Exposure", 10020);
    // Goes straight into the state, as in saving. The number is stored as it stands, and
    // Fg_saveConfig turns any nonzero value into 1.
    if (const auto v = mcf::port_value(lines, "ExsyncOn", 0))
        s->exsyncOn = *mcf::to_int(*v);
    int_key("ExsyncInvert", 8200);
    // A frame rate in the file also resets the limits. The upper one is the number of exposures
    // that fit into a second, taking the exposure in microseconds: 20000 gives 1000000 / 20000 =
    // 50. It reads s->exposure, so the Exposure key has to be handled before this one.
    if (double_key("Framespersec", 90)) {
        s->minFramesPerSec = 0.5;
        s->maxFramesPerSec = 1000000.0 / s->exposure;
    }
    int_key("Triggermode", 8100);
    int_key("Triggerinsrc", 8110);
    // The spelling with the "e" wins. The other is tried only if the first is absent, so a file
    // holding both applies one value.
    if (!double_key("Strobepulsedelay", 8700))
        double_key("Strobpulsedelay", 8700);
    double_key("Triggerdelay", 8119);
    int_key("CameraLinkTyp", 11011);
    int_key("RotateCamData", 5020);
    int_key("MSBorLSB", 5028);
    int_key("DVAL", 5025);
    int_key("BayerInit", 13020);
    int_key("ScalingFactorRed", 13000);
    int_key("ScalingFactorBlue", 13010);
    // CCsel3 decides whether the group is applied at all; a file with only CCsel0 to CCsel2
    // changes none of them. Selectors missing beside it keep their current value: with 0, 5, 5, 5
    // in the state, CCsel0=2 and CCsel3=4 give 2, 5, 5, 4. The four are then set in a single call.
    if (mcf::port_value(lines, "CCsel3", 0)) {
        int32_t cc[4];
        std::copy(s->ccSel, s->ccSel + 4, cc);
        const char* names[4] = {"CCsel0", "CCsel1", "CCsel2", "CCsel3"};
        for (int i = 0; i < 4; ++i)
            if (const auto v = mcf::port_value(lines, names[i], 0))
                cc[i] = *mcf::to_int(*v);
        Fg_setParameter(fg, 14000, cc, 0);
    }
    double_key("LineExposure", 10030);
    double_key("LinePeriod", 96);
    int_key("LineTriggermode", 8102);
    int_key("LineTriggerinsrc", 8112);
    int_key("LineTriggerinpol", 8115);
    int_key("ImageTriggermode", 8104);
    int_key("ImageTriggerinsrc", 8113);
    int_key("ImageTriggerinpol", 8116);
    int_key("ImageTriggerdelay", 8118);
    return kFgOk;
}
