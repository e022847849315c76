// The pre-processing configuration file reader.
#include "lumovo/config_file.h"

#include "platform/regular_file.h"
#include "platform/settings.h"

#include <cctype>
#include <fstream>
#include <iterator>
#include <limits>

namespace lumovo {

namespace {

// The reader's failure codes: kFileError stands for an unreadable file as well as any grammar
// fault, so the problem text is what tells those apart.
constexpr StatusCode kFileError = -798;
constexpr StatusCode kStructureMismatch = -600;
constexpr StatusCode kTooMuchPower = -599;

// Cuts the text into words for parse and keeps the first fault. The reading methods return false
// on a fault, so parse can chain them with || and stop there. The text is held as a view, not a
// copy, so it must outlive the object.
class Words {
public:
    Words(std::string_view text, std::optional<uint8_t> key) : text_(text), key_(key) {}

    // The next word, unscrambled; false at the end of the text or on a fault (problem set).
    bool next(std::string* word) {
        while (at_ < text_.size() && std::isspace(static_cast<unsigned char>(text_[at_])))
            ++at_;
        if (at_ == text_.size())
            return fail("a word is missing at the end of the file");
        const size_t start = at_;
        while (at_ < text_.size() && !std::isspace(static_cast<unsigned char>(text_[at_])))
            ++at_;
        const std::string_view raw = text_.substr(start, at_ - start);
        if (raw.size() > kWordMax)
            return fail("a word is longer than 31 characters");
        bool scrambled = false;
        // One byte with the top bit set makes the word a scrambled one. Plain words need no key,
        // so a wholly plain file loads without the setting.
        for (char c : raw)
            scrambled |= (static_cast<unsigned char>(c) & 0x80) != 0;
        if (scrambled && !key_)
            return fail(std::string("a scrambled word needs the scramble key setting [") +
                        kSettingsGroup + "] " + kScrambleKey);
        *word = scrambled ? unscramble(raw, *key_) : std::string(raw);
        return true;
    }

    // Compares after unscrambling and with case, so lmdatacount does not pass for LMDataCount.
    bool expect(std::string_view key) {
        std::string w;
        if (!next(&w))
            return false;
        if (w != key)
            return fail("expected " + std::string(key) + ", found " + w);
        return true;
    }

    bool number(int32_t* value) {
        std::string w;
        if (!next(&w))
            return false;
        // Leading sign and digits; reading stops at the first other character.
        size_t i = 0;
        bool negative = false;
        if (i < w.size() && (w[i] == '+' || w[i] == '-'))
            negative = w[i++] == '-';
        int64_t v = 0;
        for (; i < w.size() && std::isdigit(static_cast<unsigned char>(w[i])); ++i) {
            v = v * 10 + (w[i] - '0');
            // The magnitude may reach 2147483648 here because that is valid after a minus sign;
            // the check after the sign is applied refuses it as a positive number. Testing at each
            // digit also keeps v from overflowing, however many digits follow.
            if (v > static_cast<int64_t>(std::numeric_limits<int32_t>::max()) + 1)
                return fail("a number is out of range: " + w);
        }
        if (negative)
            v = -v;
        if (v > std::numeric_limits<int32_t>::max())
            return fail("a number is out of range: " + w);
        *value = static_cast<int32_t>(v);
        return true;
    }

    // The lower bound matters as much as the upper one: parse casts the result to size_t and
    // resizes a vector with it.
    bool count(int32_t* value, int32_t most, const char* what) {
        if (!number(value))
            return false;
        if (*value < 0 || *value > most)
            return fail(std::string(what) + " is out of range");
        return true;
    }

    bool fail(std::string why) {
        if (problem_.empty())
            problem_ = std::move(why);
        return false;
    }

    const std::string& problem() const { return problem_; }

private:
    std::string_view text_;
    std::optional<uint8_t> key_;
    size_t at_ = 0;
    std::string problem_;
};

bool contains_colon(const std::string& w) {
    return w.find(':') != std::string::npos;
}

// Header entries up to the word with a colon; their values are not used.
bool skip_header(Words& words) {
    std::string w;
    for (;;) {
        if (!words.next(&w))
            return false;
        if (contains_colon(w))
            return true;
        // A known key takes the next word as its value, and a colon there closes the header too,
        // as in Type a:b. If the closing word is missing, #LMHEADER: is taken for it and parse
        // then fails on LMStructure.
        if (w == "Type" || w == "Generator" || w == "VersionMajor" || w == "VersionMinor" ||
            w == "GeneratorVersionMajor" || w == "GeneratorVersionMinor") {
            if (!words.next(&w))
                return false;
            if (contains_colon(w))
                return true;
        }
    }
}

// The order of the calls is the grammar, since || runs left to right and each expect or number
// consumes one word. Text after the last table is not looked at.
bool parse(Words& words, ConfigFile* out) {
    if (!words.expect("#FILEHEADER:") || !skip_header(words))
        return false;
    if (!words.expect("#LMHEADER:") || !words.expect("LMStructure") ||
        !words.number(&out->structure) || !words.expect("LMPower") || !words.number(&out->power) ||
        !words.expect("#LMHEADEREND:"))
        return false;
    int32_t n = 0;
    if (!words.expect("#LMDATA:") || !words.expect("LMDataCount") ||
        !words.count(&n, kDataItemsMax, "LMDataCount"))
        return false;
    out->items.resize(static_cast<size_t>(n));
    for (DataItem& item : out->items)
        if (!words.next(&item.path) || !words.number(&item.value))
            return false;
    int32_t m = 0;
    if (!words.expect("#LMDATAEND:") || !words.expect("#LUTCOUNT:") ||
        !words.count(&m, kLutsMax, "#LUTCOUNT:"))
        return false;
    out->luts.resize(static_cast<size_t>(m));
    for (LutTable& lut : out->luts) {
        int32_t index = 0, k = 0;
        if (!words.expect("#LUTDATA:") || !words.expect("LUTIndex") || !words.number(&index) ||
            !words.expect("LUTDataCount") || !words.count(&k, kLutValuesMax, "LUTDataCount"))
            return false;
        lut.index = static_cast<uint8_t>(index);
        lut.values.resize(static_cast<size_t>(k));
        for (int16_t& v : lut.values) {
            int32_t value = 0;
            if (!words.number(&value))
                return false;
            v = static_cast<int16_t>(value);
        }
        if (!words.expect("#LUTDATAEND:"))
            return false;
    }
    return true;
}

} // namespace

// Undoes scramble: takes the key off the low seven bits, then rotates them left by one. With key
// 0x5A, 0xFC gives 0x26 and then 0x4C, the letter L. Bytes without the top bit pass through
// unchanged.
std::string unscramble(std::string_view word, uint8_t key) {
    std::string out(word);
    for (char& c : out) {
        const auto b = static_cast<uint8_t>(c);
        if (!(b & 0x80))
            continue;
        const uint8_t low = (b ^ key) & 0x7F;
        c = static_cast<char>(((low << 1) | (low >> 6)) & 0x7F);
    }
    return out;
}

// Rotates the low seven bits right by one, then applies the key. With key 0x5A, the letter A
// (0x41) rotates to 0x60, becomes 0x3A and leaves as 0xBA. The input's own top bit is dropped, so
// the round trip holds for 7-bit characters.
std::string scramble(std::string_view plain, uint8_t key) {
    std::string out(plain);
    for (char& c : out) {
        const uint8_t p = static_cast<uint8_t>(c) & 0x7F;
        const uint8_t low = static_cast<uint8_t>((p >> 1) | ((p & 1) << 6));
        uint8_t b = low ^ key;
        if (!(b & 0x80))
            b ^= 0x80; // the top bit marks the byte as scrambled; unscrambling clears it again
        c = static_cast<char>(b);
    }
    return out;
}

// Parses into a local ConfigFile and moves it out at the end, so a failure leaves *out as it was.
// problem may be null and is written on failure only.
StatusCode parse_config(std::string_view text, std::optional<uint8_t> key, ConfigFile* out,
                        std::string* problem) {
    Words words(text, key);
    ConfigFile file;
    if (!parse(words, &file)) {
        if (problem)
            *problem = words.problem();
        return kFileError;
    }
    *out = std::move(file);
    return 0;
}

StatusCode read_config_file(const char* path, std::optional<uint8_t> key, ConfigFile* out,
                            std::string* problem) {
    // A null path ends in the same error as a file that cannot be read.
    const std::optional<std::string> text = path ? platform::read_regular_file(path) : std::nullopt;
    if (!text) {
        if (problem)
            *problem = "the file cannot be opened";
        return kFileError;
    }
    return parse_config(*text, key, out, problem);
}

// The structure must match exactly, while the camera's power may exceed the file's. For a file
// with power 5, a camera reporting 4 is refused and one reporting 0 passes, 0 meaning that it
// gives no figure.
StatusCode check_camera(const ConfigFile& file, int32_t structure, int32_t power) {
    if (structure != file.structure)
        return kStructureMismatch;
    if (power != 0 && power < file.power)
        return kTooMuchPower;
    return 0;
}

std::optional<uint8_t> scramble_key_setting() {
    try {
        const auto store = platform::SettingsStore::user(kSettingsApplication);
        const auto v = store.get_int(kSettingsGroup, kScrambleKey);
        // A value outside 0 to 255 reads as no key rather than being cut to a byte, which would
        // unscramble to wrong words.
        if (v && *v >= 0 && *v <= 255)
            return static_cast<uint8_t>(*v);
    } catch (const std::exception&) {
        // An unreadable settings file reads as no key.
    }
    return std::nullopt;
}

} // namespace lumovo
