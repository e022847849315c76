// The library's one state, made while it loads with the camera-access calls bound from the linked
// library; its result buffers, port sessions and code texts, and a rebind for tests.
#include "library_state.h"

#include "platform/dynload.h"

#include <algorithm>
#include <cstring>
#include <memory>

namespace vzconfig {

namespace {

struct Loaded {
    platform::dynload::Library vzcam; // kept while the calls are bound
    std::unique_ptr<LibraryState> state;
};

Loaded make_state(const SymbolLookup& lookup, platform::dynload::Library library) {
    Loaded loaded{std::move(library), std::make_unique<LibraryState>()};
    loaded.state->vzcam = bind_vzcam(lookup);
    loaded.state->bound = complete(loaded.state->vzcam);
    return loaded;
}

// The camera-access library that the shared library links, bound at load.
Loaded load_linked() {
    platform::dynload::Library vzcam = platform::dynload::Library::loaded("libvzcam.so");
    if (!vzcam.is_loaded())
        return make_state([](const char*) { return static_cast<void*>(nullptr); }, vzcam);
    return make_state([&vzcam](const char* name) { return vzcam.symbol(name); }, vzcam);
}

Loaded& loaded() {
    static Loaded instance = load_linked();
    return instance;
}

// Created while the library loads, not on first use.
[[maybe_unused]] const bool g_created_at_load = (loaded(), true);

} // namespace

const char* ResultBuffer::put(std::string_view text) {
    const size_t n = std::min(text.size(), kTextCapacity);
    std::memcpy(text_.data(), text.data(), n);
    text_[n] = '\0';
    return text_.data();
}

LibraryState::~LibraryState() {
    for (int32_t port = 0; port < kSlotCount; ++port)
        release(port);
}

PortSession* LibraryState::session(int32_t port) const {
    if (port < 0 || port >= kSlotCount)
        return nullptr;
    return slots[static_cast<size_t>(port)].get();
}

void LibraryState::release(int32_t port) {
    if (port < 0 || port >= kSlotCount)
        return;
    std::unique_ptr<PortSession>& slot = slots[static_cast<size_t>(port)];
    if (slot && slot->cameraPort >= 0)
        vzcam.vzDeviceClose(slot->cameraPort);
    slot.reset();
}

std::string LibraryState::codeText(int32_t code) const {
    const char* text = bound ? vzcam.vzGetErrorString(code) : nullptr;
    return cut(std::string(code < 0 ? "Error: " : "Warning: ") + (text ? text : ""));
}

LibraryState& state() {
    return *loaded().state;
}

void reload_for_tests(const SymbolLookup& lookup) {
    Loaded& current = loaded();
    current.state.reset();
    current = make_state(lookup, platform::dynload::Library{});
}

std::string cut(std::string_view text) {
    return std::string(text.substr(0, kTextCapacity));
}

} // namespace vzconfig
