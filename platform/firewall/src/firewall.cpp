// The system policy of a host whose firewall belongs to the administrator: no rule found or
// added, said once through the diagnostics sink.
#include "platform/firewall.h"

#include "platform/debuglog.h"

#include <mutex>

namespace platform::firewall {

namespace {

class UnmanagedPolicy : public Policy {
public:
    bool hasRule(const std::string&) override { return false; }
    bool supportsEdgeTraversalOptions() override { return true; }
    int addRule(const Rule&) override {
        static std::once_flag said;
        std::call_once(said,
                       [] { debug_output("firewall rules are not managed on this platform\n"); });
        return 0;
    }
};

} // namespace

std::unique_ptr<Policy> open_system_policy() {
    return std::make_unique<UnmanagedPolicy>();
}

} // namespace platform::firewall
