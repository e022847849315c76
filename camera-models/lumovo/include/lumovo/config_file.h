#pragma once
// The pre-processing configuration file: white-space separated words of at most 31 characters,
// plain or scrambled byte by byte (a byte with its top bit set is XORed with the scramble key, its
// low seven bits rotated left by one and the top bit cleared), in the grammar
//
//   #FILEHEADER: <header entries up to a word with ':'>
//   #LMHEADER: LMStructure S LMPower P #LMHEADEREND:
//   #LMDATA: LMDataCount N <N pairs: property path, number> #LMDATAEND:
//   #LUTCOUNT: M <M times: #LUTDATA: LUTIndex i LUTDataCount K <K numbers> #LUTDATAEND:>
//
// The parser is pure and safe on any thread; reading a file opens it read-only.
#include "camera/device_access.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lumovo {

// Bounds of what a file may hold (the camera has 16 LUTs of 256 entries).
constexpr size_t kWordMax = 31;
constexpr int32_t kDataItemsMax = 4096;
constexpr int32_t kLutsMax = 256;
constexpr int32_t kLutValuesMax = 256;

// The setting that holds the scramble key (group, key, a number 0..255 in the plug-in's settings).
constexpr const char* kSettingsApplication = "camera-models";
constexpr const char* kSettingsGroup = "lumovo";
constexpr const char* kScrambleKey = "scramble_key";

struct DataItem {
    std::string path;
    int32_t value = 0;
};

struct LutTable {
    uint8_t index = 0;
    std::vector<int16_t> values;
};

struct ConfigFile {
    int32_t structure = 0;
    int32_t power = 0;
    std::vector<DataItem> items;
    std::vector<LutTable> luts;
};

// The plain text of a word: bytes below 0x80 stay as they are.
std::string unscramble(std::string_view word, uint8_t key);
// The inverse, for tools and tests: every byte of `plain` (below 0x80) with its top bit set.
std::string scramble(std::string_view plain, uint8_t key);

// -798 "Unknown file, or file access" for a missing word or wrong key, a word longer than 31
// characters, a number out of the 32-bit range, a count out of its bound, or a scrambled word
// without a key; `problem` says which.
StatusCode parse_config(std::string_view text, std::optional<uint8_t> key, ConfigFile* out,
                        std::string* problem = nullptr);
StatusCode read_config_file(const char* path, std::optional<uint8_t> key, ConfigFile* out,
                            std::string* problem = nullptr);

// Whether the file fits the camera: -600 when the structure numbers differ, -599 when the
// camera's power is known (non-zero) and below the file's, else 0.
StatusCode check_camera(const ConfigFile& file, int32_t structure, int32_t power);

// The scramble key from the settings; none when it is not set or not a byte.
std::optional<uint8_t> scramble_key_setting();

} // namespace lumovo
