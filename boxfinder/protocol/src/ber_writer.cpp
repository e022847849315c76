// BER elements: short and long definite lengths, minimal integers, four-byte request ids,
// strings, OIDs from dotted text, null and sequences.
#include "boxfinder/ber_writer.h"

#include <cstdlib>
#include <string>

namespace boxfinder::ber {

// A length below 128 takes one byte. From 128 on, a byte of 0x80 plus the count of length bytes
// comes first, then the length, high byte first: 300 bytes of contents give 82 01 2C after the
// tag.
Bytes element(uint8_t tag, const Bytes& contents) {
    Bytes out{tag};
    const size_t n = contents.size();
    if (n < 0x80) {
        out.push_back(static_cast<uint8_t>(n));
    } else {
        Bytes len;
        for (size_t v = n; v != 0; v >>= 8)
            len.insert(len.begin(), static_cast<uint8_t>(v & 0xFF));
        out.push_back(static_cast<uint8_t>(0x80 | len.size()));
        out.insert(out.end(), len.begin(), len.end());
    }
    out.insert(out.end(), contents.begin(), contents.end());
    return out;
}

// Starts from all four bytes, high byte first, and trims from the front. 127 becomes 7F, but 128
// stays 00 80, because a lone 80 would read as -128. One byte is left in any case, so 0 is 02 01
// 00.
Bytes integer(int32_t value) {
    Bytes v;
    const uint32_t u = static_cast<uint32_t>(value);
    for (int shift = 24; shift >= 0; shift -= 8)
        v.push_back(static_cast<uint8_t>(u >> shift));
    // Drop leading bytes that only repeat the sign.
    while (v.size() > 1 &&
           ((v[0] == 0x00 && (v[1] & 0x80) == 0) || (v[0] == 0xFF && (v[1] & 0x80) != 0)))
        v.erase(v.begin());
    return element(0x02, v);
}

// Keeps leading zero bytes, so the element is six bytes long whatever the value.
Bytes integer4(uint32_t value) {
    return element(0x02, Bytes{static_cast<uint8_t>(value >> 24), static_cast<uint8_t>(value >> 16),
                               static_cast<uint8_t>(value >> 8), static_cast<uint8_t>(value)});
}

Bytes octet_string(std::string_view bytes) {
    return element(0x04, Bytes(bytes.begin(), bytes.end()));
}

// Base-128 arcs, the first two merged into one number: "1.3" becomes 1 * 40 + 3 = 43, the byte 2B.
// Text with fewer than two arcs gives an element with empty contents.
Bytes object_identifier(std::string_view dotted) {
    std::vector<uint32_t> arcs;
    std::string text(dotted);
    for (size_t pos = 0; pos < text.size();) {
        size_t dot = text.find('.', pos);
        if (dot == std::string::npos)
            dot = text.size();
        arcs.push_back(
            static_cast<uint32_t>(std::strtoul(text.substr(pos, dot - pos).c_str(), nullptr, 10)));
        pos = dot + 1;
    }
    Bytes v;
    auto put_arc = [&v](uint32_t arc) {
        // The low seven bits go in first, without the high bit that marks a continuing arc; higher
        // groups are put before them with it. 311 gives 82 37, and 0 still gives one byte.
        Bytes base128{static_cast<uint8_t>(arc & 0x7F)};
        for (arc >>= 7; arc != 0; arc >>= 7)
            base128.insert(base128.begin(), static_cast<uint8_t>(0x80 | (arc & 0x7F)));
        v.insert(v.end(), base128.begin(), base128.end());
    };
    if (arcs.size() >= 2) {
        put_arc(arcs[0] * 40 + arcs[1]);
        for (size_t i = 2; i < arcs.size(); ++i)
            put_arc(arcs[i]);
    }
    return element(0x06, v);
}

Bytes null() {
    return Bytes{0x05, 0x00};
}

Bytes sequence(const Bytes& contents) {
    return element(0x30, contents);
}

// Adds no header of its own: the result is the contents for sequence(), which needs them complete
// because the length precedes them.
Bytes concat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

} // namespace boxfinder::ber
