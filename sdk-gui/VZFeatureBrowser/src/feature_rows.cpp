// Repository items as tree rows: address texts, the read-only rule, a level's fill, descriptions.
#include "feature_rows.h"

#include "platform/numbers.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <sstream>

namespace vzfeatures {

namespace {

// Empty text counts as no number, and a sign or space fails the test, so "-1" and " 1" are both
// refused.
bool allDigits(const std::string& s) {
    if (s.empty())
        return false;
    for (char c : s)
        if (c < '0' || c > '9')
            return false;
    return true;
}

// An item's name pointer may be null; empty text stands in so that callers can compare and search
// it without a check.
std::string nameOf(const FeatureItem& item) {
    return item.name != nullptr ? *item.name : std::string();
}

std::string valueOf(const FeatureItem& item) {
    return item.value != nullptr ? *item.value : std::string();
}

} // namespace

// Turns a decimal number into dotted text. Whatever is not an unsigned 32-bit number, empty or
// negative text included, gives 255.255.255.255.
std::string ipv4Text(const std::string& valueText) {
    // At most ten digits cannot overflow strtoull. Ten digits can still exceed 32 bits, as
    // 4294967296 does, so the range is checked after the conversion.
    if (!allDigits(valueText) || valueText.size() > 10)
        return "255.255.255.255";
    const unsigned long long v = std::strtoull(valueText.c_str(), nullptr, 10);
    if (v > 0xFFFFFFFFull)
        return "255.255.255.255";
    char text[16];
    // The top byte comes first: 3232235777 gives 192.168.1.1. The longest result is 15 characters,
    // which fills the buffer with its terminator.
    std::snprintf(text, sizeof text, "%u.%u.%u.%u", unsigned(v >> 24) & 255,
                  unsigned(v >> 16) & 255, unsigned(v >> 8) & 255, unsigned(v) & 255);
    return text;
}

// Formats the low 48 bits, top byte first: 258 gives 00:00:00:00:01:02. Unlike ipv4Text it does
// not check the text, so text without a number gives all zeros.
std::string macText(const std::string& valueText) {
    const std::uint64_t v = std::uint64_t(std::strtoll(valueText.c_str(), nullptr, 10));
    char text[18];
    std::snprintf(text, sizeof text, "%02X:%02X:%02X:%02X:%02X:%02X", unsigned(v >> 40) & 255,
                  unsigned(v >> 32) & 255, unsigned(v >> 24) & 255, unsigned(v >> 16) & 255,
                  unsigned(v >> 8) & 255, unsigned(v) & 255);
    return text;
}

std::optional<std::int64_t> parseIpv4(const std::string& text) {
    std::int64_t value = 0;
    int parts = 0;
    std::size_t at = 0;
    bool whole = false;
    while (parts < 4) {
        const std::size_t end = text.find('.', at);
        // The input mask pads short octets with spaces.
        std::string part = text.substr(at, end == std::string::npos ? std::string::npos : end - at);
        while (!part.empty() && part.front() == ' ')
            part.erase(part.begin());
        while (!part.empty() && part.back() == ' ')
            part.pop_back();
        // The length test comes before atoi, so the conversion cannot overflow. An empty octet,
        // "256" or a space between digits refuses the whole text.
        if (!allDigits(part) || part.size() > 3 || std::atoi(part.c_str()) > 255)
            return std::nullopt;
        value = value << 8 | std::atoi(part.c_str());
        ++parts;
        if (end == std::string::npos) {
            whole = true;
            break;
        }
        at = end + 1;
    }
    // Exactly four octets must use up the text. "1.2.3" ends with three parts; "1.2.3.4.5" reaches
    // four parts but still has a dot after the fourth, so `whole` stays false.
    if (parts != 4 || !whole)
        return std::nullopt;
    return value;
}

// Inverse of macText: "00:00:00:00:01:02" gives 258. The 17 characters are six pairs with a colon
// after each of the first five, which keeps every index below inside the text.
std::optional<std::int64_t> parseMac(const std::string& text) {
    if (text.size() != 17)
        return std::nullopt;
    std::int64_t value = 0;
    for (int i = 0; i < 6; ++i) {
        const std::string byte = text.substr(i * 3, 2);
        if (i < 5 && text[i * 3 + 2] != ':')
            return std::nullopt;
        char* end = nullptr;
        const long b = std::strtol(byte.c_str(), &end, 16);
        // Both characters must have been consumed: "1G" stops after the first and is refused.
        if (end != byte.c_str() + 2)
            return std::nullopt;
        value = value << 8 | b;
    }
    return value;
}

// The library gives MAC addresses the hexadecimal code: a hexadecimal number named as one.
bool isMacRow(const FeatureItem& item) {
    // The name test is case-sensitive and matches "MAC" anywhere in the name.
    return item.type == TypeInteger && item.representation == kHexRepresentation &&
           nameOf(item).find("MAC") != std::string::npos;
}

// Both place() and the browser's refresh use this test, so a row created as address text is also
// updated as address text.
bool isAddressRow(const FeatureItem& item) {
    return isMacRow(item) ||
           (item.type == TypeInteger && item.representation == kIpv4Representation);
}

bool isHexRow(const FeatureItem& item) {
    return item.type == TypeInteger && item.representation == kHexRepresentation && !isMacRow(item);
}

// A feature is writable only if its access flag is set, its mode is neither 0 nor 0x524F, and it
// is not locked. Failing any one of these makes the row read-only.
bool isReadOnly(const FeatureItem& item) {
    return !(item.accessFlag != 0 && item.accessMode != 0x524F && item.accessMode != 0 &&
             item.lockFlag == 0);
}

std::optional<std::int64_t> intValue(const std::string& text) {
    if (text.empty())
        return std::nullopt;
    errno = 0;
    char* end = nullptr;
    const long long v = std::strtoll(text.c_str(), &end, 10);
    // The whole text must be the number, so "12x" is refused rather than read as 12.
    if (end == text.c_str() || *end != '\0')
        return std::nullopt;
    // Values outside int are clamped, not refused: "4294967295" gives 2147483647. Address values
    // must therefore not pass through here.
    return std::clamp<long long>(v, std::numeric_limits<int>::min(),
                                 std::numeric_limits<int>::max());
}

std::optional<double> doubleValue(const std::string& text) {
    return platform::parse_double(text);
}

namespace {

// An item that is both a selector and selected by another counts as a selector.
TYPE_SELECTOR selectorOf(const FeatureItem& item) {
    if (item.isSelector)
        return SELECTOR_IS_SELECTOR;
    return item.isSelected ? SELECTOR_IS_SELECTED : SELECTOR_NONE;
}

std::list<std::string> entriesOf(const FeatureItem& item) {
    return item.entries != nullptr ? *item.entries : std::list<std::string>{};
}

} // namespace

// Adds a feature row under the innermost open category, the last entry of path_. A feature that
// comes before any category is dropped.
void LevelFill::place(const FeatureItem& item) {
    if (path_.empty())
        return;
    const std::string& category = path_.back();
    const std::string name = nameOf(item);
    const std::string value = valueOf(item);
    const bool readOnly = isReadOnly(item);
    const TYPE_SELECTOR selector = selectorOf(item);
    switch (item.type) {
    case TypeInteger:
        // Tested before isAddressRow, which is also true for MAC rows and would format them as
        // IPv4.
        if (isMacRow(item))
            tree_.addStringFeature(category, name, macText(value), level_, readOnly, ADDRESS_MAC,
                                   selector);
        else if (isAddressRow(item))
            tree_.addStringFeature(category, name, ipv4Text(value), level_, readOnly, ADDRESS_IPV4,
                                   selector);
        else
            tree_.addIntFeature(category, name, intValue(value).value_or(0), item.intMin,
                                item.intMax, item.intIncrement, level_, readOnly, selector,
                                isHexRow(item));
        break;
    case TypeFloat: {
        const TYPE_SLIDER slider = name == "ExposureTime" ? SLIDER_LOGARITHMIC : SLIDER_LINEAR;
        tree_.addDoubleFeature(category, name, doubleValue(value).value_or(0), item.floatMin,
                               item.floatMax, item.floatIncrement, level_, slider, readOnly,
                               selector);
        break;
    }
    case TypeString:
        tree_.addStringFeature(category, name, value, level_, readOnly, ADDRESS_NONE, selector);
        break;
    case TypeEnumeration:
    case TypeBoolean:
        // The value is used as the entry's index, with 0 for text that is no number. Booleans
        // share this row kind and are marked by a flag.
        tree_.addEnumFeature(category, name, int(intValue(value).value_or(0)), entriesOf(item),
                             level_, readOnly, item.type == TypeBoolean, selector);
        break;
    case TypeCommand:
        tree_.addCommandFeature(category, name, value, level_, selector);
        break;
    default:
        break;
    }
}

// The new category hangs under the current last entry of path_ and then becomes the last entry
// itself, so the tree call must come before the push.
void LevelFill::addSub(const std::string& name) {
    if (path_.empty())
        return;
    tree_.addSubCategory(path_.back(), name, level_);
    path_.push_back(name);
}

// Rebuilds the tree from a flat list in which each item carries its depth. path_ holds the open
// categories and depth_ the depth of the previous item. For Root (0), A (1), feature f (2), B (1),
// with A and B categories, f lands under A; B then cuts the path back to Root and opens beside A.
void LevelFill::add(const FeatureItem& item) {
    const int d = item.level;
    const bool category = item.type == TypeCategory;
    const std::string name = nameOf(item);
    // Depth 0 starts a new top category whatever the item's type, closing all open ones.
    if (d == 0) {
        path_.clear();
        tree_.addCategory(name, level_);
        path_.push_back(name);
        depth_ = 0;
    } else if (d > depth_) {
        category ? addSub(name) : place(item);
        depth_ = d;
    } else if (d == depth_) {
        if (category) {
            // A category at the same depth as the previous item replaces the last open one, but
            // the top category is kept: with A just added, [Root, A] followed by B gives [Root,
            // B].
            if (path_.size() >= 2)
                path_.pop_back();
            addSub(name);
        } else {
            place(item);
        }
    } else {
        // Going back up, the path is cut to `d` entries so that its last one is the parent: [Root,
        // A, B] with d = 1 becomes [Root].
        if (int(path_.size()) > d && path_.size() >= 2)
            while (int(path_.size()) > d && !path_.empty())
                path_.pop_back();
        category ? addSub(name) : place(item);
        depth_ = d;
    }
}

// Each call uses a fresh LevelFill, so no open category carries over from one level's list to the
// next. Null items are skipped.
void fillLevel(CameraFeatureBrowser& tree, const FeatureItemList& items, TYPE_LEVEL level) {
    LevelFill fill(tree, level);
    for (const FeatureItem* item : items)
        if (item != nullptr)
            fill.add(*item);
}

// Builds the tool tip text from the item as last read. A visibility outside 1 to 3 leaves the word
// empty.
std::string descriptionText(const FeatureItem& item) {
    const std::string word = item.visibility == 1   ? "Beginner"
                             : item.visibility == 2 ? "Expert"
                             : item.visibility == 3 ? "Guru"
                                                    : "";
    const std::string name = nameOf(item);
    // Names ending in one of these four suffixes get no range line; names shorter than three
    // characters have an empty tail and keep it.
    const std::string tail = name.size() >= 3 ? name.substr(name.size() - 3) : "";
    const bool suffix = tail == "Min" || tail == "Max" || tail == "Aux" || tail == "Int";
    const std::string description = item.toolTip != nullptr ? *item.toolTip : "";
    std::ostringstream out;
    // The classic locale keeps a decimal point and no digit grouping, whatever the global locale
    // is.
    out.imbue(std::locale::classic());
    switch (item.type) {
    case TypeCategory:
        return "Category";
    case TypeInteger:
        out << description << "\r\n";
        if (item.representation != kHexRepresentation && !suffix)
            out << "Min: " << item.intMin << " Max: " << item.intMax << "\r\n";
        out << "Increment: " << item.intIncrement << "\r\n"
            << "Type: Integer \r\n"
            << "Visibility: " << word;
        break;
    case TypeFloat:
        out << description << "\r\n";
        if (!suffix) {
            // The format stays set for the rest of the stream, so an increment of 0.5 prints as
            // 0.500000 after a range line and as 0.5 without one.
            out << std::fixed;
            out.precision(6);
            out << "Min: " << item.floatMin << " Max: " << item.floatMax << "\r\n";
        }
        // Increments of 0.01 or less are left out of the text.
        if (item.floatIncrement > 0.01)
            out << "Increment: " << item.floatIncrement << "\r\n";
        out << "Type: Float \r\n"
            << "Visibility: " << word;
        break;
    case TypeString:
        out << description << "\r\n"
            << "Type: String \r\n"
            << "Visibility: " << word;
        break;
    case TypeEnumeration:
        out << description << "\r\n";
        // Type and visibility are repeated for each entry, so an enumeration without entries shows
        // only its description.
        for (const std::string& entry : entriesOf(item))
            out << "Enum Entry Name: " << entry << " \r\n"
                << "Type: Enumeration \r\n"
                << "Visibility: " << word << " \r\n\n";
        break;
    case TypeCommand:
        out << description << "\r\n"
            << "Type: Command \r\n"
            << "Visibility: " << word;
        break;
    case TypeBoolean:
        out << description << "\r\n"
            << "Type: Boolean \r\n"
            << "Visibility: " << word;
        break;
    default:
        break;
    }
    return out.str();
}

} // namespace vzfeatures
