#pragma once
// The session that the link-answers fuzz target runs and its seed recorder records: a camera
// plug-in of one link, loaded as programs load it, opens the camera on port 0, reads every
// property of its tree once, writes one and closes the camera.
#include <cstdint>
#include <cstdlib>

#include "camera/device_access.h"
#include "platform/dynload.h"

namespace link_fuzz {

constexpr int kLinks = 4; // E, M, nibble, text command

struct Plugin {
    platform::dynload::Library library;
    decltype(&vzPortInit) port_init = nullptr;
    decltype(&vzDeviceOpen) open = nullptr;
    decltype(&vzDeviceClose) close = nullptr;
    decltype(&vzDevice_GetRoot) root = nullptr;
    decltype(&vzProperty_Select) select = nullptr;
    decltype(&vzProperty_GetType) type = nullptr;
    decltype(&vzDevice_GetProperty) get = nullptr;
    decltype(&vzDevice_GetProperty_String) get_string = nullptr;
    decltype(&vzDevice_SetProperty_String) set_string = nullptr;

    explicit Plugin(const char* path) : library(path) {
        if (!library.is_loaded())
            std::abort(); // the plug-ins are built with the target
        port_init = library.function<decltype(port_init)>("vzPortInit");
        open = library.function<decltype(open)>("vzDeviceOpen");
        close = library.function<decltype(close)>("vzDeviceClose");
        root = library.function<decltype(root)>("vzDevice_GetRoot");
        select = library.function<decltype(select)>("vzProperty_Select");
        type = library.function<decltype(type)>("vzProperty_GetType");
        get = library.function<decltype(get)>("vzDevice_GetProperty");
        get_string = library.function<decltype(get_string)>("vzDevice_GetProperty_String");
        set_string = library.function<decltype(set_string)>("vzDevice_SetProperty_String");
    }
};

inline Plugin& PluginOf(int link) {
    static Plugin e(VZ_E_PLUGIN), m(VZ_M_PLUGIN), nibble(VZ_NIBBLE_PLUGIN), text(VZ_TEXT_PLUGIN);
    Plugin* plugins[] = {&e, &m, &nibble, &text};
    return *plugins[link % kLinks];
}

constexpr int kMostProperties = 400;

// Reads every property below `parent`, depth first, within the overall bound.
inline void ReadTree(Plugin& p, PropertyToken parent, int& budget) {
    for (PropertyToken t = p.select(0, parent, 0); t != 0 && budget > 0;
         t = p.select(0, parent, t)) {
        --budget;
        VZValue value{};
        p.get(0, t, &value);
        char text[256];
        p.get_string(0, t, text, sizeof text);
        ReadTree(p, t, budget);
    }
}

// Opens, reads, writes and closes; the simulated port list holds the camera at index 0.
inline void RunSession(Plugin& p) {
    int count = 0;
    if (p.port_init(&count) < 0 || count < 1)
        std::abort();
    if (p.open(0) != 0)
        return;
    int budget = kMostProperties;
    const PropertyToken root = p.root(0);
    ReadTree(p, root, budget);
    if (PropertyToken first = p.select(0, root, 0))
        p.set_string(0, first, "1");
    p.close(0);
}

} // namespace link_fuzz
