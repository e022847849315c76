// Reading and writing the MROI and LUT files.
#include "models/table_files.h"

#include "camera/status_codes.h"
#include "models/access.h"
#include "models/file_tokens.h"
#include "platform/atomic_file.h"
#include "platform/regular_file.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdint>
#include <limits>

namespace models {
namespace {

// Turns the text of MROI and LUT files into table entries and back, and opens and saves the files
// themselves. The parsers take tokens one at a time, check each number against the sensor height
// or table size and stop at the first error. The formatters build the whole text in memory, which
// save_table_file then writes in one go. A region entry is two 16-bit words, low byte first, and a
// marker in the first word ends the list.
constexpr StatusCode kBadFile = -797;
constexpr StatusCode kNoFile = -798;
bool to_int(const std::string& text, int32_t* out) {
    return parse_decimal(text, out) == Number::ok;
}

// The longest int, -2147483648, takes 11 characters and the terminator, so 16 bytes are enough.
std::string decimal(int value) {
    char text[16];
    std::snprintf(text, sizeof text, "%d", value);
    return text;
}

// The next number of a line: a plain decimal integer token, else -797.
StatusCode next_number(Tokens& tokens, int32_t* out) {
    std::string token;
    // A comment or the end of the file is refused here too, so a pair cannot be broken by a
    // comment: "5 # 200" has no second number.
    if (tokens.next(&token) != Tokens::Kind::word || !to_int(token, out))
        return kBadFile;
    return 0;
}

// 1081 is 0x0439 and is stored as 0x39, 0x04.
void put_word(uint8_t* at, uint16_t v) {
    at[0] = static_cast<uint8_t>(v);
    at[1] = static_cast<uint8_t>(v >> 8);
}

uint16_t word_at(const uint8_t* at) {
    return static_cast<uint16_t>(at[0] | at[1] << 8);
}

void put_entry(uint8_t* table, int index, uint16_t first, uint16_t last) {
    put_word(table + 4 * index, first);
    put_word(table + 4 * index + 2, last);
}

} // namespace

// On success the caller owns the file and must close it; on failure *file is null.
StatusCode open_table_file(const char* path, std::FILE** file) {
    // A directory would read as an empty table and wipe the camera's; a FIFO would hang.
    *file = path ? platform::open_regular_file(path) : nullptr;
    return *file ? 0 : kNoFile;
}

// The table must have room for kMroiEntries entries of 4 bytes. *count is set only on success,
// while a refused file may already have filled some entries.
StatusCode parse_mroi_file(std::FILE* file, int sensor_height, uint8_t* table, int* count,
                           const MroiFormat& format) {
    Tokens tokens(file);
    // Starting at the last row means that a file whose first row is no number yields the end
    // marker.
    int32_t y = sensor_height - 1;
    int lines = 0;
    std::string token;
    while (lines < kMroiEntries) {
        const Tokens::Kind kind = tokens.next(&token);
        if (kind == Tokens::Kind::end)
            break;
        if (kind == Tokens::Kind::comment)
            continue;
        if (kind == Tokens::Kind::too_long)
            return kBadFile;
        int32_t parsed = 0;
        switch (parse_decimal(token, &parsed)) {
        case Number::ok:
            y = parsed;
            break;
        case Number::none:
            break; // the row stays as it was
        case Number::out_of_range:
            return kBadFile;
        }
        int32_t h = 0;
        VZ_TRY(next_number(tokens, &h));
        // The height is checked as written, before clipping. A row at or past the sensor's last
        // row is no error; it ends the list below.
        if (h > sensor_height || y < 0 || h <= 0)
            return kBadFile;
        ++lines;
        if (y < sensor_height - 1) {
            // The region stops at the sensor's last row, as the region setter clips it.
            const int64_t end = std::min<int64_t>(int64_t{y} + h, sensor_height);
            // For y = 1000, h = 500 and 1082 rows, end is 1082, so the second word is 82 as a
            // height or 1081 as a last row.
            const int64_t second = format.heights ? end - y : end - 1;
            put_entry(table, lines - 1, static_cast<uint16_t>(y), static_cast<uint16_t>(second));
        } else {
            // Whatever follows this line in the file is neither read nor checked.
            put_entry(table, lines - 1, format.marker, format.marker);
            break;
        }
    }
    // The list is closed with a marker if there is room, even after a line that was itself a
    // marker; a full table goes without one.
    if (lines < kMroiEntries)
        put_entry(table, lines++, format.marker, format.marker);
    // The rule is tested on the stored words, after clipping, and stops at the marker because the
    // marker itself may be odd, as 4095 is.
    if (format.even) {
        for (int i = 0; i < lines; ++i) {
            const uint16_t y = word_at(table + 4 * i), h = word_at(table + 4 * i + 2);
            if (y == format.marker)
                break;
            if (y % 2 || h % 2)
                return camera::status::kInvalidRange;
        }
    }
    *count = lines;
    return 0;
}

std::string format_mroi_file(const uint8_t* table, int sensor_height, const MroiFormat& format) {
    // The marker is written as the last row with height 1, which parse_mroi_file turns back into
    // the marker of whichever format it is given.
    const std::string last_row = decimal(sensor_height - 1);
    std::string text = "# MROI configuration file\n"
                       "# First value is Y, second value the height of this MROI\n"
                       "# The values are TAB delimited\n"
                       "# 512 MROI are allowed (512 lines in this file)\n"
                       "# If Y = " +
                       last_row +
                       " (SensorHeight - 1), all following entries will be ignored\n"
                       "# Those lines who start with a # will be handled as comment\n"
                       "#\n"
                       "#Y\tH\n";
    for (int i = 0; i < kMroiEntries; ++i) {
        const int first = word_at(table + 4 * i), second = word_at(table + 4 * i + 2);
        if (first == format.marker) {
            text += last_row + "\t1\n";
            break;
        }
        // A stored last row becomes a height again: 10 and 14 give 14 - 10 + 1 = 5.
        const int height = format.heights ? second : second - first + 1;
        text += decimal(first) + "\t" + decimal(height) + "\n";
    }
    return text;
}

// Pairs keep the file's order, duplicates included, and reading stops after form.entries of them.
// After an error *pairs still holds those read before it.
StatusCode parse_lut_file(std::FILE* file, std::vector<std::pair<uint16_t, uint8_t>>* pairs,
                          const LutFileForm& form) {
    Tokens tokens(file);
    pairs->clear();
    std::string token;
    while (pairs->size() < static_cast<size_t>(form.entries)) {
        const Tokens::Kind kind = tokens.next(&token);
        if (kind == Tokens::Kind::end)
            break;
        if (kind == Tokens::Kind::comment) {
            // The earlier generation's list knows no comments: '#' is text where a pair begins.
            if (form.ends_at_text)
                break;
            continue;
        }
        int32_t address = 0, value = 0;
        if (kind == Tokens::Kind::too_long || !to_int(token, &address)) {
            // Only a word that is no number ends the list; a number out of range or an overlong
            // token is still an error.
            if (form.ends_at_text && kind == Tokens::Kind::word &&
                parse_decimal(token, &address) == Number::none)
                break;
            return kBadFile;
        }
        VZ_TRY(next_number(tokens, &value));
        if (address < 0 || address >= form.entries || value < 0 || value > 255)
            return kBadFile;
        pairs->emplace_back(static_cast<uint16_t>(address), static_cast<uint8_t>(value));
    }
    return 0;
}

std::string format_lut_file(const uint8_t* table, const LutFileForm& form) {
    std::string text;
    if (form.header) {
        text = "# LUT configuration file\n"
               "# 12bit value; 8bit value (12-to-8bit LUT)\n"
               "# The values are TAB delimited\n"
               "# Those lines who start with a # will be handled as comment\n"
               "# \n";
    }
    // The table must hold at least form.entries bytes.
    for (int i = 0; i < form.entries; ++i)
        text += decimal(i) + "\t" + decimal(table[i]) + "\n";
    return text;
}

StatusCode save_table_file(const char* path, const std::string& text) {
    if (!path || !*path)
        return kNoFile;
    try {
        platform::write_file_atomically(path, text);
    } catch (const std::system_error&) {
        return kNoFile;
    }
    return 0;
}

} // namespace models
