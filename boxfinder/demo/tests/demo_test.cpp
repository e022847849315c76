// klxfinder_demo run as a program: the whole demonstration in its own network, and --find
// against simulated boxes played by this test, on loopback and on the networks of a PC.
#include "boxfinder/search_paths.h"
#include "boxfinder/simulated/fake_devices.h"
#include "boxfinder/simulated/simulated_pc.h"
#include "boxfinder/simulated/test_network.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

extern char** environ;

namespace {

using namespace boxfinder;
using namespace boxfinder::simulated;

// Before any thread starts: a private network, in which the PCs are made.
const bool g_private_network = enter_broadcast_network();

struct DemoRun {
    int status = -1;
    std::string out;
};

// The demo's standard output (and its error stream too with `with_errors`).
DemoRun run(std::vector<std::string> args, bool with_errors = false) {
    args.insert(args.begin(), KLXFINDER_DEMO);
    std::vector<char*> argv;
    for (auto& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    int fds[2];
    if (::pipe(fds) != 0)
        return {};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    if (with_errors)
        posix_spawn_file_actions_adddup2(&actions, fds[1], 2);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    pid_t pid = 0;
    DemoRun r;
    if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) == 0) {
        ::close(fds[1]);
        char buffer[4096];
        for (ssize_t n; (n = ::read(fds[0], buffer, sizeof buffer)) > 0;)
            r.out.append(buffer, static_cast<size_t>(n));
        ::waitpid(pid, &r.status, 0);
    } else {
        ::close(fds[1]);
    }
    ::close(fds[0]);
    posix_spawn_file_actions_destroy(&actions);
    return r;
}

std::string last_line(const std::string& text) {
    std::string t = text;
    while (!t.empty() && t.back() == '\n')
        t.pop_back();
    const size_t nl = t.rfind('\n');
    return nl == std::string::npos ? t : t.substr(nl + 1);
}

TEST(KlxfinderDemo, RunsTheWholeExchangeInItsOwnNetwork) {
    // The demo makes its own namespace, as root or in a user namespace; 77 where neither works.
    const DemoRun r = run({});
    ASSERT_TRUE(WIFEXITED(r.status)) << r.out;
    if (WEXITSTATUS(r.status) == 77)
        GTEST_SKIP() << "the demo could make no private network namespace";
    EXPECT_EQ(WEXITSTATUS(r.status), 0) << r.out;
    EXPECT_EQ(last_line(r.out),
              "klxfinder_demo: 3 boxes, 1 serial servers, IP change, reset, BOOTP and update ok");
    EXPECT_NE(r.out.find("127.0.0.2 7F 00-1B-2C-00-00-02 Kelvabox KB-7 (simulated)\n"),
              std::string::npos)
        << r.out;
}

TEST(KlxfinderDemo, FindListsBoxesPlayedFromOutside) {
    FakeBoxNetwork boxes(
        {{loopback(5), "Outside box A", CapabilityReply(0x41, 0, 0, {0xAA, 1, 2, 3, 4, 0x0F})},
         {loopback(6), "Outside box B", std::nullopt}});
    FakeSerialServer server;
    server.address = loopback(7);
    FakeSnmpAgent agent({server});
    const DemoRun r =
        run({"--find", "--broadcast", "127.0.0.1", "--box-port", std::to_string(boxes.port()),
             "--local-port", std::to_string(free_udp_port()), "--snmp-port",
             std::to_string(agent.port())});
    ASSERT_TRUE(WIFEXITED(r.status));
    EXPECT_EQ(WEXITSTATUS(r.status), 0);
    EXPECT_EQ(r.out, "127.0.0.5 41 AA-01-02-03-04-0F Outside box A\n"
                     "127.0.0.6 00 - Outside box B\n"
                     "127.0.0.7 4A 00-40-9D-12-34-56 Droskel\n");
}

TEST(KlxfinderDemo, CommandLinesAndTheirExitCodes) {
    const uint16_t nobody = free_udp_port(); // no box, no agent behind it
    const std::string quiet = std::to_string(nobody);
    const struct {
        std::vector<std::string> args;
        int exit_code;
        const char* out; // what standard output begins with
    } cases[] = {
        {{"--find", "--box-port", "70000"}, 2, ""},
        {{"--find", "--box-port", "0"}, 2, ""},
        {{"--find", "--broadcast", "300.1.1.1"}, 2, ""},
        {{"--find", "--colour", "red"}, 2, ""},
        {{"--find", "--snmp-port"}, 2, ""},
        {{"--verbose"}, 2, ""},
        {{"--box-port", "5"}, 2, ""}, // an option of --find alone
        {{"--find", "extra"}, 2, ""},
        {{"--help"}, 0, "Usage: klxfinder_demo"},
        {{"-h"}, 0, "Usage: klxfinder_demo"},
        // A search that nobody answers is no success.
        {{"--find", "--broadcast", "127.0.0.1", "--box-port", quiet, "--local-port",
          std::to_string(free_udp_port()), "--snmp-port", quiet},
         1,
         ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.back());
        const DemoRun r = run(c.args);
        ASSERT_TRUE(WIFEXITED(r.status));
        EXPECT_EQ(WEXITSTATUS(r.status), c.exit_code);
        EXPECT_EQ(r.out.rfind(c.out, 0), 0u) << r.out;
    }
}

// On the real broadcast address and ports the search goes out on every network of the PC: a box
// on a camera network is found whether or not another network holds the default route, and a
// search nobody answers names the networks it went to.
TEST(KlxfinderDemo, FindSearchesEveryNetworkOfThePc) {
    if (!g_private_network)
        GTEST_SKIP() << broadcast_network_problem();
    struct Network {
        const char* name;
        const char* pc_address;
        const char* device_address;
        bool default_route;
    };
    const Network office{"office0", "10.41.1.1/24", "10.41.1.50/24", true};
    const Network camera{"camera0", "10.41.2.1/24", "10.41.2.50/24", false};
    const std::string found = "10.41.2.50 03 - KB-7 on the camera network\n";
    const struct {
        const char* what;
        std::vector<Network> networks;
        bool box; // a box answers on the camera network
        int exit_code;
        std::string out; // standard output and error
    } cases[] = {
        {"a camera network without a default route", {camera}, true, 0, found},
        {"beside an office network with the default route", {office, camera}, true, 0, found},
        {"nobody answers",
         {office, camera},
         false,
         1,
         "klxfinder_demo: no device answered\n"
         "No device answered.\n"
         "Searched on: office0 (10.41.1.1/24), camera0 (10.41.2.1/24).\n"
         "Check that the devices are switched on and connected to one of these networks, and "
         "that no firewall on this PC blocks the UDP ports 49152, 49153 and 161.\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        SimulatedPc pc;
        for (const Network& n : c.networks)
            pc.add_network(n.name, n.pc_address, {n.device_address}, n.default_route);
        if (!pc.ok())
            GTEST_SKIP() << pc.problem();
        std::unique_ptr<FakeBoxNetwork> box;
        if (c.box) {
            ASSERT_TRUE(pc.on_network("camera0", [&] {
                box = std::make_unique<FakeBoxNetwork>(
                    std::vector<FakeBox>{{ntohl(inet_addr("10.41.2.50")),
                                          "KB-7 on the camera network",
                                          CapabilityReply(0x03, 0, 0, {})}},
                    49152);
            }));
            ASSERT_TRUE(box->listening());
        }
        DemoRun r;
        ASSERT_TRUE(pc.on_pc([&] { r = run({"--find"}, true); }));
        ASSERT_TRUE(WIFEXITED(r.status)) << r.out;
        EXPECT_EQ(WEXITSTATUS(r.status), c.exit_code) << r.out;
        EXPECT_EQ(r.out, c.out);
    }
}

// On a host without a route for the broadcast, and on one with loopback alone, both searches
// fail alike: the failure is told once, with the system's reason, that no interface but loopback
// broadcasts and what to do, and the search ends as one that could not be sent.
TEST(KlxfinderDemo, FindTellsAFailedSendOnce) {
    const std::string told = std::string("klxfinder_demo: Failed sendto(): Network is unreachable\n"
                                         "klxfinder_demo: ") +
                             boxfinder::kNoBroadcastInterface +
                             "\nklxfinder_demo: the search could not be sent\n";
    for (const auto& [what, host] : {std::pair{"no route at all", &run_without_routes},
                                     std::pair{"loopback alone", &run_on_loopback_only}}) {
        SCOPED_TRACE(what);
        DemoRun r;
        if (!host([&] { r = run({"--find"}, true); }))
            GTEST_SKIP() << "no network namespace (needs root or a user namespace)";
        ASSERT_TRUE(WIFEXITED(r.status)) << r.out;
        EXPECT_EQ(WEXITSTATUS(r.status), 1) << r.out;
        EXPECT_EQ(r.out, told);
    }
}

} // namespace
