// The camera library's connection texts, the parameter files they name and configuration files
// of any content, against a simulated GigE camera in the process's own network namespace. An
// input is one byte that picks the reader, the connection text (or nothing, for a configuration
// file) up to the first line feed, then the content of the file, which the text names as
// "@FILE@". "@MAC@" in a file stands for the camera's MAC address, which a configuration file
// must name in its first line.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <sys/mman.h>
#include <unistd.h>

#include "platform/gige/testing.h"
#include "vzcCameraLib/vzcCameraLib.h"

namespace {

struct Session {
    std::unique_ptr<platform::gige::testing::FakeGigeCamera> camera;
    vzdiscovery_t discovery{};
    vzcamera_t connected{};
    std::string mac;
    std::string file;
    bool ready = false;
};

Session& session() {
    static Session s;
    return s;
}

std::string Replace(std::string_view text, std::string_view mark, const std::string& by) {
    std::string out;
    for (size_t at = 0; at <= text.size();) {
        const size_t found = text.find(mark, at);
        out.append(text.substr(at, found == std::string_view::npos ? found : found - at));
        if (found == std::string_view::npos)
            break;
        out += by;
        at = found + mark.size();
    }
    return out;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    static const std::string table = "/vzc-fuzz-slots-" + std::to_string(::getpid());
    setenv("VZ_GEV_SLOT_TABLE", table.c_str(), 1);
    std::atexit([] { shm_unlink(table.c_str()); });
    Session& s = session();
    if (!platform::gige::testing::enter_private_network()) {
        std::fprintf(stderr, "no private network namespace (needs root): nothing is read\n");
        return 0;
    }
    s.camera = std::make_unique<platform::gige::testing::FakeGigeCamera>();
    char text[] = "ip,127.0.0.1";
    if (!s.camera->running() || vzDiscovery(&s.discovery, 0) != 0 || s.discovery.gevCount != 1 ||
        vzConnectWithParamsString(&s.discovery, &s.connected, text) != 0)
        std::abort();
    s.mac = s.discovery.cameras[0].gev->mac;
    // Connected here, the camera is not available to other connections: a text that finds it
    // is answered at once instead of after a connection time-out.
    s.discovery.cameras[0].gev->unavailable = 1;
    std::atexit([] { vzDisconnect(&session().connected); }); // before the camera goes
    const char* dir = std::getenv("TMPDIR");
    s.file = std::string(dir != nullptr && *dir != 0 ? dir : "/tmp") + "/vzc-fuzz-" +
             std::to_string(::getpid());
    s.ready = true;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Session& s = session();
    if (!s.ready || size < 1)
        return 0;
    const std::string_view rest(reinterpret_cast<const char*>(data) + 1, size - 1);
    const size_t line_end = rest.find('\n');
    std::string text = Replace(rest.substr(0, line_end), "@FILE@", s.file);
    text.resize(std::strlen(text.c_str())); // a C string ends at its first NUL
    const std::string content =
        Replace(line_end == std::string_view::npos ? std::string_view() : rest.substr(line_end + 1),
                "@MAC@", s.mac);
    if (FILE* f = std::fopen(s.file.c_str(), "wb")) {
        std::fwrite(content.data(), 1, content.size(), f);
        std::fclose(f);
    }
    if (data[0] & 1) {
        vzLoadConfigFromFile(&s.connected, s.file.c_str());
        return 0;
    }
    vzcamera_t other{};
    if (vzConnectWithParamsString(&s.discovery, &other, text.data()) == 0)
        vzDisconnect(&other);
    return 0;
}
