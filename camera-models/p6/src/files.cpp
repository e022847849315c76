// The region and column-correction files of the Tesk-P6 series.
#include "p6/files.h"

#include "models/file_tokens.h"

#include <utility>

namespace p6 {
namespace {

constexpr StatusCode kBadFile = -797;

// The next number token: -797 for the end, a comment, an over-long token or anything else than
// a decimal integer in the int range.
StatusCode next_number(models::Tokens& tokens, int32_t* out) {
    std::string token;
    if (tokens.next(&token) != models::Tokens::Kind::word ||
        models::parse_decimal(token, out) != models::Number::ok)
        return kBadFile;
    return 0;
}

// The next value token after any comments: 1 with the value, 0 at the end of the file, -797 for a
// token that is no decimal integer in the int range (or too long).
StatusCode next_value(models::Tokens& tokens, int32_t* out) {
    for (;;) {
        std::string token;
        const models::Tokens::Kind kind = tokens.next(&token);
        if (kind == models::Tokens::Kind::end)
            return 0;
        if (kind == models::Tokens::Kind::comment)
            continue;
        if (kind != models::Tokens::Kind::word ||
            models::parse_decimal(token, out) != models::Number::ok)
            return kBadFile;
        return 1;
    }
}

void line(std::string* out, const char* format, int value) {
    char text[96];
    std::snprintf(text, sizeof text, format, value);
    *out += text;
}

} // namespace

StatusCode parse_region_file(std::FILE* file, int sensor_height, Regions* regions) {
    models::Tokens tokens(file);
    Regions read;
    for (int n = 0; n < kRegions;) {
        int32_t y = 0, h = 0;
        const StatusCode s = next_value(tokens, &y);
        if (s <= 0) {
            if (s < 0)
                return s;
            break;
        }
        if (next_number(tokens, &h) < 0)
            return kBadFile;
        if (h > sensor_height || y < 0 || h <= 0)
            return kBadFile;
        if (y >= sensor_height - 1)
            break; // the end line: this and every later region stay 0/0
        read.y[n] = static_cast<uint16_t>(y);
        read.h[n] = static_cast<uint16_t>(h);
        ++n;
    }
    *regions = read;
    return 0;
}

std::string format_region_file(const Regions& regions, int sensor_height) {
    const int end = sensor_height - 1;
    std::string out = "# MROI configuration file\n"
                      "# First value is Y, second value the height of this MROI\n"
                      "# The values are TAB delimited\n"
                      "# 8 MROI are allowed (8 lines in this file)\n";
    line(&out, "# If Y = %d (SensorHeight - 1), all following entries will be ignored\n", end);
    out += "# Those lines who start with a # will be handled as comment\n"
           "#\n"
           "#Y\tH\n";
    for (int i = 0; i < kRegions; ++i) {
        if (regions.h[i] == 0) {
            line(&out, "%d\t", end);
            line(&out, "%d\n", 1);
            break;
        }
        line(&out, "%d\t", regions.y[i]);
        line(&out, "%d\n", regions.h[i]);
    }
    return out;
}

StatusCode parse_column_file(std::FILE* file, int columns, std::vector<int8_t>* values) {
    models::Tokens tokens(file);
    std::vector<int8_t> read;
    while (static_cast<int>(read.size()) < columns) {
        int32_t v = 0;
        const StatusCode s = next_value(tokens, &v);
        if (s < 0 || (s > 0 && (v < -128 || v > 127)))
            return kBadFile;
        if (s == 0)
            break;
        read.push_back(static_cast<int8_t>(v));
    }
    *values = std::move(read);
    return 0;
}

std::string format_column_file(const std::vector<int8_t>& values) {
    std::string out = "# Col-Correction configuration file\n"
                      "# First value is correction value of the first column.\n"
                      "# Allowed rage of the values: -128 ... 127 (8bit signed).\n"
                      "# Those lines who start with a # will be handled as comment.\n"
                      "#\n";
    for (int8_t v : values)
        line(&out, "%d\n", v);
    return out;
}

} // namespace p6
