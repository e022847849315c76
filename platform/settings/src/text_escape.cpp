// The escape rules of the text formats the programs write.
#include "platform/text_escape.h"

#include <cstdio>

namespace platform {
namespace {

// The markup entities; nullptr for a byte markup keeps.
const char* markup_entity(unsigned char c, EscapeFormat format) {
    switch (c) {
    case '&':
        return "&amp;";
    case '<':
        return "&lt;";
    case '>':
        return "&gt;";
    case '"':
        return "&quot;";
    case '\'':
        // HTML gets the apostrophe as a numeric reference; for the other markup format it stays as
        // it is.
        return format == EscapeFormat::html ? "&#39;" : nullptr;
    default:
        return nullptr;
    }
}

// An entity is tried first, then the control bytes: in XML a tab becomes the numeric reference for
// 9, while HTML keeps the raw byte. Bytes from 0x80 up pass unchanged, so UTF-8 letters stay
// whole.
void append_markup(std::string& out, unsigned char c, EscapeFormat format) {
    if (const char* entity = markup_entity(c, format)) {
        out += entity;
    } else if (format == EscapeFormat::xml && c < 0x20) {
        // The byte is at most 31 here, so the longest reference has five characters and fits with
        // its end mark.
        char code[8];
        std::snprintf(code, sizeof code, "&#%u;", c);
        out += code;
    } else {
        out += static_cast<char>(c);
    }
}

void append_ini(std::string& out, char c, bool at_edge) {
    switch (c) {
    case '\\':
        out += "\\\\";
        break;
    case '\n':
        out += "\\n";
        break;
    case '\r':
        out += "\\r";
        break;
    case '\t':
        out += "\\t";
        break;
    case ' ':
        // Only a space at either end is escaped, since a reader that trims around the value would
        // lose it: " a b " becomes "\sa b\s".
        out += at_edge ? "\\s" : " ";
        break;
    default:
        out += c;
    }
}

} // namespace

std::string escape_text(std::string_view text, EscapeFormat format) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        if (format == EscapeFormat::ini_value)
            append_ini(out, text[i], i == 0 || i + 1 == text.size());
        else
            append_markup(out, static_cast<unsigned char>(text[i]), format);
    }
    return out;
}

} // namespace platform
