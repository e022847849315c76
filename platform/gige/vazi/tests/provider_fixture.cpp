// A window library in miniature: installs a provider into each of the layer's slots and is then
// unloaded by the test, as a driver and its window library are.
#include "vazi/bridges.h"
#include "vazi/windows.h"

namespace {

const PvDeviceInfo* first_device(const std::string&, const std::vector<const PvDeviceInfo*>& d,
                                 PvWindowHandle) {
    return d.empty() ? nullptr : d.front();
}

} // namespace

extern "C" __attribute__((visibility("default"))) void install_providers() {
    PvSetDeviceFinderProvider(&first_device);
    PvSetGenBrowserProvider(
        [](const std::string&, PvGenParameterArray*, PvGenVisibility, bool,
           PvWindowHandle) -> std::unique_ptr<PvGenBrowserView> { return nullptr; });
    PvSetToolWindowProvider(
        [](const PvToolWindowRequest&) -> std::unique_ptr<PvGenBrowserView> { return nullptr; });
}
