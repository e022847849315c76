#pragma once
// How repository items become rows: the texts of address features, the read-only rule, the fill
// of one level's tree from an item list, and the description shown for a selected feature.
#include "VZDeviceManager/ICameraRepository.h"
#include "VZFeatureBrowserWidget/CameraFeatureBrowser.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vzfeatures {

enum FeatureType : std::uint8_t {
    TypeCategory = 0,
    TypeInteger = 2,
    TypeFloat = 3,
    TypeString = 4,
    TypeEnumeration = 5,
    TypeCommand = 6,
    TypeBoolean = 7
};

// A decimal 32-bit value as a dotted address, first octet most significant; text that is no such
// number gives "255.255.255.255".
std::string ipv4Text(const std::string& valueText);
// The low 48 bits of a signed decimal as six upper-case hexadecimal bytes joined by ':'.
std::string macText(const std::string& valueText);
// The values an address row's text stands for: dotted IPv4 (first octet most significant) or a
// MAC of six hexadecimal bytes; nothing for text that is neither.
std::optional<std::int64_t> parseIpv4(const std::string& text);
std::optional<std::int64_t> parseMac(const std::string& text);

// Integer representations: HexNumber (also MAC addresses) and IPv4 addresses.
inline constexpr std::uint16_t kHexRepresentation = 4, kIpv4Representation = 5;

bool isMacRow(const FeatureItem& item);
bool isAddressRow(const FeatureItem& item);
// An integer shown as a hexadecimal number (typed in decimal or with "0x").
bool isHexRow(const FeatureItem& item);
bool isReadOnly(const FeatureItem& item);
// The value text as a number, clamped to the int range; nothing when it is no number.
std::optional<std::int64_t> intValue(const std::string& text);
std::optional<double> doubleValue(const std::string& text);

// The rows of one level, categories by depth; Algorithm-free callers see only the tree.
class LevelFill {
public:
    LevelFill(CameraFeatureBrowser& tree, TYPE_LEVEL level) : tree_(tree), level_(level) {}
    void add(const FeatureItem& item);

private:
    void place(const FeatureItem& item);
    void addSub(const std::string& name);
    CameraFeatureBrowser& tree_;
    TYPE_LEVEL level_;
    std::vector<std::string> path_;
    int depth_ = 0;
};

void fillLevel(CameraFeatureBrowser& tree, const FeatureItemList& items, TYPE_LEVEL level);

std::string descriptionText(const FeatureItem& item);

} // namespace vzfeatures
