// A process-wide slot for a provider (a callback) that a library above a layer installs in it.
// The library that installs a provider is kept loaded until the process ends: the slot holds its
// code (the provider and the function object around it), and a library unloaded while the slot
// still held it would leave the next call, or the slot's own release at exit, jumping into
// unmapped memory.
//
// Threads: set() and get() may run on several threads at once. The slot owns the provider it
// holds; get() returns a copy.
#pragma once

#include <functional>
#include <mutex>
#include <utility>

namespace platform::dynload {

// Keeps the shared object that holds `address` loaded until the process ends; nothing for an
// address of the program itself or of no shared object.
void keep_loaded(const void* address);

template <class Provider>
class ProviderSlot;

template <class R, class... Args>
class ProviderSlot<std::function<R(Args...)>> {
public:
    using Provider = std::function<R(Args...)>;

    // Installs `provider` (an empty one empties the slot) for the code at `installer` (the
    // return address of the layer's setter, in the library that calls it); returns the provider
    // it replaces.
    Provider set(Provider provider, const void* installer) {
        if (provider) {
            keep_loaded(installer);
            if (auto* function = provider.template target<R (*)(Args...)>())
                keep_loaded(reinterpret_cast<const void*>(*function));
        }
        std::lock_guard lock(mutex_);
        std::swap(provider_, provider);
        return provider;
    }

    Provider get() const {
        std::lock_guard lock(mutex_);
        return provider_;
    }

private:
    mutable std::mutex mutex_;
    Provider provider_;
};

} // namespace platform::dynload
