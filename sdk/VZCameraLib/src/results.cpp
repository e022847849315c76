// Result texts, the error-event receiver and pixel sizes: the flat library's tables.
#include "internal.h"

#include <atomic>

namespace VZCameraDLL {

namespace {
// Null until a receiver is set, and SendEventError drops the event then. The pointer is not owned
// here.
std::atomic<IVZEventError*> g_receiver{nullptr};
}

std::string VZResult::GetDescription() const {
    // The flat call fills both buffers; only the description is returned.
    char name[64] = "";
    char text[160] = "";
    vzGetErrorString(code_, name, text);
    return text;
}

void SetEventErrorReceiver(IVZEventError* receiver) {
    g_receiver.store(receiver);
}

void VZGetErrorString(std::uint32_t code, char* name, char* description) {
    vzGetErrorString(code, name, description);
}

float GetPixelSizeBytes(vzPixelType type) {
    return vzGetPixelSizeBytes(static_cast<std::uint32_t>(type));
}

void SendEventError(std::int32_t code, const char* text) {
    // One load serves both the null test and the call, so a SetEventErrorReceiver in between
    // cannot swap the pointer.
    if (IVZEventError* r = g_receiver.load())
        r->OnVZEventError(0, code, text != nullptr ? text : "");
}

namespace detail {

int on_transport_message(std::int32_t level, const char* text) {
    if (level == 2)
        SendEventError(static_cast<std::int32_t>(kConnectionFailure), text);
    // Returned for every level, forwarded or not.
    return 1;
}

} // namespace detail

} // namespace VZCameraDLL
