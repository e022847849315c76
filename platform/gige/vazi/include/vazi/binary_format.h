// Bytes as hexadecimal text for logs: lines of 16 bytes, each "<prefix><offset>: <hex bytes>
// <characters>" (offset in four hexadecimal digits, characters outside 0x20..0x7E as '.'), joined
// with "\r\n".
#pragma once

#include "vazi/result.h"

#include <cstddef>
#include <cstdint>

class VZ_EXPORT PvBinaryFormat {
public:
    static PvString Format(const std::uint8_t* bytes, std::size_t count,
                           const PvString& prefix = PvString());
};
