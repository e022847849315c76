// Receives the streams of several GigE Vision cameras through one of the layer's receive paths
// ("core": PvStream::CreateAndOpen over the controlling connection; "own": the layer's own GVSP
// receiver on a chosen port) and prints, once a second, the blocks completed and those that came
// incomplete in that second; scripts/run-bench measures the process's CPU and memory beside it.
// With "listen" it connects to no camera and receives on ports 50700.. of the given local
// addresses from a sender that is already pointed there.
// Usage: vazi_receive_bench core|own|listen <seconds> [--width W --height H --rate FPS
//        --packet-size BYTES] <camera or local address>...
#include "vazi/device.h"
#include "vazi/pipeline.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr std::uint16_t kFirstPort = 50700;
constexpr std::uint32_t kBuffers = 16;

struct Receiver {
    std::unique_ptr<PvDevice, void (*)(PvDevice*)> device{nullptr, PvDevice::Free};
    std::unique_ptr<PvStream, void (*)(PvStream*)> stream{nullptr, PvStream::Free};
    std::unique_ptr<PvPipeline> pipeline;
    std::thread thread;
};

std::atomic<bool> g_stop{false};
std::atomic<std::uint64_t> g_complete{0}, g_incomplete{0};

int fail(const std::string& what, const PvResult& r) {
    std::fprintf(stderr, "vazi_receive_bench: %s: %s\n", what.c_str(),
                 r.GetDescription().GetAscii());
    return 1;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 4) {
        std::fprintf(stderr, "usage: %s core|own|listen <seconds> [options] <address>...\n",
                     argv[0]);
        return 2;
    }
    const std::string mode = argv[1];
    const int seconds = std::atoi(argv[2]);
    std::int64_t width = 1024, height = 1024, packet_size = 0;
    double rate = 0;
    std::vector<std::string> addresses;
    for (int i = 3; i < argc; ++i) {
        const std::string a = argv[i];
        const bool valued = i + 1 < argc;
        if (a == "--width" && valued)
            width = std::atoll(argv[++i]);
        else if (a == "--height" && valued)
            height = std::atoll(argv[++i]);
        else if (a == "--rate" && valued)
            rate = std::atof(argv[++i]);
        else if (a == "--packet-size" && valued)
            packet_size = std::atoll(argv[++i]);
        else
            addresses.push_back(a);
    }
    std::vector<Receiver> receivers(addresses.size());
    for (std::size_t i = 0; i < addresses.size(); ++i) {
        Receiver& rx = receivers[i];
        const PvString ip(addresses[i]);
        const auto port = static_cast<std::uint16_t>(kFirstPort + i);
        PvResult r;
        std::uint32_t payload = static_cast<std::uint32_t>(width * height);
        if (mode != "listen") {
            rx.device.reset(PvDevice::CreateAndConnect(ip, &r));
            if (!rx.device)
                return fail("connecting " + addresses[i], r);
            PvGenParameterArray* p = rx.device->GetParameters();
            p->SetIntegerValue("Width", width);
            p->SetIntegerValue("Height", height);
            if (rate > 0)
                p->SetFloatValue("AcquisitionFrameRate", rate);
            if (packet_size > 0)
                p->SetIntegerValue("GevSCPSPacketSize", packet_size);
            payload = static_cast<std::uint32_t>(rx.device->GetPayloadSize());
        }
        if (mode == "core") {
            rx.stream.reset(PvStream::CreateAndOpen(ip, &r));
        } else {
            auto own = std::make_unique<PvStreamGEV>();
            r = mode == "listen" ? own->Open("0.0.0.0", port, 0, ip) : own->Open(ip, port);
            if (r.IsOK() && rx.device)
                r = static_cast<PvDeviceGEV*>(rx.device.get())
                        ->SetStreamDestination(own->GetLocalIPAddress(), port);
            rx.stream.reset(own.release());
        }
        if (!r.IsOK() || !rx.stream)
            return fail("opening the stream of " + addresses[i], r);
        std::fprintf(stderr, "stream of %s: %s\n", addresses[i].c_str(),
                     static_cast<PvStreamGEV*>(rx.stream.get())->GetReceivePath().GetAscii());
        rx.pipeline = std::make_unique<PvPipeline>(rx.stream.get());
        rx.pipeline->SetBufferSize(payload);
        rx.pipeline->SetBufferCount(kBuffers);
        if (PvResult s = rx.pipeline->Start(); !s.IsOK())
            return fail("starting the pipeline", s);
    }
    for (Receiver& rx : receivers) {
        rx.thread = std::thread([&rx] {
            while (!g_stop) {
                PvBuffer* b = nullptr;
                PvResult op;
                if (!rx.pipeline->RetrieveNextBuffer(&b, 100, &op).IsOK())
                    continue;
                (op.IsOK() ? g_complete : g_incomplete)++;
                rx.pipeline->ReleaseBuffer(b);
            }
        });
        if (rx.device)
            rx.device->GetParameters()->ExecuteCommand("AcquisitionStart");
    }
    // The first second is the start; the script counts the lines after it.
    auto tick = std::chrono::steady_clock::now();
    std::uint64_t complete = 0, incomplete = 0;
    for (int s = 0; s <= seconds; ++s) {
        tick += std::chrono::seconds(1);
        std::this_thread::sleep_until(tick);
        const std::uint64_t c = g_complete, f = g_incomplete;
        std::printf("%llu %llu\n", static_cast<unsigned long long>(c - complete),
                    static_cast<unsigned long long>(f - incomplete));
        std::fflush(stdout);
        complete = c;
        incomplete = f;
    }
    for (Receiver& rx : receivers)
        if (rx.device)
            rx.device->GetParameters()->ExecuteCommand("AcquisitionStop");
    g_stop = true;
    for (Receiver& rx : receivers) {
        rx.thread.join();
        rx.pipeline->Stop();
    }
    return 0;
}
