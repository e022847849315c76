// Receives the streams of several GigE Vision cameras through one of the layer's receive paths
// ("core": PvStream::CreateAndOpen over the controlling connection; "own": the layer's own GVSP
// receiver on a chosen port) and prints, once a second, the blocks completed and those that came
// incomplete in that second; scripts/run-bench measures the process's CPU and memory beside it.
// With "listen" it connects to no camera and receives on ports 50700.. of the given local
// addresses from a sender that is already pointed there; "send" is that sender: GVSP blocks
// from the first address to port 50700 of the second, as fast as it can or --rate frames a
// second, for the given seconds.
// Usage: vazi_receive_bench core|own|listen|send <seconds> [--width W --height H --rate FPS
//        --packet-size BYTES --buffers N] <camera or local address>...
#include "vazi/device.h"
#include "vazi/pipeline.h"
#include "vazi/simulated_device.h"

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
constexpr std::uint32_t kDefaultBuffers = 16;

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

int send(const std::vector<std::string>& addresses, int seconds, std::uint32_t width,
         std::uint32_t height, std::int64_t packet_size, double rate) {
    if (addresses.size() != 2) {
        std::fprintf(stderr, "vazi_receive_bench: send needs <from> <to>\n");
        return 2;
    }
    vazi::simulated::GvspSender sender(kFirstPort, addresses[0], addresses[1]);
    if (!sender.ready()) {
        std::fprintf(stderr, "vazi_receive_bench: no socket on %s\n", addresses[0].c_str());
        return 1;
    }
    std::vector<std::uint8_t> data(std::size_t{width} * height);
    for (std::size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<std::uint8_t>(i);
    // IP, UDP and GVSP headers take 36 bytes of a packet.
    const auto payload = static_cast<std::size_t>(packet_size - 36);
    auto next = std::chrono::steady_clock::now();
    const auto end = next + std::chrono::seconds(seconds);
    const auto period = std::chrono::duration_cast<std::chrono::steady_clock::duration>(
        std::chrono::duration<double>(rate > 0 ? 1 / rate : 0));
    std::uint16_t block = 0;
    while (std::chrono::steady_clock::now() < end) {
        block = static_cast<std::uint16_t>(block == 0xFFFF ? 1 : block + 1);
        sender.send_block(block, width, height, PvPixelMono8, data, payload);
        if (rate > 0)
            std::this_thread::sleep_until(next += period);
    }
    return 0;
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
    std::uint32_t buffers = kDefaultBuffers;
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
        else if (a == "--buffers" && valued)
            buffers = static_cast<std::uint32_t>(std::atol(argv[++i]));
        else if (a == "--packet-size" && valued)
            packet_size = std::atoll(argv[++i]);
        else
            addresses.push_back(a);
    }
    if (mode == "send")
        return send(addresses, seconds, static_cast<std::uint32_t>(width),
                    static_cast<std::uint32_t>(height), packet_size > 0 ? packet_size : 1400, rate);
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
        rx.pipeline->SetBufferCount(buffers);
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
        std::int64_t underruns = 0, incomplete = 0;
        rx.stream->GetParameters()->GetIntegerValue("PipelineBlocksDropped", underruns);
        rx.stream->GetParameters()->GetIntegerValue("BlocksDropped", incomplete);
        std::fprintf(stderr, "blocks dropped for want of a buffer: %lld, incomplete: %lld\n",
                     static_cast<long long>(underruns), static_cast<long long>(incomplete));
        rx.pipeline->Stop();
    }
    return 0;
}
