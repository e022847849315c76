// The port table, made on first use by initialising the camera-access ports; each port's device
// opened on its first use and closed on its last.
#include "port_table.h"

#include <memory>
#include <vector>

#include "acquire/error.h"
#include "camera/device_access.h"
#include "vz3dcamera/errors.h"

namespace vz3dcam::impl {

namespace {

struct PortTable {
    int32_t count = 0;
    std::vector<int32_t> open_counts;
};

// Created at its first use, freed when the library is unloaded.
std::unique_ptr<PortTable> g_table;

PortTable& Table() {
    if (!g_table) {
        int count = 0;
        const StatusCode s = vzPortInit(&count);
        if (s < 0)
            throw VZLibError(s, "Error initialising vzlibWrapper, calling vzPortInit");
        auto table = std::make_unique<PortTable>();
        table->count = count;
        table->open_counts.assign(static_cast<size_t>(count > 0 ? count : 0), 0);
        g_table = std::move(table);
    }
    return *g_table;
}

// A negative index is refused like one beyond the count: it names no entry of the table.
bool Known(const PortTable& t, int32_t port) {
    return port >= 0 && port < t.count;
}

} // namespace

int32_t PortCount() {
    return Table().count;
}

void OpenPort(int32_t port) {
    PortTable& t = Table();
    if (!Known(t, port))
        throw orv3d::Error(VZ3DCAM_E_FAILURE, "Error on openPort, port %i unknown, maximum %i",
                           port, t.count - 1);
    int32_t& opens = t.open_counts[static_cast<size_t>(port)];
    if (opens == 0) {
        const StatusCode s = vzDeviceOpen(port);
        if (s < 0)
            throw VZLibError(s, "Failed vzDeviceOpen on port %i", port);
    }
    ++opens;
}

void ClosePort(int32_t port) {
    PortTable& t = Table();
    if (!Known(t, port))
        throw orv3d::Error(VZ3DCAM_E_FAILURE, "Error on closePort, port %i unknown, maximum %i",
                           port, t.count - 1);
    int32_t& opens = t.open_counts[static_cast<size_t>(port)];
    if (opens == 0)
        throw orv3d::Error(VZ3DCAM_E_FAILURE, "Port %i was not open", port);
    if (--opens == 0 && vzDeviceClose(port) < 0)
        throw orv3d::Error(VZ3DCAM_E_FAILURE, "Error on closePort, vzDeviceClose on port %i ",
                           port);
}

} // namespace vz3dcam::impl
