// The device finder and feature windows: shown only through an installed provider, the provider
// kept in a slot that holds its library loaded.
#include "vazi/windows.h"

#include "platform/provider_slot.h"

namespace {

// One slot of each kind serves the whole process, so a provider set once is used by every window
// object.
platform::dynload::ProviderSlot<PvDeviceFinderProvider> g_finder;
platform::dynload::ProviderSlot<PvGenBrowserProvider> g_browser;

PvDeviceFinderProvider finder() {
    return g_finder.get();
}

PvGenBrowserProvider browser() {
    return g_browser.get();
}

} // namespace

// Not inlined: the return address names the library that installs the provider.
__attribute__((noinline)) PvDeviceFinderProvider
PvSetDeviceFinderProvider(PvDeviceFinderProvider provider) {
    return g_finder.set(std::move(provider), __builtin_return_address(0));
}

__attribute__((noinline)) PvGenBrowserProvider
PvSetGenBrowserProvider(PvGenBrowserProvider provider) {
    return g_browser.set(std::move(provider), __builtin_return_address(0));
}

PvDeviceFinderWnd::PvDeviceFinderWnd() = default;
PvDeviceFinderWnd::~PvDeviceFinderWnd() = default;

bool PvDeviceFinderWnd::OnFound(const PvDeviceInfo*) {
    // Every device is offered by default. An override that returns false keeps a device out of the
    // list before the provider sees it.
    return true;
}

PvResult PvDeviceFinderWnd::ShowModal(PvWindowHandle parent) {
    // The earlier choice goes first, so that a missing provider or a cancelled window leaves
    // nothing selected.
    selected_.reset();
    const auto choose = finder();
    if (!choose)
        return {PvResult::Code::ABORTED, "no device finder window is available"};
    PvSystem system;
    // The result is not checked: a failed GigE Vision discovery still leaves the other devices to
    // offer, and the provider is called even with an empty list.
    system.Find();
    std::vector<const PvDeviceInfo*> offered;
    for (std::uint32_t i = 0; i < system.GetInterfaceCount(); ++i) {
        const PvInterface* nic = system.GetInterface(i);
        for (std::uint32_t j = 0; j < nic->GetDeviceCount(); ++j)
            if (OnFound(nic->GetDeviceInfo(j)))
                offered.push_back(nic->GetDeviceInfo(j));
    }
    const PvDeviceInfo* chosen = choose(title_, offered, parent);
    // The provider's answer is dereferenced only if it is one of the pointers offered; null or a
    // foreign pointer ends as ABORTED. A copy is kept because `system`, which owns the infos, is
    // destroyed on return.
    for (const PvDeviceInfo* d : offered)
        if (d == chosen)
            selected_.reset(chosen->Copy());
    return selected_ ? PvResult() : PvResult(PvResult::Code::ABORTED, "no device was chosen");
}

PvGenBrowserView::~PvGenBrowserView() = default;

bool PvGenBrowserView::GetVisibility(PvGenVisibility&) const {
    // False means the view has no level to report, and the window's own level then stands.
    return false;
}

PvGenBrowserWnd::PvGenBrowserWnd() = default;

PvGenBrowserWnd::~PvGenBrowserWnd() {
    Close();
}

PvResult PvGenBrowserWnd::SetGenParameterArray(PvGenParameterArray* parameters) {
    // Must come before the pointer changes: afterwards the old array could no longer be reached to
    // unregister this sink from its parameters.
    watch(false);
    parameters_ = parameters;
    return {};
}

void PvGenBrowserWnd::OnParameterUpdate(PvGenParameter*) {
    changed_ = true;
}

void PvGenBrowserWnd::watch(bool on) {
    // Asking for the present state does nothing, so a parameter is never given this sink twice and
    // watch(false) may be called at any time.
    if (on == watching_ || parameters_ == nullptr)
        return;
    for (std::uint32_t i = 0; i < parameters_->GetCount(); ++i)
        if (PvGenParameter* p = parameters_->Get(i))
            on ? p->RegisterEventSink(this) : p->UnregisterEventSink(this);
    watching_ = on;
}

namespace {
// Indexed by PvGenVisibility, and Load() casts the index back, so the order must follow the enum.
const char* const kVisibilityNames[] = {"Beginner", "Expert", "Guru"};
}

bool PvGenBrowserWnd::chosen_in_view(PvGenVisibility& visibility) const {
    // A level counts as chosen only if it differs from the one the view was opened with or last
    // taken at. Opened at Beginner and then given Guru by SetVisibility(), a view still showing
    // Beginner reports nothing and Guru stands; once the user picks Expert there, Expert is
    // reported.
    PvGenVisibility shown = view_visibility_;
    if (view_ == nullptr || !view_->GetVisibility(shown) || shown == view_visibility_ ||
        shown < PvGenVisibilityBeginner || shown > PvGenVisibilityGuru)
        return false;
    visibility = shown;
    return true;
}

void PvGenBrowserWnd::take_chosen() {
    PvGenVisibility chosen = visibility_;
    if (!chosen_in_view(chosen))
        return;
    // Moving the reference level makes one choice count once; otherwise it would override a later
    // SetVisibility().
    view_visibility_ = chosen;
    if (chosen != visibility_)
        changed_ = true;
    visibility_ = chosen;
}

PvGenVisibility PvGenBrowserWnd::GetVisibility() const {
    PvGenVisibility chosen = visibility_;
    // The return value can be ignored, since `chosen` is left untouched when the view has nothing
    // new. Nothing is stored, which keeps this const.
    chosen_in_view(chosen);
    return chosen;
}

PvResult PvGenBrowserWnd::SetVisibility(PvGenVisibility visibility) {
    if (visibility < PvGenVisibilityBeginner || visibility > PvGenVisibilityGuru)
        return {PvResult::Code::INVALID_PARAMETER, "no such visibility level"};
    // The user's pending choice is settled first, so that it cannot resurface and replace the
    // level set here.
    take_chosen();
    if (visibility != visibility_)
        changed_ = true;
    visibility_ = visibility;
    return {};
}

bool PvGenBrowserWnd::HasChanged() const {
    return changed_ || GetVisibility() != visibility_;
}

void PvGenBrowserWnd::ResetChanged() {
    // Taking the choice can itself set `changed_`, so the flag is cleared only afterwards.
    take_chosen();
    changed_ = false;
}

PvResult PvGenBrowserWnd::Save(PvPropertyList& list) const {
    list.Add({"visibility", kVisibilityNames[GetVisibility()]});
    return {};
}

PvResult PvGenBrowserWnd::Load(const PvPropertyList& list) {
    const PvProperty* p = list.GetProperty("visibility");
    // A list without the property is no error and leaves the level as it was.
    if (p == nullptr)
        return {};
    for (int v = 0; v < 3; ++v)
        if (p->GetValue() == kVisibilityNames[v]) {
            take_chosen();
            visibility_ = static_cast<PvGenVisibility>(v);
            return {};
        }
    return {PvResult::Code::INVALID_DATA, "no visibility level " + p->GetValue().str()};
}

PvResult PvGenBrowserWnd::show(bool modal, PvWindowHandle parent) {
    if (parameters_ == nullptr)
        return {PvResult::Code::STATE_ERROR, "the window has no parameters to show"};
    const auto open = browser();
    if (!open)
        return {PvResult::Code::NOT_SUPPORTED, "no feature window is available"};
    // A window shown already goes first, with the level its user chose there.
    Close();
    // Watched only while a modal window is up: a modeless one may outlive its parameters.
    watch(modal);
    // take_chosen() compares against this level, so it must be in place before the view can report
    // one.
    view_visibility_ = visibility_;
    view_ = open(title_, parameters_, visibility_, modal, parent);
    if (view_ == nullptr) {
        watch(false);
        return {PvResult::Code::GENERIC_ERROR, "the feature window could not be opened"};
    }
    if (modal) {
        // A modal window has closed when the call returns.
        take_chosen();
        view_.reset();
        watch(false);
    }
    return {};
}

PvResult PvGenBrowserWnd::ShowModeless(PvWindowHandle parent) {
    return show(false, parent);
}

PvResult PvGenBrowserWnd::ShowModal(PvWindowHandle parent) {
    return show(true, parent);
}

PvResult PvGenBrowserWnd::Close() {
    // The view has to be asked before it is destroyed. With no view open this does nothing, so
    // closing twice is harmless.
    take_chosen();
    view_.reset();
    watch(false);
    return {};
}

PvWindowHandle PvGenBrowserWnd::GetHandle() const {
    // The handle is the view object itself. A view that is no longer open gives null even though
    // it is still held, so its last level can still be read.
    return view_ != nullptr && view_->IsOpen() ? view_.get() : nullptr;
}
