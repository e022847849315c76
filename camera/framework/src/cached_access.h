#pragma once
// vzRead and vzWrite through the register cache, for the links that keep one record per port: a
// block the cache holds whole is answered from it (a write of the bytes it already holds goes
// nowhere); otherwise `transfer(data)` moves the block over the line and the cache keeps it.
// `start` is the address as the link keys its cache.
#include "camera/framework.h"
#include "camera/status_codes.h"

namespace camera {

template <class Transfer>
StatusCode cached_read(int port, uint32_t start, void* buffer, int length, Transfer&& transfer) {
    if (!device_record(port))
        return status::kGenericFailure;
    if (length == 0)
        return 0;
    if (length < 0 || !buffer)
        return status::kSizeMismatch;
    auto* data = static_cast<uint8_t*>(buffer);
    const auto len = static_cast<uint32_t>(length);
    if (getRegisterCache(port, start, data, len) == 0)
        return 0;
    const StatusCode s = transfer(data);
    if (s != 0)
        return s;
    setRegisterCache(port, start, data, len, kCacheValid);
    return 0;
}

template <class Transfer>
StatusCode cached_write(int port, uint32_t start, const void* buffer, int length,
                        Transfer&& transfer) {
    if (!device_record(port))
        return status::kGenericFailure;
    if (length == 0)
        return 0;
    if (length < 0 || !buffer)
        return status::kSizeMismatch;
    const auto* data = static_cast<const uint8_t*>(buffer);
    const auto len = static_cast<uint32_t>(length);
    if (checkCache(port, start, data, len) == 0)
        return 0;
    const StatusCode s = transfer(data);
    if (s != 0)
        return s;
    setRegisterCache(port, start, data, len, kCacheValid);
    return 0;
}

} // namespace camera
