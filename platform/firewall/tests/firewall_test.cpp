// The system firewall policy changes nothing and says so once; a rule defaults to the narrow one.
#include "platform/debuglog.h"
#include "platform/firewall.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(SystemFirewallPolicy, ChangesNothingAndSaysSoOnce) {
    std::vector<std::string> lines;
    // The sink captures `lines` by reference, so what the policy reports can be counted after the
    // calls.
    platform::set_debug_sink([&](std::string_view l) { lines.emplace_back(l); });
    auto policy = platform::firewall::open_system_policy();
    ASSERT_NE(policy, nullptr);
    platform::firewall::Rule rule;
    rule.name = "VZViewer - V0.4.6";
    EXPECT_FALSE(policy->hasRule(rule.name));
    EXPECT_EQ(policy->addRule(rule), 0);
    EXPECT_EQ(policy->addRule(rule), 0);
    // The successful addRule calls stored nothing, so the lookup still fails.
    EXPECT_FALSE(policy->hasRule(rule.name));
    // The sink refers to the local `lines`, so it is taken out before the vector goes.
    platform::set_debug_sink({});
    // Two addRule calls give one line, because the once_flag in addRule is static and lasts for
    // the whole process, across policies.
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], "firewall rules are not managed on this platform\n");
}

TEST(FirewallRule, DefaultsAreTheNarrowRule) {
    const platform::firewall::Rule rule;
    EXPECT_EQ(rule.protocol, platform::firewall::kProtocolUdp);
    // 1 | 2 = 3: the public profile (4) stays out.
    EXPECT_EQ(rule.profiles,
              platform::firewall::kProfileDomain | platform::firewall::kProfilePrivate);
    EXPECT_EQ(rule.edgeTraversalOptions, 0);
    EXPECT_FALSE(rule.edgeTraversal);
    EXPECT_TRUE(rule.inbound && rule.allow && rule.enabled);
}

} // namespace
