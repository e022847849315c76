// CRC-16 over the register link: polynomial 0x1021 processed bit-reflected (0x8408), no final XOR.
#include "camera/framework.h"

uint16_t crc16(uint16_t crc, const uint8_t* data, int length) {
    for (int i = 0; i < length; ++i) {
        crc ^= data[i];
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 1) ? static_cast<uint16_t>((crc >> 1) ^ 0x8408) : (crc >> 1);
    }
    return crc;
}
