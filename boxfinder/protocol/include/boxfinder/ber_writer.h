#pragma once
// Definite-length BER encoding of the few types SNMP version 1 messages need. Used for the
// box finder's request and by the simulated agent that answers it.
#include <cstdint>
#include <string_view>
#include <vector>

namespace boxfinder::ber {

using Bytes = std::vector<uint8_t>;

// Tag, length (short form below 128, long form above) and contents.
Bytes element(uint8_t tag, const Bytes& contents);
Bytes integer(int32_t value);   // shortest two's-complement form
Bytes integer4(uint32_t value); // always four bytes
Bytes octet_string(std::string_view bytes);
Bytes object_identifier(std::string_view dotted); // "1.3.6.1.2.1.1.1.0"
Bytes null();
Bytes sequence(const Bytes& contents);

Bytes concat(std::initializer_list<Bytes> parts);

} // namespace boxfinder::ber
