// Labels, subnet test, list text and details of the discovery dialog.
#include "discovery_rules.h"
#include "scripted_device.h"

#include <gtest/gtest.h>

namespace rules = discovery_rules;

TEST(DiscoveryRules, SubnetTestComparesTheMasksLeading255Octets) {
    struct Case {
        const char *adapter, *mask, *camera;
        bool same;
    };
    const Case cases[] = {
        {"192.168.1.5", "255.255.255.0", "192.168.1.20", true},
        {"192.168.1.5", "255.255.255.0", "192.168.2.20", false},
        {"192.168.1.5", "0.0.0.0", "192.10.10.10", true},
        {"192.168.1.5", "0.0.0.0", "10.168.1.5", false},
        {"192.168.1.5", "255.255.255.255", "192.168.1.6", false},
        {"192.168.1.5", "255.255.255.255", "192.168.1.5", true},
        {"10.1.2.3", "255.0.0.0", "10.200.0.1", true},
    };
    // The streamed addresses name the failing row, since all the cases share one expectation.
    for (const Case& c : cases)
        EXPECT_EQ(rules::inAdapterSubnet(c.adapter, c.mask, c.camera), c.same)
            << c.adapter << " " << c.mask << " " << c.camera;
}

TEST(DiscoveryRules, LabelsHaveTwoBlanksBetweenTheBrackets) {
    // Declared before the lists because their items point at texts held by the device, which
    // therefore has to outlive them.
    ScriptedDevice device;
    device.cameras = {gevCamera("00:0A:0B:0C:0D:0E", "192.168.1.20"), u3vCamera("GUID-7")};
    std::vector<DiscoveryItemGEV> gev;
    std::vector<DiscoveryItemU3V> u3v;
    ASSERT_EQ(device.getListOfCameras(gev, u3v, false), 0);
    EXPECT_EQ(rules::cameraLabel(gev[0]),
              QStringLiteral("VZ-3D [00:0A:0B:0C:0D:0E]  [192.168.1.20]"));
    EXPECT_EQ(rules::adapterLabel(gev[0]),
              QStringLiteral("'eth0' [00:11:22:33:44:55]  [192.168.1.5]"));
    EXPECT_EQ(rules::cameraLabel(u3v[0]), QStringLiteral("'VZ-U3' GUID-7"));
    // This overload takes the MAC as raw bytes and writes them as two-digit upper-case hex, so
    // 0x1b becomes "1B" and 0x00 keeps both zeros.
    EXPECT_EQ(rules::adapterLabel(QStringLiteral("enp3s0"), {0x00, 0x1b, 0xfa, 0x0c, 0xd0, 0x01},
                                  QStringLiteral("10.0.0.5")),
              QStringLiteral("'enp3s0' [00:1B:FA:0C:D0:01]  [10.0.0.5]"));
}

TEST(DiscoveryRules, ListTextNumbersEachProtocolFromOne) {
    ScriptedDevice device;
    // The USB3 Vision camera stands between the two others on purpose. The GigE Vision ones still
    // count 1 and 2, and the USB3 Vision one starts again at 1 after them.
    device.cameras = {gevCamera("00:00:00:00:00:01", "192.168.1.20"), u3vCamera("G"),
                      gevCamera("00:00:00:00:00:02", "192.168.1.21")};
    // Changed before the discovery, because getListOfCameras() works on a copy of the cameras and
    // later edits would not reach its items.
    device.cameras[2].model = "VZ-B";
    std::vector<DiscoveryItemGEV> gev;
    std::vector<DiscoveryItemU3V> u3v;
    ASSERT_EQ(device.getListOfCameras(gev, u3v, false), 0);
    EXPECT_EQ(rules::cameraListText(gev, u3v), "1- VZ-3D\r\n2- VZ-B\r\n1- VZ-U3\r\n");
    EXPECT_EQ(rules::cameraListText({}, {}), "");
}

TEST(DiscoveryRules, DetailsRowsAndStatusTexts) {
    // Code 7 shows that a status without a text of its own falls back to "Unknown".
    const std::pair<int, const char*> statuses[] = {{0, "OK"},
                                                    {1, "Already Opened"},
                                                    {2, "Not in the same subnet"},
                                                    {3, "Control Opened"},
                                                    {7, "Unknown"}};
    for (auto [status, textOf] : statuses)
        EXPECT_EQ(rules::accessStatusText(status), QString::fromLatin1(textOf));

    ScriptedDevice device;
    device.cameras = {gevCamera("00:00:00:00:00:01", "192.168.1.20", 2), u3vCamera("G")};
    std::vector<DiscoveryItemGEV> gev;
    std::vector<DiscoveryItemU3V> u3v;
    ASSERT_EQ(device.getListOfCameras(gev, u3v, false), 0);
    const auto g = rules::detailRows(gev[0]);
    // An assertion, not an expectation: the indexing below would run past the end of a shorter
    // list.
    ASSERT_EQ(g.size(), 10u);
    EXPECT_EQ(g[0].first, QStringLiteral("MAC"));
    EXPECT_EQ(g[5].second, QStringLiteral("Not in the same subnet"));
    EXPECT_EQ(g[9].first, QStringLiteral("User Defined Name"));
    const auto u = rules::detailRows(u3v[0]);
    ASSERT_EQ(u.size(), 12u);
    // The scripted version is 0x00010002, with the major number in the upper 16 bits and the minor
    // in the lower, hence "1.2".
    EXPECT_EQ(u[5], std::make_pair(QStringLiteral("GenCP Version"), QStringLiteral("1.2")));
    EXPECT_EQ(u[9], std::make_pair(QStringLiteral("Speed Supported"), QStringLiteral("4")));
}
