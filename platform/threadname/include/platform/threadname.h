#pragma once
// Names the calling thread for debuggers and tools such as top and gdb, in place of the
// debugger thread-name convention. The kernel keeps at most 15 characters; longer names are cut.
#include <string>
#include <string_view>

namespace platform {

void set_current_thread_name(std::string_view name);
std::string current_thread_name();

} // namespace platform
