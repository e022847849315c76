#pragma once
// The finder's network pointed at the simulated devices on loopback, with failures collected
// and the process clock virtual, so quiet receive windows cost no real time.
#include "boxfinder/box_network.h"
#include "boxfinder/simulated/fake_devices.h"

#include "platform/clock.h"

#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

namespace boxfinder::test_support {

class LoopbackNetwork : public ::testing::Test {
protected:
    // The grace lets the simulated devices answer before a quiet window is declared.
    platform::clock::VirtualClockScope clock_{0, std::chrono::milliseconds(100)};

    BoxNetwork network(uint16_t box_port = 0, uint16_t snmp_port = 0, uint16_t bootp_port = 0) {
        BoxNetwork n;
        n.broadcast = simulated::loopback(1);
        n.box_port = box_port ? box_port : simulated::free_udp_port();
        n.local_port = simulated::free_udp_port();
        n.snmp_port = snmp_port ? snmp_port : simulated::free_udp_port();
        n.bootp_client_port = bootp_port ? bootp_port : simulated::free_udp_port();
        n.report = [this](const std::string& text) {
            std::lock_guard lock(mutex_);
            errors_.push_back(text);
        };
        return n;
    }
    std::vector<std::string> errors() {
        std::lock_guard lock(mutex_);
        return errors_;
    }

private:
    std::mutex mutex_;
    std::vector<std::string> errors_;
};

} // namespace boxfinder::test_support
