#pragma once
// The session that the wrapper-detection fuzz target runs and its seed recorder records: the
// camera wrapper greets the camera on port 0, learns its generation and, from the camera's
// bytes, the file name of its plug-in, which must be a plain name.
#include <cstdlib>
#include <string>

#include "platform/serlink.h"
#include "skarvo/wrapper.h"

namespace link_fuzz {

inline void RunDetection() {
    int count = 0;
    if (PortInit(&count) < 0 || count < 1 || OpenCom(0) < 0)
        std::abort();
    const int generation = camera::wrapper::detectModel(0);
    std::string name;
    if (generation > 0 && camera::wrapper::plugin_name(0, generation, name) == 0 && !name.empty()) {
        const std::string stem = name.substr(0, name.size() - 4);
        camera::wrapper::is_plain_plugin_name(stem);
    }
    CloseCom(0);
}

} // namespace link_fuzz
