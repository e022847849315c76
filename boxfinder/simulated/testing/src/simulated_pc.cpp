// A PC of its own for the box finder's tests: a network namespace with networks behind veth links.
#include "boxfinder/simulated/simulated_pc.h"

#include "platform/namespaces.h"

#include <map>
#include <thread>

namespace boxfinder::simulated {

// Builds a PC out of network namespaces: one for the PC itself and one for the devices of each
// added network, joined by veth links. The constructor brings up the PC's loopback and
// add_network() adds a link; on_pc(), on_network() and run() then work inside the namespaces. The
// first failure is kept in problem_, after which add_network() and on_pc() do nothing.
struct SimulatedPc::Namespaces {
    platform::testing::NetworkNamespace pc;
    std::map<std::string, std::unique_ptr<platform::testing::NetworkNamespace>> networks;
};

namespace {

// Entering a namespace changes the calling thread, so a new thread does it and the caller stays
// where it was. The join keeps fn and entered alive for as long as the thread uses them. An
// exception must not leave fn, as it would end the process.
bool run_inside(const platform::testing::NetworkNamespace& ns, const std::function<void()>& fn) {
    bool entered = false;
    std::thread([&] {
        entered = ns.enter();
        if (entered)
            fn();
    }).join();
    return entered;
}

} // namespace

SimulatedPc::SimulatedPc() : namespaces_(std::make_unique<Namespaces>()) {
    if (!namespaces_->pc.ok())
        problem_ = namespaces_->pc.problem();
    else if (!run("ip link set lo up"))
        problem_ = "the PC's loopback cannot be brought up";
}

// Defined here, where Namespaces is complete; the unique_ptr in the header could not delete it
// there.
SimulatedPc::~SimulatedPc() = default;

void SimulatedPc::add_network(const std::string& name, const std::string& pc_address,
                              const std::vector<std::string>& device_addresses,
                              bool default_route) {
    if (!ok())
        return;
    auto devices = std::make_unique<platform::testing::NetworkNamespace>();
    if (!devices->ok()) {
        problem_ = devices->problem();
        return;
    }
    // The devices' end is "eth0" in a namespace of its own.
    bool made = run("ip link add " + name + " type veth peer name eth0 netns " + devices->path()) &&
                run("ip addr add " + pc_address + " brd + dev " + name) &&
                run("ip link set " + name + " up") &&
                (!default_route || run("ip route add default dev " + name));
    // Once a step has failed, made stays false and the remaining commands are skipped.
    for (const std::string& address : device_addresses)
        made = made && devices->run("ip addr add " + address + " brd + dev eth0 >/dev/null 2>&1");
    made = made && devices->run("ip link set eth0 up >/dev/null 2>&1") &&
           devices->run("ip link set lo up >/dev/null 2>&1");
    if (!made) {
        problem_ = "the network " + name + " (a veth link into a namespace) cannot be made";
        return;
    }
    namespaces_->networks[name] = std::move(devices);
}

bool SimulatedPc::on_pc(const std::function<void()>& fn) const {
    return ok() && run_inside(namespaces_->pc, fn);
}

bool SimulatedPc::on_network(const std::string& name, const std::function<void()>& fn) const {
    // Looks only for the network, not at ok(): networks made before a later one failed can still
    // be entered.
    const auto it = namespaces_->networks.find(name);
    return it != namespaces_->networks.end() && run_inside(*it->second, fn);
}

bool SimulatedPc::run(const std::string& command) const {
    return namespaces_->pc.run(command + " >/dev/null 2>&1");
}

} // namespace boxfinder::simulated
