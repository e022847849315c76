#pragma once
// Texts written into a format that gives some bytes a meaning of its own: XML, HTML and INI
// values. One rule per format, so every writer of that format escapes alike.
//
// Threads and ownership: pure functions, safe on any thread at once; the caller owns the text
// returned.
#include <string>
#include <string_view>

namespace platform {

enum class EscapeFormat {
    // XML element text and double-quoted attributes: & < > " as entities and control bytes below
    // 0x20 as numeric character references ("&#10;"), so a reader's white-space rules keep them.
    xml,
    // HTML text and attributes in either quote: & < > " ' as entities.
    html,
    // An INI value: backslash, LF, CR and tab as \\ \n \r \t, and a space at either end as \s, so
    // that the reader's trimming keeps it.
    ini_value,
};

// `text` with every byte that `format` gives a meaning written as that format's escape; every
// other byte (UTF-8 sequences too) as it is.
std::string escape_text(std::string_view text, EscapeFormat format);

} // namespace platform
