// The threading contract of serlink.h: every call may run on several threads at once, and the
// transfers of one port follow each other whole. Meant to run under ThreadSanitizer as well.
#include "platform/serlink.h"
#include "platform/serlink_simulator.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <deque>
#include <thread>
#include <vector>

namespace {

// Sends back each burst it receives as one burst.
class Echo : public platform::serlink::SimulatedDevice {
public:
    void receive(const uint8_t* bytes, size_t count, int) override {
        pending_.insert(pending_.end(), bytes, bytes + count);
    }
    size_t transmit(uint8_t* out, size_t max) override {
        size_t n = 0;
        for (; n < max && !pending_.empty(); ++n) {
            out[n] = pending_.front();
            pending_.pop_front();
        }
        return n;
    }

private:
    std::deque<uint8_t> pending_;
};

TEST(SerlinkThreads, CallsOnOneAndOnSeveralPortsOverlap) {
    for (const char* name : {"echo_a", "echo_b"})
        platform::serlink::register_simulator(name, [] { return std::make_unique<Echo>(); });
    ::setenv("SERLINK_PORTS", "", 1);
    ::setenv("SERLINK_SIMULATED", "echo_a,echo_b", 1);
    int count = 0;
    ASSERT_EQ(PortInit(&count), 0);
    ASSERT_EQ(count, 2);
    ASSERT_EQ(OpenCom(0), 0);
    ASSERT_EQ(OpenCom(1), 0);

    constexpr int kRounds = 500;
    std::atomic<int> echoed[2] = {0, 0};
    std::vector<std::thread> threads;
    // Two writers per port: each write and the read after it may be separated by the other
    // thread's, but no byte is lost or doubled.
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, port = t % 2] {
            for (int i = 0; i < kRounds; ++i) {
                const uint8_t bytes[3] = {uint8_t(i), uint8_t(i + 1), uint8_t(i + 2)};
                ASSERT_EQ(WriteCom(port, bytes, 3), 3);
                uint8_t back[8];
                echoed[port] += ReadComWait(port, back, sizeof back, 0);
            }
        });
    // Queries of the port list and rates beside the transfers.
    threads.emplace_back([&] {
        for (int i = 0; i < kRounds; ++i) {
            char manufacturer[32], name[32];
            int ml = sizeof manufacturer, nl = sizeof name, version = 0, type = 0, baud = 0;
            EXPECT_EQ(PortInfo(i % 2, manufacturer, &ml, name, &nl, &version, &type), 0);
            EXPECT_EQ(GetComBaudRate(i % 2, &baud), 0);
            EXPECT_EQ(SetComBaudRate(i % 2, 9600), 0);
        }
    });
    for (auto& t : threads)
        t.join();
    for (int port = 0; port < 2; ++port) {
        uint8_t rest[4096];
        echoed[port] += ReadComWait(port, rest, sizeof rest, 0);
        EXPECT_EQ(echoed[port], 2 * kRounds * 3) << port;
    }
    EXPECT_EQ(CloseCom(0), 1);
    EXPECT_EQ(CloseCom(1), 1);
}

} // namespace
