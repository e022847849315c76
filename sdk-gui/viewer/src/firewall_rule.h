// The viewer's inbound rule for its stream traffic: looked for by name and added when missing.
#pragma once

#include "platform/firewall.h"

#include <functional>
#include <string>

namespace vzviewer {

// The rule for the program at `applicationPath`: UDP only, private and domain networks, no
// traffic from outside the local networks.
platform::firewall::Rule viewerFirewallRule(const std::string& applicationPath,
                                            bool edgeTraversalOptions);

// 0 when the rule exists or was added, negative when adding failed.
int addFirewallRule(platform::firewall::Policy& policy, const std::string& applicationPath);

// Makes sure the rule exists; a failure is shown once through `deniedBox`.
void enableFirewallRule(platform::firewall::Policy* policy, const std::string& applicationPath,
                        const std::function<void(const char* title, const char* text)>& deniedBox);

} // namespace vzviewer
