// The GLib messages the core's library gives while a test runs (see testing.h).
#include "platform/gige/testing.h"

#include <glib.h>

#include <mutex>

namespace platform::gige::testing {

// Collects GLib's warnings, criticals and errors by standing in as the default log handler while
// the object lives. GLib calls the static handler with the Impl as its data, on whichever thread
// logs, so the mutex guards the list both there and where messages() copies it.
struct GlibWarnings::Impl {
    std::mutex mutex;
    std::vector<std::string> messages;
    GLogFunc previous = nullptr;

    static void on_message(const gchar* domain, GLogLevelFlags level, const gchar* text,
                           gpointer data) {
        auto* self = static_cast<Impl*>(data);
        if ((level & (G_LOG_LEVEL_ERROR | G_LOG_LEVEL_CRITICAL | G_LOG_LEVEL_WARNING)) != 0) {
            std::lock_guard lock(self->mutex);
            self->messages.push_back(std::string(domain != nullptr ? domain : "") +
                                     (domain != nullptr ? ": " : "") +
                                     (text != nullptr ? text : ""));
        }
        g_log_default_handler(domain, level, text, nullptr); // still shown as before
    }
};

GlibWarnings::GlibWarnings() : impl_(std::make_unique<Impl>()) {
    impl_->previous = g_log_set_default_handler(&Impl::on_message, impl_.get());
}

GlibWarnings::~GlibWarnings() {
    // Comes before impl_ is freed: a message logged afterwards would otherwise write into freed
    // memory.
    g_log_set_default_handler(impl_->previous, nullptr);
}

std::vector<std::string> GlibWarnings::messages() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->messages;
}

} // namespace platform::gige::testing
