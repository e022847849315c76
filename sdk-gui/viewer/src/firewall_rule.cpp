// The viewer's inbound UDP rule for its version and program, added when the policy lacks it.
#include "firewall_rule.h"

#include "about_dialog.h"

#include "platform/debuglog.h"

namespace vzviewer {

// Fills in the rule without touching any policy; addFirewallRule() looks it up and adds it.
platform::firewall::Rule viewerFirewallRule(const std::string& applicationPath,
                                            bool edgeTraversalOptions) {
    platform::firewall::Rule rule;
    // The version is part of the name, and the lookup goes by name, so a new version gets a rule
    // of its own beside the old one.
    rule.name = "VZViewer - V" + versionText().toStdString();
    rule.description = "Allow VZViewer to receive";
    rule.application = applicationPath;
    rule.inbound = true;
    rule.allow = true;
    rule.protocol = platform::firewall::kProtocolUdp;
    rule.profiles = platform::firewall::kProfileDomain | platform::firewall::kProfilePrivate;
    rule.enabled = true;
    // One of the two edge traversal fields is set, whichever the policy supports; the other keeps
    // its default.
    if (edgeTraversalOptions)
        rule.edgeTraversalOptions = 0;
    else
        rule.edgeTraversal = false;
    return rule;
}

int addFirewallRule(platform::firewall::Policy& policy, const std::string& applicationPath) {
    const platform::firewall::Rule rule =
        viewerFirewallRule(applicationPath, policy.supportsEdgeTraversalOptions());
    // A later start of the same version ends here and leaves the existing rule unchanged.
    if (policy.hasRule(rule.name)) {
        platform::debug_output("Item has been found!\n");
        return 0;
    }
    const int result = policy.addRule(rule);
    // Negative results alone are failures; a positive one counts as success.
    if (result < 0) {
        platform::debug_printf(
            "Failed to add firewall rule to the firewall rules collection : 0x%08x\n",
            static_cast<unsigned>(result));
        return -1;
    }
    // No success line: the policy has said what it did (or that it manages no rules).
    return 0;
}

void enableFirewallRule(platform::firewall::Policy* policy, const std::string& applicationPath,
                        const std::function<void(const char*, const char*)>& deniedBox) {
    // Without a policy there is just a debug line: the box is kept for a rule that could not be
    // added.
    if (policy == nullptr) {
        platform::debug_output("The firewall policy cannot be opened\n");
        return;
    }
    if (addFirewallRule(*policy, applicationPath) < 0)
        deniedBox("Error", "Access denied when enable the application in the firewall.\n"
                           "Run application as administrator.");
}

} // namespace vzviewer
