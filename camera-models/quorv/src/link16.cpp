// The shared modules this plug-in links were written for the links with 16-bit register
// addresses; here their register calls reach the camera through the 32-bit transfers. The two
// functions are hidden: the plug-in exports only the interface of its own link. (This file does
// not see the interface header, which declares them exported.)
#include <cstdint>

extern "C" int32_t vzRead2(int port, uint32_t address, void* buffer, int length);
extern "C" int32_t vzWrite2(int port, uint32_t address, const void* buffer, int length);

extern "C" __attribute__((visibility("hidden"))) int32_t vzRead(int port, uint32_t address,
                                                                void* buffer, int length) {
    return vzRead2(port, address, buffer, length);
}

extern "C" __attribute__((visibility("hidden"))) int32_t vzWrite(int port, uint32_t address,
                                                                 const void* buffer, int length) {
    return vzWrite2(port, address, buffer, length);
}
