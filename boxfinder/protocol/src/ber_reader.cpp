// Reading BER: tag and length checked before every step, OIDs turned into dotted text, strings
// and identifiers of bounded size only.
#include "boxfinder/ber_reader.h"

#include <new>

namespace boxfinder {

namespace {

constexpr uint8_t kInteger = 0x02;
constexpr uint8_t kOctetString = 0x04;
constexpr uint8_t kObjectIdentifier = 0x06;
constexpr uint8_t kConstructed = 0x20;
constexpr uint8_t kClassMask = 0xC0;

constexpr size_t kMaxOctetString = 512;
constexpr size_t kMaxObjectIdentifier = 127;

// Reads tag and length at `pos`; false when they are not readable within `end`.
bool read_header(const uint8_t* bytes, size_t& pos, size_t end, uint8_t& tag, size_t& length) {
    if (end - pos < 2)
        return false;
    tag = bytes[pos++];
    if ((tag & 0x1F) == 0x1F)
        return false; // high tag numbers
    const uint8_t first = bytes[pos++];
    if ((first & 0x80) == 0) {
        length = first;
    } else {
        const size_t count = first & 0x7F;
        if (count == 0 || count > 4 || end - pos < count)
            return false; // indefinite, or longer than 32 bits
        length = 0;
        for (size_t i = 0; i < count; ++i)
            length = (length << 8) | bytes[pos++];
    }
    return length <= end - pos;
}

// The dotted text with a dot after every arc; false for arcs above 32 bits or an unterminated
// last arc.
bool object_identifier_text(const uint8_t* v, size_t n, std::string& text) {
    bool first = true;
    uint64_t arc = 0;
    for (size_t i = 0; i < n; ++i) {
        if (arc > (0xFFFFFFFFu >> 7))
            return false;
        arc = (arc << 7) | (v[i] & 0x7F);
        if (v[i] & 0x80)
            continue;
        if (first) {
            const uint64_t top = arc < 80 ? arc / 40 : 2;
            text += std::to_string(top) + '.' + std::to_string(arc - top * 40) + '.';
            first = false;
        } else {
            text += std::to_string(arc) + '.';
        }
        arc = 0;
    }
    return n == 0 || (v[n - 1] & 0x80) == 0;
}

bool read_primitive(uint8_t tag, const uint8_t* v, size_t n, BerElement& e) {
    if ((tag & kClassMask) != 0) {
        e.value.assign(reinterpret_cast<const char*>(v), n);
        e.length = static_cast<uint32_t>(n);
        e.has_value = true;
        return true;
    }
    switch (tag) {
    case kInteger:
        if (n <= 4) {
            uint32_t u = (n > 0 && (v[0] & 0x80)) ? 0xFFFFFFFFu : 0;
            for (size_t i = 0; i < n; ++i)
                u = (u << 8) | v[i];
            e.integer = static_cast<int32_t>(u);
            e.length = 4;
            e.has_value = true;
        }
        return true;
    case kOctetString:
        if (n < kMaxOctetString) {
            e.value.assign(reinterpret_cast<const char*>(v), n);
            e.length = static_cast<uint32_t>(n + 1);
            e.has_value = true;
        }
        return true;
    case kObjectIdentifier:
        if (n < kMaxObjectIdentifier) {
            if (!object_identifier_text(v, n, e.value))
                return false;
            e.length = static_cast<uint32_t>(e.value.size() + 1);
            e.has_value = true;
        }
        return true;
    default:
        return true; // NULL and the rest: listed without a value
    }
}

} // namespace

int ReadBerElement(const uint8_t* bytes, size_t length, BerElementList& out) {
    out.clear();
    if (bytes == nullptr && length != 0)
        return -1;
    // Ends of the constructed elements the position is inside, with their tags.
    struct Open {
        size_t end;
        uint8_t tag;
    };
    std::vector<Open> open;
    try {
        size_t pos = 0;
        while (pos < length) {
            while (!open.empty() && pos >= open.back().end)
                open.pop_back();
            const size_t end = open.empty() ? length : open.back().end;
            uint8_t tag = 0;
            size_t n = 0;
            if (!read_header(bytes, pos, end, tag, n)) {
                out.clear();
                return -1;
            }
            const uint8_t parent = open.empty() ? 0 : open.back().tag;
            if (tag & kConstructed) {
                open.push_back({pos + n, tag});
                continue;
            }
            BerElement e;
            e.tag = tag;
            e.parent_tag = parent;
            if (!read_primitive(tag, bytes + pos, n, e)) {
                out.clear();
                return -1;
            }
            out.push_back(std::move(e));
            pos += n;
        }
    } catch (const std::bad_alloc&) {
        out.clear();
        return -1;
    }
    return 0;
}

} // namespace boxfinder
