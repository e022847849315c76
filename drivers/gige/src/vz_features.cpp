// Camera property names and values on the GigE driver on the maker's camera library: the
// value conventions of the serial cameras with the library's feature types.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <vector>

#include "acquire/error.h"
#include "feature_names.h"
#include "feature_rules.h"
#include "platform/clock.h"
#include "vz_sensor_to_image.h"

namespace orv3d::core::driver {

namespace {

namespace type {
// Type codes as the library fills them into vz_feature_parameters_t::type. The read and write
// switches below depend on these exact values and treat a code outside them as a failure.
constexpr uint8_t integer = 2, floating = 3, string = 4, enumeration = 5, command = 6, boolean = 7;
}

// Types whose text from ReadText is a whole number: an enumeration comes as its value, a boolean
// as 0 or 1, a command as 0.
bool IntegerLike(uint8_t t) {
    return t == type::integer || t == type::enumeration || t == type::boolean || t == type::command;
}

[[noreturn]] void NotFound(const std::string& name) {
    throw orv3d::Error(-18, "gige fgd Feature name %s not found", name.c_str());
}

// Has to stay noreturn: the default branch of ReadText's switch ends in this call without
// returning a value.
[[noreturn]] void ReadFailed(const std::string& name) {
    throw orv3d::Error(-18, "Error on gige fgd: getGenICamFeatureS for feature %s", name.c_str());
}

// Accepts one optional sign and then at least one digit: "2" and "+2" pass, while "", "-" and
// "2.5" do not. It tests the form only, not the range.
bool WholeNumber(const std::string& text) {
    if (text.empty())
        return false;
    size_t i = text[0] == '-' || text[0] == '+' ? 1 : 0;
    if (i == text.size())
        return false;
    for (; i < text.size(); ++i)
        if (text[i] < '0' || text[i] > '9')
            return false;
    return true;
}

} // namespace

// Also fills p with the limits and increment of the feature; p is cleared first so that nothing
// from an earlier query remains. An unknown name throws -18.
uint8_t VZGigESensorToImage::FeatureType(const std::string& translated,
                                         VZCameraDLL::vz_feature_parameters_t& p) {
    p = {};
    if (camera_->GetFeatureParams(translated.c_str(), &p) != 0)
        NotFound(translated);
    return p.type;
}

// The common read path: the integer and float getters convert this text to a number afterwards. An
// empty optional means a pixel format outside the three known ones; a feature that cannot be read
// throws -18.
std::optional<std::string> VZGigESensorToImage::ReadText(const std::string& name) {
    if (name == "Trigger.Source") {
        // Through this read itself, so that an enumeration gives its value (its entry name
        // holds no number).
        if (std::atoi(ReadText("TriggerMode").value_or("").c_str()) == 0)
            return "0";
        return TriggerSourceText(std::atoi(ReadText("TriggerSource").value_or("").c_str()));
    }
    // The limit suffix is cut off before translation, so that the translation and the library see
    // the bare feature name.
    std::string n = name;
    const Limit limit = StripMinMax(n);
    n = TranslateFeatureName(model_, n);
    // In peak detector mode 2 the height is calculated as 5 rows per peak instead of being read,
    // so two peaks give "10". If the mode cannot be read or differs, the normal read below
    // applies.
    if (n == "Height") {
        std::int64_t mode = 0, peaks = 1;
        if (camera_->GetFeatureInt(Lookup("PeakDetector_Mode").c_str(), mode) == 0 && mode == 2) {
            if (camera_->GetFeatureInt(Lookup("PeakDetector_NrOfPeaks").c_str(), peaks) != 0)
                peaks = 1; // a model with one peak
            return Printf("%lld", static_cast<long long>(5 * peaks));
        }
    }
    VZCameraDLL::vz_feature_parameters_t p{};
    if (camera_->GetFeatureParams(n.c_str(), &p) != 0)
        ReadFailed(n);
    char text[256] = "";
    switch (p.type) {
    case type::integer: {
        // A limit is answered from the parameters already fetched, without another read. For the
        // plain value the maximum is only a placeholder: the read replaces it or the call throws.
        std::int64_t v = limit == Limit::Min ? p.intMin : p.intMax;
        if (limit == Limit::Value && camera_->GetFeatureInt(n.c_str(), v) != 0)
            ReadFailed(n);
        return Printf("%lld", static_cast<long long>(v));
    }
    case type::enumeration: {
        if (n == "PixelFormat") {
            if (camera_->GetFeatureEnum(n.c_str(), text) != 0)
                ReadFailed(n);
            // The search is for a part of the name, so a longer entry such as "Mono10Packed" also
            // gives "1".
            const std::string format = text;
            if (format.find("Mono8") != std::string::npos)
                return "0";
            if (format.find("Mono10") != std::string::npos)
                return "1";
            if (format.find("Mono12") != std::string::npos)
                return "2";
            return std::nullopt;
        }
        std::int64_t v = 0;
        // Reading the enumeration as an integer yields its number, which the numeric getters and
        // the trigger mode test above can parse; the entry name could not be parsed that way.
        if (camera_->GetFeatureInt(n.c_str(), v) != 0)
            ReadFailed(n);
        return Printf("%lld", static_cast<long long>(v));
    }
    case type::boolean: {
        bool v = false;
        if (camera_->GetFeatureBool(n.c_str(), v) != 0)
            ReadFailed(n);
        return v ? "1" : "0";
    }
    case type::string:
        if (camera_->GetFeatureString(n.c_str(), text) != 0)
            ReadFailed(n);
        return text;
    case type::command:
        // A command holds no value to read; the constant lets the numeric getters treat it like an
        // integer.
        return "0";
    case type::floating: {
        double v = limit == Limit::Min ? p.floatMin : p.floatMax;
        if (limit == Limit::Value && camera_->GetFeatureFloat(n.c_str(), v) != 0)
            ReadFailed(n);
        return Printf("%f", v);
    }
    default:
        ReadFailed(n);
    }
}

int VZGigESensorToImage::getGenICamFeatureS(const std::string& name, char* buffer, int size) {
    const auto text = ReadText(name);
    // At most size - 1 characters and the terminator; nothing for no room. A pixel format
    // outside the three writes nothing.
    if (text && buffer != nullptr && size > 0) {
        // With size 4, the text "1024" is cut to "102" plus the terminator.
        const size_t n = std::min(text->size(), static_cast<size_t>(size) - 1);
        std::memcpy(buffer, text->data(), n);
        buffer[n] = '\0';
    }
    return 0;
}

int VZGigESensorToImage::getGenICamFeatureI(const std::string& name, int* out) {
    // Set before anything can throw, so that the caller finds 0 after a failed read, and also for
    // a string feature, which is not converted.
    if (out != nullptr)
        *out = 0;
    if (name == "HeightMax") {
        // This name bypasses translation and the type query. The result of the read is ignored, so
        // a camera without the feature gives 0 instead of an exception.
        std::int64_t v = 0;
        camera_->GetFeatureInt("HeightMax", v);
        if (out != nullptr)
            *out = static_cast<int32_t>(static_cast<uint32_t>(v));
        return 0;
    }
    const std::string text = ReadText(name).value_or("");
    std::string n = name;
    StripMinMax(n);
    n = TranslateFeatureName(model_, n);
    VZCameraDLL::vz_feature_parameters_t p{};
    const uint8_t t = FeatureType(n, p);
    if (out != nullptr && IntegerLike(t))
        *out = static_cast<int32_t>(std::atoll(text.c_str()));
    else if (out != nullptr && t == type::floating)
        *out = Truncated(std::atof(text.c_str()));
    return 0;
}

int VZGigESensorToImage::getGenICamFeatureF(const std::string& name, float* out) {
    const std::string text = ReadText(name).value_or("");
    std::string n = name;
    StripMinMax(n);
    n = TranslateFeatureName(model_, n);
    VZCameraDLL::vz_feature_parameters_t p{};
    const uint8_t t = FeatureType(n, p);
    float v = 0;
    if (IntegerLike(t))
        v = static_cast<float>(std::atoi(text.c_str()));
    else if (t == type::floating)
        v = static_cast<float>(std::atof(text.c_str()));
    else
        return 0;
    // Tested on the stripped and translated name, so the limits are converted too: 2500 on the
    // camera becomes 2.5.
    if (n == "ExposureTime")
        v /= 1000; // microseconds on the camera, milliseconds to the caller
    if (out != nullptr)
        *out = v;
    return 0;
}

// The write path with all side effects: it translates the name, stops a running grab where the
// feature demands it, converts the text by feature type, writes, and then updates the browser row
// and the height. setGenICamFeatureI ends here as well. Failure throws -18.
int VZGigESensorToImage::setGenICamFeatureS(const std::string& name, const std::string& value) {
    if (name == "Trigger.Source") {
        // The source is chosen before the trigger is switched on. A number without a source name
        // only switches the trigger off and leaves the stored source alone, matching the read,
        // which reports "0" while the mode is off.
        if (const char* source = TriggerSourceName(std::atoi(value.c_str()))) {
            setGenICamFeatureS("TriggerSource", source);
            setGenICamFeatureS("TriggerMode", "On");
        } else {
            setGenICamFeatureS("TriggerMode", "Off");
        }
        RefreshRow("TriggerSource");
        RefreshRow("TriggerMode");
        return 0;
    }
    const std::string target = WriteTarget(model_, name);
    VZCameraDLL::vz_feature_parameters_t p{};
    const bool known = camera_->GetFeatureParams(target.c_str(), &p) == 0;
    // freeze also clears grabbing_, which lets HeightFollowUp at the end of this call do its work.
    if (grabbing_ && NeedsStop(model_, target))
        freeze(); // left stopped: the caller starts again
    auto failed = [&] {
        throw orv3d::Error(-18, "feature %s to value %s", target.c_str(), value.c_str());
    };
    if (!known)
        failed();
    VZCameraDLL::VZResult r = 0;
    switch (p.type) {
    case type::integer: {
        // An out-of-range value is moved to the nearest limit instead of being refused. The test
        // of the limits is needed because std::clamp is undefined when the lower bound exceeds the
        // upper.
        std::int64_t v = ParseInteger(target, value);
        if (p.intMin <= p.intMax)
            v = std::clamp(v, p.intMin, p.intMax);
        // Cuts the value down to a multiple of the increment: 1027 with an increment of 8 loses
        // the remainder 3 and becomes 1024. The test for a positive increment also prevents a
        // division by zero.
        if ((target == "Width" || target == "OffsetX") && p.increment > 0)
            v -= v % static_cast<std::int64_t>(p.increment);
        r = camera_->SetFeatureInt(target.c_str(), v);
        break;
    }
    case type::enumeration: {
        std::string entry = value;
        // The peak detector mode may be given as a number or as an entry name: "2" becomes
        // "Mode_3Donly", while a name or a number outside 0 to 2 goes to the library unchanged.
        if (target == Lookup("PeakDetector_Mode") && WholeNumber(value)) {
            static constexpr const char* kModes[] = {"Mode_2Donly", "Mode_2Dand3D", "Mode_3Donly"};
            const long index = std::atol(value.c_str());
            if (index >= 0 && index <= 2)
                entry = kModes[index];
        }
        r = camera_->SetFeatureEnum(target.c_str(), entry.c_str());
        break;
    }
    case type::boolean:
        r = camera_->SetFeatureBool(target.c_str(), std::atoi(value.c_str()) != 0);
        break;
    case type::string:
        r = camera_->SetFeatureString(target.c_str(), value.c_str());
        break;
    case type::command:
        r = camera_->SetFeatureCommand(target.c_str(),
                                       static_cast<uint32_t>(ParseInteger(target, value)));
        break;
    case type::floating:
        r = camera_->SetFeatureFloat(target.c_str(), std::atof(value.c_str()));
        break;
    default:
        failed();
    }
    if (r != 0)
        failed();
    RefreshRow(target);
    // Must come after the successful write, since the camera's HeightInterface is read back there.
    HeightFollowUp(target);
    return 0;
}

// Copies HeightInterface into Height after a write to a feature that the list below names for this
// model. It does nothing during a grab, whose frame layout was fixed at the start.
void VZGigESensorToImage::HeightFollowUp(const std::string& target) {
    if (grabbing_)
        return;
    // For models outside 1 to 5 the list stays empty, so no write leads to a height update.
    std::vector<std::string> counting;
    if (model_ == 1)
        counting = {Lookup("PeakDetector_Mode"), "Window_H", "FrameCombine_Enable",
                    "FrameCombine_NrOfFrames"};
    else if (model_ >= 2 && model_ <= 5)
        counting = {
            Lookup("PeakDetector_Mode"), Lookup("PeakDetector_NrOfPeaks"), "Peak0_3DH", "Peak1_3DH",
            "FrameCombine_Enable",       "FrameCombine_NrOfFrames"};
    if (std::find(counting.begin(), counting.end(), target) == counting.end())
        return;
    // Model 5 gets half a second between the mode change and the read of the height; this delays
    // the caller of the setter.
    if (model_ == 5 && target == Lookup("PeakDetector_Mode"))
        platform::clock::sleep_ms(500);
    std::int64_t height = 0;
    if (camera_->GetFeatureInt("HeightInterface", height) == 0)
        camera_->SetFeatureInt("Height", height);
}

// Turns the number into text for setGenICamFeatureS, so that clamping, the grab stop and the
// height update apply here too. An unknown name throws before anything is written.
int VZGigESensorToImage::setGenICamFeatureI(const std::string& name, int value) {
    const std::string n = TranslateFeatureName(model_, name);
    VZCameraDLL::vz_feature_parameters_t p{};
    const uint8_t t = FeatureType(n, p);
    std::string text;
    if (t == type::integer || t == type::command || t == type::boolean) {
        text = Printf("%d", value);
    } else if (t == type::floating) {
        text = Printf("%f", static_cast<double>(value));
    } else if (t == type::enumeration) {
        // The text path expects an entry name, so the number is looked up first. A negative value
        // has no lookup and leaves the text empty.
        char entry[256] = "";
        if (value >= 0)
            camera_->GetFeatureEnumName(n.c_str(), static_cast<uint32_t>(value), entry);
        text = entry;
    }
    return setGenICamFeatureS(name, text);
}

// Writes directly to the camera and hands back the library's result code, where the text path
// throws.
int VZGigESensorToImage::setGenICamFeatureF(const std::string& name, float value) {
    double v = value;
    // Milliseconds from the caller become microseconds on the camera, the reverse of
    // getGenICamFeatureF: 2.5 is written as 2500.
    if (name == "ExposureTime")
        v *= 1000;
    const std::string n = TranslateFeatureName(model_, name);
    return static_cast<int>(camera_->SetFeatureFloat(n.c_str(), v).GetResultCode());
}

} // namespace orv3d::core::driver
