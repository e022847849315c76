// The tokens of the cameras' text files.
#include "models/file_tokens.h"

#include <cctype>
#include <limits>

namespace models {

Tokens::Tokens(std::FILE* f) : f_(f) {
    // A UTF-8 byte order mark at the start is no part of the first token.
    const int a = std::getc(f_);
    if (a == 0xEF) {
        const int b = std::getc(f_), c = std::getc(f_);
        if (b == 0xBB && c == 0xBF)
            return;
        // Bytes that turn out not to be a mark are handed back through get(); an EOF among them
        // simply counts as an empty slot.
        pending_ = {a, b, c};
    } else {
        pending_ = {a, EOF, EOF};
    }
}

Tokens::Kind Tokens::next(std::string* token) {
    int c = get();
    while (c != EOF && std::isspace(c))
        c = get();
    if (c == EOF)
        return Kind::end;
    token->clear();
    bool comment = false;
    for (; c != EOF && !std::isspace(c); c = get()) {
        // A '#' anywhere turns the whole token into a comment, so "12#x" does not yield 12.
        comment = comment || c == '#';
        // One character beyond the limit is kept, which is enough to recognise a token as too long
        // while the rest is consumed unstored.
        if (token->size() < kTokenLimit + 1)
            token->push_back(static_cast<char>(c));
    }
    if (comment) {
        // The character that ended the token is already consumed; if it was the line feed, the
        // comment ends here and the next line stays unread.
        while (c != EOF && c != '\n')
            c = get();
        return Kind::comment;
    }
    return token->size() > kTokenLimit ? Kind::too_long : Kind::word;
}

int Tokens::get() {
    for (int& p : pending_) {
        if (p != EOF) {
            const int c = p;
            p = EOF;
            return c;
        }
    }
    return std::getc(f_);
}

Number parse_decimal(const std::string& text, int32_t* out) {
    size_t i = text[0] == '-' || text[0] == '+' ? 1 : 0;
    if (i == text.size())
        return Number::none;
    int64_t v = 0;
    bool too_large = false;
    for (; i < text.size(); ++i) {
        if (text[i] < '0' || text[i] > '9')
            return Number::none;
        v = v * 10 + (text[i] - '0');
        // Holding the value at 2^31 prevents overflow on long digit strings while the loop goes on
        // checking characters, so a later letter still gives Number::none. Exactly 2^31 is not yet
        // too large, because -2147483648 is valid; the positive number is refused by the range
        // check below.
        too_large = too_large || v > int64_t{1} << 31;
        if (too_large)
            v = int64_t{1} << 31;
    }
    if (text[0] == '-')
        v = -v;
    if (too_large || v < std::numeric_limits<int32_t>::min() ||
        v > std::numeric_limits<int32_t>::max())
        return Number::out_of_range;
    *out = static_cast<int32_t>(v);
    return Number::ok;
}

} // namespace models
