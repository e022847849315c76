// Driver configuration strings of any content, and the files they name, through the drivers'
// own init and reconfig on the simulated boards. An input is one byte that picks the driver,
// the configuration text up to the first line feed, and the content of the file that the text
// names as "@FILE@".
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <unistd.h>

#include <dlfcn.h>

#include "acquire/frame_grabber.h"
#include "platform/dynload.h"

namespace {

constexpr const char* kDrivers[] = {"file.fgd", "euresys.fgd", "bitflow.fgd", "sapera.fgd",
                                    "halvrt5.fgd"};

const std::string& NamedFile() {
    static const std::string path = [] {
        const char* dir = std::getenv("TMPDIR");
        return std::string(dir != nullptr && *dir != 0 ? dir : "/tmp") + "/driver-config-fuzz-" +
               std::to_string(::getpid());
    }();
    return path;
}

std::string WithFile(std::string_view text) {
    std::string out;
    for (size_t at = 0; at < text.size();) {
        const size_t mark = text.find("@FILE@", at);
        out.append(text.substr(at, mark == std::string_view::npos ? mark : mark - at));
        if (mark == std::string_view::npos)
            break;
        out += NamedFile();
        at = mark + 6;
    }
    return out;
}

} // namespace

// The drivers stay loaded for the whole run: the fuzzer keeps counters inside every instrumented
// module, and a driver unloaded when its grabber goes would take them with it.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    for (const char* driver : kDrivers) {
        const auto path = platform::dynload::resolve_module_path(driver);
        if (!path || ::dlopen(path->c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE) == nullptr)
            std::abort();
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0)
        return 0;
    const char* driver = kDrivers[data[0] % std::size(kDrivers)];
    const std::string_view rest(reinterpret_cast<const char*>(data) + 1, size - 1);
    const size_t line_end = rest.find('\n');
    // Configuration texts are C strings: a NUL ends them.
    std::string config = WithFile(rest.substr(0, line_end));
    config.resize(std::char_traits<char>::length(config.c_str()));
    const std::string_view file =
        line_end == std::string_view::npos ? std::string_view() : rest.substr(line_end + 1);
    if (FILE* f = std::fopen(NamedFile().c_str(), "wb")) {
        std::fwrite(file.data(), 1, file.size(), f);
        std::fclose(f);
    }
    orv3d::core::FrameGrabber* grabber = nullptr;
    if (orv3d_frame_grabber_new_from_file(driver, config.c_str(), &grabber, nullptr) == 0) {
        orv3d_frame_grabber_reconfig(grabber, config.c_str(), nullptr);
        orv3d_frame_grabber_release(grabber);
    }
    return 0;
}
