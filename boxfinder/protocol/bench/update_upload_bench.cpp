// Firmware upload of 64 MiB to the simulated update service on loopback, beside a raw TCP send
// of the same bytes to a plain reader; the ratio is printed as a counter.
#include "boxfinder/simulated/fake_update_server.h"
#include "boxfinder/update_frame.h"

#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

#include <chrono>
#include <vector>

namespace {

using namespace boxfinder;
using namespace boxfinder::simulated;

constexpr size_t kFileSize = 64u << 20;

// Built on the first call and shared by both benchmarks. The untimed warm-up in each one makes
// that call, so filling the buffer is not measured.
const std::vector<uint8_t>& file() {
    static const std::vector<uint8_t> f = [] {
        std::vector<uint8_t> v(kFileSize);
        // The cast keeps the low eight bits: index 8 gives 248, index 9 gives 279 - 256 = 23.
        for (size_t i = 0; i < v.size(); ++i)
            v[i] = static_cast<uint8_t>(i * 31);
        return v;
    }();
    return f;
}

// Wall time of all iterations of each run; the upload runs first.
double g_upload_seconds = 0;
double g_raw_seconds = 0;

void BM_Upload(benchmark::State& state) {
    UpdateServerScript script;
    script.keep_file = false;
    FakeUpdateServer server(script);
    // Each call opens its own connection and stops at the first step that fails. The measured time
    // therefore covers connecting, sending and waiting for the reply.
    const auto upload = [&server] {
        UpdateConnection c;
        UpdateReply reply;
        return c.Connect(htonl(INADDR_LOOPBACK), server.port()) == UpdateError::none &&
               c.SendUpload(file()) == UpdateError::none &&
               c.ReceiveReply(false, reply) == UpdateError::none;
    };
    upload(); // warms the file's pages and the loopback path
    g_upload_seconds = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        if (!upload()) {
            // SkipWithError does not leave the function, so the return is needed.
            state.SkipWithError("upload failed");
            return;
        }
        g_upload_seconds +=
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kFileSize));
}

// A reader that takes the bytes and answers with eight bytes, as the service does.
void BM_RawTcpSend(benchmark::State& state) {
    const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof a);
    ::listen(listener, 1);
    // The port was left at zero, so the system picks a free one; getsockname writes it into a,
    // which send_once connects to.
    socklen_t size = sizeof a;
    ::getsockname(listener, reinterpret_cast<sockaddr*>(&a), &size);
    const auto send_once = [&a, listener] {
        std::thread reader([listener] {
            const int fd = ::accept(listener, nullptr, nullptr);
            std::vector<uint8_t> buffer(1 << 20);
            size_t total = 0;
            // Counts bytes instead of waiting for the end of the stream: the sender keeps its
            // socket open until it has the reply, so both sides would wait forever.
            while (total < kFileSize) {
                const ssize_t n = ::recv(fd, buffer.data(), buffer.size(), 0);
                if (n <= 0)
                    break;
                total += static_cast<size_t>(n);
            }
            const uint8_t reply[8] = {};
            [[maybe_unused]] ssize_t sent = ::send(fd, reply, sizeof reply, 0);
            ::close(fd);
        });
        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        ::connect(fd, reinterpret_cast<const sockaddr*>(&a), sizeof a);
        size_t sent = 0;
        while (sent < kFileSize) {
            // One send may take only part of the rest. MSG_NOSIGNAL turns a closed peer into an
            // error return instead of a SIGPIPE that ends the process.
            const ssize_t n = ::send(fd, file().data() + sent, kFileSize - sent, MSG_NOSIGNAL);
            if (n <= 0)
                break;
            sent += static_cast<size_t>(n);
        }
        uint8_t reply[8];
        // Waiting for the reply keeps the clock running until the reader has taken the bytes, not
        // merely until they are in socket buffers.
        [[maybe_unused]] ssize_t got = ::recv(fd, reply, sizeof reply, MSG_WAITALL);
        ::close(fd);
        reader.join();
    };
    send_once();
    g_raw_seconds = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        send_once();
        g_raw_seconds +=
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    ::close(listener);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kFileSize));
    // Above 1 the upload was faster than the raw send: 0.4 s raw against 0.5 s upload gives 0.8.
    // The upload time stays zero when a filter leaves BM_Upload out, and then no ratio is given.
    if (g_upload_seconds > 0)
        state.counters["upload_vs_raw"] = g_raw_seconds / g_upload_seconds;
}

// The ratio divides total times, so both benchmarks need the same iteration count and this one
// must be registered first.
BENCHMARK(BM_Upload)->Unit(benchmark::kMillisecond)->Iterations(8);
BENCHMARK(BM_RawTcpSend)->Unit(benchmark::kMillisecond)->Iterations(8);

} // namespace

BENCHMARK_MAIN();
