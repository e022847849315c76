// klxfinder_demo: the box finder's network work end to end on simulated devices.
//
//   klxfinder_demo
//       In a private network namespace with a broadcast route on loopback: simulated boxes
//       answering from 127.0.0.2 upward, a serial device server's SNMP agent, a BOOTP listener
//       and a firmware-update service; then both searches, an IP change, a reset, a BOOTP
//       re-address and an upload with start, all on the default addresses and ports.
//   klxfinder_demo --find [--broadcast A] [--box-port P] [--local-port Q] [--snmp-port R]
//       Only the two searches, on every network of this machine (or to the broadcast address A
//       alone), one line per entry found:
//       <ip> <capabilities as 2 hex digits> <MAC as the list shows it, or -> <description>
//       Exit code 1 when nothing answered (the networks searched and what to check follow) or a
//       datagram could not be sent, 2 for a wrong command line. The whole demonstration exits 77
//       where no private network can be made.
#include "boxfinder/box_datagrams.h"
#include "boxfinder/discovery.h"
#include "boxfinder/net_socket.h"
#include "boxfinder/simulated/fake_devices.h"
#include "boxfinder/simulated/fake_update_server.h"
#include "boxfinder/simulated/test_network.h"
#include "boxfinder/snmp_request.h"
#include "klxfinder/device_view.h"
#include "klxfinder/firmware_update.h"
#include "klxfinder/no_answer.h"

#include "platform/command_line.h"
#include "platform/numbers.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

namespace {

using namespace boxfinder;
using namespace boxfinder::simulated;

constexpr char kName[] = "klxfinder_demo";

constexpr char kUsage[] =
    "Usage: klxfinder_demo [--find [--broadcast A] [--box-port P] [--local-port Q] "
    "[--snmp-port R]]\n"
    "  Without --find: simulated boxes, a serial device server, a BOOTP listener and an update\n"
    "  service in a private network namespace of its own (as root, or in a user namespace of\n"
    "  its own as a normal user), then both searches, an IP change, a reset, a BOOTP re-address\n"
    "  and a firmware update on them.\n"
    "  --find: only the two searches, on every network of this machine, one line per device\n"
    "  found (broadcast address A alone, box port P, local port Q, SNMP port R).\n";
constexpr int kNoPrivateNetwork = 77;

int fail(const std::string& what) {
    std::fprintf(stderr, "%s: %s\n", kName, what.c_str());
    return 1;
}

int usage_error(const std::string& what) {
    std::fprintf(stderr, "%s: %s\n%s", kName, what.c_str(), kUsage);
    return 2;
}

void print_entries(const BoxList& list) {
    for (const auto& entry : list) {
        const klxfinder::DeviceRow row = klxfinder::RowOf(*entry);
        std::printf("%s %02X %s %s\n", row.address.c_str(), entry->capabilities & 0xFF,
                    row.mac.empty() ? "-" : row.mac.c_str(), row.description.c_str());
    }
    std::fflush(stdout);
}

BoxList find_all(const BoxNetwork& network, std::vector<SearchPath>* searched = nullptr) {
    BoxList list;
    std::vector<SearchPath> paths = DiscoverAll(&list, network, kDefaultCommunity);
    if (searched != nullptr)
        *searched = std::move(paths);
    return list;
}

bool parse_port(const char* text, uint16_t& port) {
    const auto v = platform::parse_unsigned(text);
    if (!v || *v == 0 || *v > 65535)
        return false;
    port = static_cast<uint16_t>(*v);
    return true;
}

// The values of --broadcast, --box-port, --local-port and --snmp-port, NULL where not given.
struct FindOptions {
    const char* broadcast = nullptr;
    const char* box_port = nullptr;
    const char* local_port = nullptr;
    const char* snmp_port = nullptr;
};

int run_find(const FindOptions& options) {
    BoxNetwork network;
    bool network_failed = false;
    network.report = [&](const std::string& text) {
        network_failed = true;
        // Each line of the text under the program's name; some texts end in a line end of their
        // own.
        for (size_t start = 0; start < text.size();) {
            const size_t end = std::min(text.find('\n', start), text.size());
            if (end > start)
                std::fprintf(stderr, "%s: %s\n", kName, text.substr(start, end - start).c_str());
            start = end + 1;
        }
    };
    if (options.broadcast && !klxfinder::ParseDottedAddress(options.broadcast, network.broadcast))
        return usage_error(std::string("bad value for --broadcast: ") + options.broadcast);
    const struct {
        const char* name;
        const char* value;
        uint16_t& port;
    } ports[] = {{"--box-port", options.box_port, network.box_port},
                 {"--local-port", options.local_port, network.local_port},
                 {"--snmp-port", options.snmp_port, network.snmp_port}};
    for (const auto& p : ports)
        if (p.value && !parse_port(p.value, p.port))
            return usage_error(std::string("bad value for ") + p.name + ": " + p.value);
    std::vector<SearchPath> searched;
    const BoxList list = find_all(network, &searched);
    print_entries(list);
    // A network whose send failed was told above; the networks searched still count.
    if (network_failed && searched.empty())
        return fail("the search could not be sent");
    if (list.empty()) {
        fail("no device answered");
        std::fprintf(stderr, "%s\n", klxfinder::NoAnswerText(searched, network).c_str());
        return 1;
    }
    if (network_failed)
        return fail("the search could not be sent on every network");
    return 0;
}

class PrintedUpdateEvents final : public klxfinder::UpdateEvents {
public:
    bool ok[3] = {false, false, false};
    void LogChanged() override {}
    void Warning(const std::string& text) override {
        std::fprintf(stderr, "%s: update: %s\n", kName, text.c_str());
    }
    void StepFinished(bool success, int step) override { ok[step] = success; }
};

const MacAddress kBoxMac{0x00, 0x1B, 0x2C, 0x00, 0x00, 0x02};

int run_demo() {
    if (!enter_broadcast_network()) {
        fail(broadcast_network_problem());
        return kNoPrivateNetwork;
    }

    UpdateServerScript script;
    script.upload.text = "KB-7: update image accepted.\r\n";
    script.start.text = "KB-7: firmware written, restarting.\r\n";
    FakeUpdateServer update_service(script, loopback(2));
    const uint32_t netmask = inet_addr("255.255.255.0");
    FakeBoxNetwork boxes({{loopback(2), "Kelvabox KB-7 (simulated)",
                           CapabilityReply(0x7F, netmask, update_service.port(), kBoxMac)},
                          {loopback(3), "Kelvabox KB-5 (simulated)",
                           CapabilityReply(kCanReset | kCanChangeIp | kHasWebPage, 0, 0, {})},
                          {loopback(4), "Kelvabox KB-1 (simulated)", std::nullopt}},
                         49152);
    FakeSerialServer server;
    server.netmask = inet_addr("255.255.0.0");
    FakeSnmpAgent agent({server}, 161);
    BootpListener bootp(68);
    if (!boxes.listening() || !agent.listening() || !bootp.listening() ||
        update_service.port() == 0)
        return fail("the simulated devices could not take their ports");

    bool network_failed = false;
    BoxNetwork network;
    network.report = [&](const std::string& text) {
        network_failed = true;
        std::fprintf(stderr, "%s: %s\n", kName, text.c_str());
    };
    BoxList list = find_all(network);
    print_entries(list);
    size_t box_count = 0, server_count = 0;
    for (const auto& e : list)
        (e->description == "Droskel" ? server_count : box_count) += 1;
    if (network_failed || box_count != 3 || server_count != 1)
        return fail("the searches did not find the 3 boxes and the device server");
    iKLXBox& kb7 = *list[0];
    iKLXBox& kb5 = *list[1];
    iKLXBox& droskel = *list[3];

    // IP change with a netmask, then a reset of another box.
    const size_t before = boxes.received().size();
    if (!kb7.ChangeIP(0x0A000002, netmask) || !kb5.Reset() ||
        !boxes.wait_received(before + 2, 5000))
        return fail("the IP change or the reset did not reach the boxes");
    const auto commands = boxes.received();
    if (commands[before].bytes != ChangeIpDatagram(kb7, 0x0A000002, netmask) ||
        commands[before + 1].bytes != ResetDatagram(kb5))
        return fail("the boxes received other commands than sent");
    std::printf("IP change of %s to 10.0.0.2/24 sent (%zu bytes), reset of %s sent\n",
                dotted_address(kb7.address).c_str(), commands[before].bytes.size(),
                dotted_address(kb5.address).c_str());

    // BOOTP re-address of the device server.
    if (!droskel.ChangeIP(0x0A000014, inet_addr("255.255.0.0")) || !bootp.wait_received(1, 5000) ||
        bootp.received()[0].bytes != BootpReply(droskel.mac, 0x0A000014, inet_addr("255.255.0.0")))
        return fail("the BOOTP reply did not reach the device server");
    std::printf("BOOTP reply for %s: 10.0.0.20/16\n", format_mac(droskel.mac).c_str());

    // Upload and start on the port the box announced.
    const std::filesystem::path file = std::filesystem::temp_directory_path() /
                                       ("klxfinder_demo-" + std::to_string(getpid()) + ".kxu");
    std::ofstream(file, std::ios::binary) << std::string(100000, '\x5A');
    klxfinder::FirmwareUpdate update(kb7.address, kb7.update_port);
    PrintedUpdateEvents events;
    update.Upload(file.string(), events);
    if (events.ok[1])
        update.Start(events);
    std::filesystem::remove(file);
    update_service.wait_closed(1, 5000);
    const auto record = update_service.record();
    if (!events.ok[1] || !events.ok[2] || record.file_bytes != 100000 || !record.start_received)
        return fail("the firmware update did not go through");
    std::printf("update of %s on port %u: %s", dotted_address(kb7.address).c_str(), kb7.update_port,
                update.ReplyText().value_or("").c_str());

    std::printf("%s: %zu boxes, %zu serial servers, IP change, reset, BOOTP and update ok\n", kName,
                box_count, server_count);
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    vz_option options[] = {
        {"--find", nullptr, 0, nullptr},      {"--broadcast", nullptr, 1, nullptr},
        {"--box-port", nullptr, 1, nullptr},  {"--local-port", nullptr, 1, nullptr},
        {"--snmp-port", nullptr, 1, nullptr}, {nullptr, nullptr, 0, nullptr}};
    if (const auto code = platform::parse_command_line(argc, argv, kName, kUsage, options, 0, 0))
        return *code;
    const FindOptions find{options[1].value, options[2].value, options[3].value, options[4].value};
    if (options[0].value)
        return run_find(find);
    for (int i = 1; i <= 4; ++i)
        if (options[i].value)
            return usage_error(std::string(options[i].name) + " is an option of --find");
    return run_demo();
}
