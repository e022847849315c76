#pragma once
// A simulated PC for the box finder's tests: its own network namespace with a network behind
// each of its interfaces, as a PC with a camera network and an office network has.
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace boxfinder::simulated {

// A PC of its own: a network namespace with loopback up and an interface for each network added,
// a veth link whose far end lies in a namespace of that network's devices. The process must be in
// a private network first (enter_broadcast_network), where a normal user may make namespaces.
// One thread uses a SimulatedPc at a time; it goes with its networks.
class SimulatedPc {
public:
    SimulatedPc();
    ~SimulatedPc();
    SimulatedPc(const SimulatedPc&) = delete;
    SimulatedPc& operator=(const SimulatedPc&) = delete;

    bool ok() const { return problem_.empty(); }
    // Why the PC or one of its networks could not be made, for a skip; empty when all were.
    const std::string& problem() const { return problem_; }

    // A network on the PC's interface `name` at `pc_address` ("10.41.1.1/24", with the subnet's
    // broadcast address), its devices' end with the `device_addresses` (one for each device that
    // answers from an address of its own); with `default_route` the PC's default route goes out
    // on it, as an office network's does.
    void add_network(const std::string& name, const std::string& pc_address,
                     const std::vector<std::string>& device_addresses, bool default_route = false);

    // Runs `fn` on a thread inside the PC (the sockets it opens and the programs it starts stay
    // there), or inside the devices' end of the network `name` (where simulated devices made by
    // `fn` answer). False, without running `fn`, when there is no such namespace.
    bool on_pc(const std::function<void()>& fn) const;
    bool on_network(const std::string& name, const std::function<void()>& fn) const;
    // Runs a shell command line on the PC ("ip link set camera0 down"); true when it exits with 0.
    bool run(const std::string& command) const;

private:
    struct Namespaces;
    std::unique_ptr<Namespaces> namespaces_;
    std::string problem_;
};

} // namespace boxfinder::simulated
