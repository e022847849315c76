#pragma once
// Inbound allow rules of the host firewall for a program. Linux leaves its firewall to the
// administrator: the system policy finds no rule, adds none, reports that once through the
// diagnostics sink and answers success.
#include "platform/export.h"

#include <cstdint>
#include <memory>
#include <string>

namespace platform::firewall {

enum Protocol : std::int32_t { kProtocolTcp = 6, kProtocolUdp = 17, kProtocolAny = 256 };
enum Profile : std::uint32_t { kProfileDomain = 1, kProfilePrivate = 2, kProfilePublic = 4 };

struct Rule {
    std::string name;
    std::string description;
    std::string application; // full path of the program file
    bool inbound = true;
    bool allow = true;
    std::int32_t protocol = kProtocolUdp;
    std::uint32_t profiles = kProfileDomain | kProfilePrivate;
    bool enabled = true;
    // Policies that know edge traversal options get `edgeTraversalOptions`, others the plain
    // switch; 0 / false keep traffic from outside the local networks out.
    std::int32_t edgeTraversalOptions = 0;
    bool edgeTraversal = false;
};

class Policy {
public:
    virtual ~Policy() = default;
    // True when a rule of that name exists.
    virtual bool hasRule(const std::string& name) = 0;
    virtual bool supportsEdgeTraversalOptions() = 0;
    // 0 on success, negative on failure (for instance missing rights).
    virtual int addRule(const Rule& rule) = 0;
};

// The host's policy, or null when it cannot be opened.
VZ_EXPORT std::unique_ptr<Policy> open_system_policy();

} // namespace platform::firewall
