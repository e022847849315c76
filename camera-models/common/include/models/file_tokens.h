#pragma once
// The white-space separated tokens of the cameras' text files (region, LUT, column-correction
// files): a UTF-8 byte order mark at the start is skipped, a token that contains '#' is a comment
// up to the end of its line, a token longer than kTokenLimit characters is reported as such. Plain
// code over a FILE*, safe on any thread for its own file.
#include <array>
#include <cstdint>
#include <cstdio>
#include <string>

namespace models {

constexpr size_t kTokenLimit = 63;

class Tokens {
public:
    explicit Tokens(std::FILE* f);

    enum class Kind { word, comment, end, too_long };

    // The next token; a token with '#' among its characters is a comment, whose line the reader
    // has then skipped.
    Kind next(std::string* token);

private:
    int get();

    std::FILE* f_;
    std::array<int, 3> pending_{EOF, EOF, EOF};
};

enum class Number { ok, none, out_of_range };

// A whole token as a decimal integer with an optional sign, without the locale (the standard
// library's parsers would bring symbols into the plug-ins that keep them from unloading).
Number parse_decimal(const std::string& text, int32_t* out);

} // namespace models
