#pragma once
// Reads numbers out of a text the way a formatted stream input does (white space skipped first,
// then the longest number that starts there), but independent of the locale.
#include <cstdint>
#include <string_view>

namespace orv3d {

class TextScan {
public:
    explicit TextScan(std::string_view text) : text_(text) {}

    // Each read skips white space first; on failure it returns false and the position is
    // unspecified (a failed read ends the reading, as a failed stream does).
    bool readInt32(int32_t& value);
    bool readInt64(int64_t& value);
    bool readFloat(float& value);
    // The next character after white space, or false at the end of the text.
    bool readChar(char& c);
    // Skips everything up to and including the next line feed; false when none is left.
    bool skipLine();

    void skipSpace();
    bool atEnd() const { return pos_ >= text_.size(); }
    size_t position() const { return pos_; }

private:
    bool readInteger(int64_t min, int64_t max, int64_t& value);

    std::string_view text_;
    size_t pos_ = 0;
};

} // namespace orv3d
