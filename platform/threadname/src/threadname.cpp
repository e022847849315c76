// Thread names through pthread, cut to the kernel's 15 characters.
#include "platform/threadname.h"

#include <pthread.h>

namespace platform {

namespace {
constexpr size_t kMaxThreadName = 15;
}

void set_current_thread_name(std::string_view name) {
    const std::string cut(name.substr(0, kMaxThreadName));
    pthread_setname_np(pthread_self(), cut.c_str());
}

std::string current_thread_name() {
    char buf[kMaxThreadName + 1] = {};
    if (pthread_getname_np(pthread_self(), buf, sizeof buf) != 0)
        return {};
    return buf;
}

} // namespace platform
