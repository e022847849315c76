// Camera property names and values on the GigE driver on the vAZI layer: reads and writes by
// the serial cameras' names, with the value conventions of those cameras.
#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <optional>

#include "acquire/error.h"
#include "drivers/property_names.h"
#include "feature_names.h"
#include "feature_rules.h"
#include "gige_frame_grabber.h"
#include "platform/clock.h"

namespace orv3d::core::driver {

namespace {

[[noreturn]] void NotFound(const std::string& name) {
    throw orv3d::Error(-18, "gige fgd Feature name %s not found", name.c_str());
}

// The types whose text ReadText gives as a whole number, so the numeric getters may parse it as an
// integer and the numeric setters may format it as one.
bool IntegerLike(PvGenType t) {
    return t == PvGenTypeInteger || t == PvGenTypeEnum || t == PvGenTypeBoolean ||
           t == PvGenTypeCommand;
}

} // namespace

namespace {

// The text a read gives, or nothing when nothing is written (a pixel format outside the three).
std::optional<std::string> ReadText(GigEFrameGrabber& g, int32_t model, PvGenParameterArray& p,
                                    PvGenEnum* mode, PvGenInteger* peaks, const std::string& name) {
    // This property has no single feature behind it: it is put together from two further reads
    // through the public getter. The mode is read first, because a trigger that is off reads as
    // "0" whatever source is selected.
    if (name == "Trigger.Source") {
        char text[64] = {0};
        g.getGenICamFeatureS("TriggerMode", text, sizeof text);
        if (std::atoi(text) == 0)
            return "0";
        std::memset(text, 0, sizeof text);
        g.getGenICamFeatureS("TriggerSource", text, sizeof text);
        // The enum read gives the source's integer value as text, which is then mapped to the
        // caller's number; a value of 25 comes back as "1".
        return TriggerSourceText(std::atoi(text));
    }
    std::string n = name;
    // The suffix has to go before the translation, so that the lookup sees the bare feature name;
    // the limit is kept for the typed reads below.
    const Limit limit = StripMinMax(n);
    n = TranslateFeatureName(model, n);
    PvString entry;
    // In this mode the height is worked out instead of read: five rows, times the peak count on
    // models 2 and 3. Three peaks give "15". If the count cannot be read, the answer stays at 5.
    if (n == "Height" && mode != nullptr && mode->GetValue(entry).IsOK() &&
        entry == "Mode_3Donly") {
        long long rows = 5;
        std::int64_t count = 0;
        if ((model == 2 || model == 3) && peaks != nullptr && peaks->GetValue(count).IsOK())
            rows = 5 * count;
        return Printf("%lld", rows);
    }
    PvGenParameter* parameter = p.Get(n);
    if (parameter == nullptr)
        NotFound(n);
    // Declared to return a string although it only throws, so that it can stand as a branch of the
    // conditional expressions below.
    auto failed = [&]() -> std::string {
        throw orv3d::Error(-18, "Eror on GigEFrameGrabber::getGenICamFeatureS for feature %s",
                           n.c_str());
    };
    switch (parameter->GetType()) {
    case PvGenTypeInteger: {
        auto* i = static_cast<PvGenInteger*>(parameter);
        std::int64_t v = 0;
        const PvResult r = limit == Limit::Min   ? i->GetMin(v)
                           : limit == Limit::Max ? i->GetMax(v)
                                                 : i->GetValue(v);
        return r.IsOK() ? Printf("%lld", static_cast<long long>(v)) : failed();
    }
    case PvGenTypeEnum: {
        auto* e = static_cast<PvGenEnum*>(parameter);
        // The format is recognised by a part of its name, so a longer name containing "Mono10"
        // also reads as "1". Any other format gives no text, and the caller's buffer then stays as
        // it was.
        if (n == "PixelFormat") {
            PvString format;
            if (!e->GetValue(format).IsOK())
                failed();
            if (format.str().find("Mono8") != std::string::npos)
                return "0";
            if (format.str().find("Mono10") != std::string::npos)
                return "1";
            if (format.str().find("Mono12") != std::string::npos)
                return "2";
            return std::nullopt;
        }
        std::int64_t v = 0;
        // This is the integer value of the current entry, not its name or its index.
        return e->GetValue(v).IsOK() ? Printf("%lld", static_cast<long long>(v)) : failed();
    }
    case PvGenTypeBoolean: {
        bool v = false;
        return static_cast<PvGenBoolean*>(parameter)->GetValue(v).IsOK() ? (v ? "1" : "0")
                                                                         : failed();
    }
    case PvGenTypeString: {
        PvString v;
        return static_cast<PvGenString*>(parameter)->GetValue(v).IsOK() ? v.str() : failed();
    }
    // A command holds no value to read, so it gives a fixed "0" without touching the camera.
    case PvGenTypeCommand:
        return "0";
    case PvGenTypeFloat: {
        auto* f = static_cast<PvGenFloat*>(parameter);
        double v = 0;
        const PvResult r = limit == Limit::Min   ? f->GetMin(v)
                           : limit == Limit::Max ? f->GetMax(v)
                                                 : f->GetValue(v);
        if (!r.IsOK())
            failed();
        // WriteValue does the reverse, so a value read can be written back: 2500 on the camera
        // reads as "2.500000".
        if (limit == Limit::Value && n == "ExposureTime")
            v /= 1000; // microseconds on the camera, milliseconds to the caller
        return Printf("%f", v);
    }
    default:
        return failed();
    }
}

} // namespace

// The zero fill makes a read that writes nothing come back as an empty string. `size` counts the
// terminator, so callers passing 64 see at most 63 characters.
std::string GigEFrameGrabber::FeatureText(const std::string& name, int size) {
    std::vector<char> text(static_cast<size_t>(size), '\0');
    getGenICamFeatureS(name, text.data(), size);
    return std::string(text.data());
}

int GigEFrameGrabber::getGenICamFeatureS(const std::string& name, char* buffer, int size) {
    const auto text = ReadText(*this, model_, *device_->GetParameters(), peak_detector_mode_,
                               number_of_peaks_, name);
    // At most size - 1 characters and the terminator; nothing for no room.
    if (text && buffer != nullptr && size > 0) {
        // A longer text is cut without an error: "12345" into a buffer of 4 gives "123".
        const size_t n = std::min(text->size(), static_cast<size_t>(size) - 1);
        std::memcpy(buffer, text->data(), n);
        buffer[n] = '\0';
    }
    // The result is 0 whenever the call returns at all; failures leave as exceptions from
    // ReadText.
    return 0;
}

// Repeats the suffix cut and translation of ReadText, so that the type belongs to the same
// parameter the text came from. It throws for a name the camera does not have.
PvGenType GigEFrameGrabber::FeatureType(const std::string& name) {
    std::string n = name;
    StripMinMax(n);
    n = TranslateFeatureName(model_, n);
    PvGenParameter* parameter = device_->GetParameters()->Get(n);
    if (parameter == nullptr)
        NotFound(n);
    return parameter->GetType();
}

// Goes through the text read, so its conversions, such as the exposure unit, apply here too. A
// float is cut toward zero ("12.9" gives 12), and for a type that is neither integer-like nor
// float, such as a string, `*out` is left unchanged.
int GigEFrameGrabber::getGenICamFeatureI(const std::string& name, int* out) {
    const std::string text = FeatureText(name, 64);
    const PvGenType type = FeatureType(name);
    if (out != nullptr && IntegerLike(type))
        *out = static_cast<int32_t>(std::atoll(text.c_str()));
    else if (out != nullptr && type == PvGenTypeFloat)
        *out = Truncated(std::atof(text.c_str()));
    return 0;
}

// Works like getGenICamFeatureI, but keeps the fraction of a float feature; a string feature again
// leaves `*out` unchanged.
int GigEFrameGrabber::getGenICamFeatureF(const std::string& name, float* out) {
    const std::string text = FeatureText(name, 64);
    const PvGenType type = FeatureType(name);
    if (out != nullptr && IntegerLike(type))
        *out = static_cast<float>(std::atoi(text.c_str()));
    else if (out != nullptr && type == PvGenTypeFloat)
        *out = static_cast<float>(std::atof(text.c_str()));
    return 0;
}

namespace {

// Turns the text into the parameter's own type. A refusal by the camera comes back as a failed
// result for the caller to report, while an integer that does not parse throws from ParseInteger.
PvResult WriteValue(PvGenParameter* parameter, const std::string& target,
                    const std::string& value) {
    switch (parameter->GetType()) {
    case PvGenTypeInteger: {
        auto* i = static_cast<PvGenInteger*>(parameter);
        std::int64_t v = ParseInteger(target, value), min = 0, max = 0, increment = 1;
        // Values beyond the camera's limits are pulled to the nearest one instead of being
        // refused. The check that min does not exceed max is needed because std::clamp is
        // undefined otherwise.
        if (i->GetMin(min).IsOK() && i->GetMax(max).IsOK() && min <= max)
            v = std::clamp(v, min, max);
        // These two are rounded down to a multiple of the increment: 1283 with an increment of 8
        // becomes 1280. The check for a positive increment keeps the remainder from dividing by
        // zero.
        if ((target == "Width" || target == "OffsetX") && i->GetIncrement(increment).IsOK() &&
            increment > 0)
            v -= v % increment;
        return i->SetValue(v);
    }
    case PvGenTypeEnum: {
        auto* e = static_cast<PvGenEnum*>(parameter);
        const int index = std::atoi(value.c_str());
        if (target == "PixelFormat") {
            // The same numbering as in ReadText, so that a number read for one of these formats
            // selects that format again.
            static constexpr const char* kFormats[] = {"Mono8", "Mono10", "Mono12"};
            return e->SetValue(PvString(index >= 0 && index <= 2 ? kFormats[index] : ""));
        }
        // atoi gives 0 both for "0" and for text that is no number, so the first character tells
        // them apart: "Software" is written as an entry name, "0" selects the entry at index 0.
        if (index == 0 && (value.empty() || value[0] != '0'))
            return e->SetValue(PvString(value));
        const PvGenEnumEntry* entry = nullptr;
        PvResult r = e->GetEntryByIndex(index, &entry);
        // Returning here keeps `entry`, which may still be null, from being used below.
        if (!r.IsOK())
            return r;
        PvString entry_name;
        entry->GetName(entry_name);
        return e->SetValue(entry_name);
    }
    case PvGenTypeBoolean:
        return static_cast<PvGenBoolean*>(parameter)->SetValue(std::atoi(value.c_str()) != 0);
    case PvGenTypeString:
        return static_cast<PvGenString*>(parameter)->SetValue(PvString(value));
    case PvGenTypeCommand:
        // The value is ignored: writing anything to a command runs it.
        return static_cast<PvGenCommand*>(parameter)->Execute();
    case PvGenTypeFloat: {
        double v = std::atof(value.c_str());
        // Milliseconds from the caller become microseconds on the camera: "2.5" is written as
        // 2500.
        if (target == "ExposureTime")
            v *= 1000;
        return static_cast<PvGenFloat*>(parameter)->SetValue(v);
    }
    default:
        return PvResult::Code::WRONG_TYPE;
    }
}

} // namespace

int GigEFrameGrabber::setGenICamFeatureS(const std::string& name, const std::string& value) {
    if (name == "Trigger.Source") {
        // The source goes in before the mode is switched on, so this call does not enable the
        // trigger with the old source still selected. Number 0, or text that is no number,
        // switches the trigger off and leaves the source alone.
        if (const char* source = TriggerSourceName(std::atoi(value.c_str()))) {
            setGenICamFeatureS("TriggerSource", source);
            setGenICamFeatureS("TriggerMode", "On");
        } else {
            setGenICamFeatureS("TriggerMode", "Off");
        }
        return 0;
    }
    const std::string target = WriteTarget(model_, name);
    PvGenParameter* parameter = device_->GetParameters()->Get(target);
    if (parameter == nullptr)
        NotFound(target);
    // Only a running acquisition is stopped and started again; a stopped camera stays stopped
    // after the write.
    const bool restart = grabbing_ && NeedsStop(model_, target);
    if (restart)
        freeze();
    if (!WriteValue(parameter, target, value).IsOK())
        throw orv3d::Error(-18, "feature %s to value %s", target.c_str(), value.c_str());
    if (restart) {
        // The half-second wait falls only on writes that stopped the acquisition; other writes
        // return at once.
        platform::clock::sleep_ms(500);
        grab();
    }
    return 0;
}

// The feature's type decides the text: 5 is sent as "5" to an integer and as "5.000000" to a
// float. Other types get an empty text. Limits, units and restarts are left to setGenICamFeatureS.
int GigEFrameGrabber::setGenICamFeatureI(const std::string& name, int value) {
    const PvGenType type = FeatureType(name);
    const std::string text = IntegerLike(type)        ? Printf("%d", value)
                             : type == PvGenTypeFloat ? Printf("%f", static_cast<double>(value))
                                                      : std::string();
    return setGenICamFeatureS(name, text);
}

int GigEFrameGrabber::setGenICamFeatureF(const std::string& name, float value) {
    const PvGenType type = FeatureType(name);
    // An integer-like feature gets the value cut toward zero, so 3.9 is sent as "3".
    const std::string text = IntegerLike(type)        ? Printf("%d", Truncated(value))
                             : type == PvGenTypeFloat ? Printf("%f", static_cast<double>(value))
                                                      : std::string();
    return setGenICamFeatureS(name, text);
}

} // namespace orv3d::core::driver
