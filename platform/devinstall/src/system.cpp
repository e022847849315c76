// The process's device system (sysfs under VZ_SYSFS_ROOT, or a test's fake), the last error per
// thread with its texts, and message boxes through the installed prompt or on standard error.
#include "platform/devinstall/devinstall.h"
#include "platform/devinstall/linux.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <mutex>

namespace platform::devinstall {

namespace {

thread_local uint32_t t_last_error = 0;
std::atomic<DeviceSystem*> g_system{nullptr};
std::mutex g_prompt_lock;
MessagePrompt g_prompt;

// The machine's devices; VZ_SYSFS_ROOT points a test run at a folder of its own.
DeviceSystem& linux_system() {
    static LinuxDeviceSystem system([] {
        const char* root = std::getenv("VZ_SYSFS_ROOT");
        return std::filesystem::path(root && *root ? root : "/sys");
    }());
    return system;
}

int headless_prompt(void*, std::string_view caption, std::string_view text, Icon) {
    std::fprintf(stderr, "%.*s: %.*s\n", static_cast<int>(caption.size()), caption.data(),
                 static_cast<int>(text.size()), text.data());
    return kAnswerOk;
}

} // namespace

DeviceSystem& device_system() {
    DeviceSystem* s = g_system.load();
    return s ? *s : linux_system();
}

void set_device_system(DeviceSystem* system) {
    g_system.store(system);
}

uint32_t last_error() {
    return t_last_error;
}

void set_last_error(uint32_t code) {
    t_last_error = code;
}

std::optional<std::string> error_text(uint32_t code) {
    switch (code) {
    case kErrorSuccess:
        return "The operation completed successfully.";
    case kErrorFileNotFound:
        return "The system cannot find the file specified.";
    case kErrorAccessDenied:
        return "Access is denied.";
    case kErrorInvalidData:
        return "The data is invalid.";
    case kErrorInsufficientBuffer:
        return "The data area passed to a system call is too small.";
    case kErrorNoMoreItems:
        return "No more data is available.";
    default:
        return std::nullopt;
    }
}

void set_message_prompt(MessagePrompt prompt) {
    std::lock_guard lock(g_prompt_lock);
    g_prompt = std::move(prompt);
}

int message_box(void* window, std::string_view caption, std::string_view text, Icon icon) {
    MessagePrompt prompt;
    {
        std::lock_guard lock(g_prompt_lock);
        prompt = g_prompt;
    }
    return prompt ? prompt(window, caption, text, icon)
                  : headless_prompt(window, caption, text, icon);
}

} // namespace platform::devinstall
