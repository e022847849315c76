#include "vazi/windows.h"

#include <mutex>

namespace {

std::mutex g_providers_mutex;
PvDeviceFinderProvider g_finder;
PvGenBrowserProvider g_browser;

PvDeviceFinderProvider finder() {
    std::lock_guard lock(g_providers_mutex);
    return g_finder;
}

PvGenBrowserProvider browser() {
    std::lock_guard lock(g_providers_mutex);
    return g_browser;
}

} // namespace

PvDeviceFinderProvider PvSetDeviceFinderProvider(PvDeviceFinderProvider provider) {
    std::lock_guard lock(g_providers_mutex);
    std::swap(g_finder, provider);
    return provider;
}

PvGenBrowserProvider PvSetGenBrowserProvider(PvGenBrowserProvider provider) {
    std::lock_guard lock(g_providers_mutex);
    std::swap(g_browser, provider);
    return provider;
}

PvDeviceFinderWnd::PvDeviceFinderWnd() = default;
PvDeviceFinderWnd::~PvDeviceFinderWnd() = default;

bool PvDeviceFinderWnd::OnFound(const PvDeviceInfo*) {
    return true;
}

PvResult PvDeviceFinderWnd::ShowModal(PvWindowHandle) {
    selected_.reset();
    const auto choose = finder();
    if (!choose)
        return {PvResult::Code::ABORTED, "no device finder window is available"};
    PvSystem system;
    system.Find();
    std::vector<const PvDeviceInfo*> offered;
    for (std::uint32_t i = 0; i < system.GetInterfaceCount(); ++i) {
        const PvInterface* nic = system.GetInterface(i);
        for (std::uint32_t j = 0; j < nic->GetDeviceCount(); ++j)
            if (OnFound(nic->GetDeviceInfo(j)))
                offered.push_back(nic->GetDeviceInfo(j));
    }
    const PvDeviceInfo* chosen = choose(title_, offered);
    for (const PvDeviceInfo* d : offered)
        if (d == chosen)
            selected_.reset(chosen->Copy());
    return selected_ ? PvResult() : PvResult(PvResult::Code::ABORTED, "no device was chosen");
}

PvGenBrowserView::~PvGenBrowserView() = default;

PvGenBrowserWnd::PvGenBrowserWnd() = default;
PvGenBrowserWnd::~PvGenBrowserWnd() = default;

PvResult PvGenBrowserWnd::SetGenParameterArray(PvGenParameterArray* parameters) {
    parameters_ = parameters;
    return {};
}

PvResult PvGenBrowserWnd::show(bool modal) {
    if (parameters_ == nullptr)
        return {PvResult::Code::STATE_ERROR, "the window has no parameters to show"};
    const auto open = browser();
    if (!open)
        return {PvResult::Code::NOT_SUPPORTED, "no feature window is available"};
    view_ = open(title_, parameters_, modal);
    if (view_ == nullptr)
        return {PvResult::Code::GENERIC_ERROR, "the feature window could not be opened"};
    if (modal)
        view_.reset(); // a modal window has closed when the call returns
    return {};
}

PvResult PvGenBrowserWnd::ShowModeless(PvWindowHandle) {
    return show(false);
}

PvResult PvGenBrowserWnd::ShowModal(PvWindowHandle) {
    return show(true);
}

PvResult PvGenBrowserWnd::Close() {
    view_.reset();
    return {};
}

PvWindowHandle PvGenBrowserWnd::GetHandle() const {
    return view_ != nullptr && view_->IsOpen() ? view_.get() : nullptr;
}
