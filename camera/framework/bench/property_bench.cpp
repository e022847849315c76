// Property operations of the fixture plug-in on a simulated E camera: reads served from the
// register cache per second, and the wire bytes each kind of operation costs.
#include "camera/device_access.h"
#include "platform/dynload.h"
#include "simulators/ecam.h"

#include <benchmark/benchmark.h>

#include <cstdlib>

namespace {

// Holds the loaded fixture plug-in, its entry points and the simulated camera whose log the
// benchmarks measure. Only when ok is true are the function pointers resolved and port 0 open, so
// a benchmark tests it first.
struct Session {
    Session() {
        simulators::ecam::register_ecam("bench", {}, &camera);
        // Both variables are set before the plug-in is loaded and counts its ports; "bench" has to
        // match the name registered above.
        setenv("SERLINK_PORTS", "", 1);
        setenv("SERLINK_SIMULATED", "bench", 1);
        lib = platform::dynload::Library(VZ_FIXTURE_PATH);
        open = lib.function<decltype(&vzDeviceOpen)>("vzDeviceOpen");
        close = lib.function<decltype(&vzDeviceClose)>("vzDeviceClose");
        parse = lib.function<decltype(&vzProperty_ParseName)>("vzProperty_ParseName");
        get = lib.function<decltype(&vzDevice_GetProperty)>("vzDevice_GetProperty");
        set = lib.function<decltype(&vzDevice_SetProperty)>("vzDevice_SetProperty");
        auto init = lib.function<decltype(&vzPortInit)>("vzPortInit");
        int count = 0;
        // The chain stops at the first failure, so a missing function is never called, and port 0
        // is opened only when exactly one port was found.
        ok = open && close && parse && get && set && init && init(&count) == 0 && count == 1 &&
             open(0) == 0;
    }
    ~Session() {
        // This body runs before the member lib is destroyed, so close is called while the library
        // is still held.
        if (ok)
            close(0);
    }
    simulators::ecam::ECamera* camera = nullptr;
    platform::dynload::Library lib;
    decltype(&vzDeviceOpen) open = nullptr;
    decltype(&vzDeviceClose) close = nullptr;
    decltype(&vzProperty_ParseName) parse = nullptr;
    decltype(&vzDevice_GetProperty) get = nullptr;
    decltype(&vzDevice_SetProperty) set = nullptr;
    bool ok = false;
};

// Built on the first call and shared by the benchmarks, so the port stays open and camera and
// cache state carry over from one to the next.
Session& session() {
    static Session s;
    return s;
}

void report_wire_bytes(benchmark::State& state, size_t bytes) {
    state.counters["wire_bytes_per_op"] =
        benchmark::Counter(static_cast<double>(bytes) / static_cast<double>(state.iterations()));
}

void BM_CachedPropertyRead(benchmark::State& state) {
    Session& s = session();
    if (!s.ok) {
        state.SkipWithError("fixture plug-in not available");
        return;
    }
    const PropertyToken exposure = s.parse(0, "Exposure");
    VZValue v{};
    s.get(0, exposure, &v); // fill the cache
    // Drops the bytes of the filling read, so the log afterwards holds the loop's traffic alone: 0
    // bytes per operation if the cache served every read.
    s.camera->clear_log();
    for (auto _ : state) {
        s.get(0, exposure, &v);
        benchmark::DoNotOptimize(v);
    }
    state.SetItemsProcessed(state.iterations());
    report_wire_bytes(state, s.camera->log().size());
}
BENCHMARK(BM_CachedPropertyRead);

// One operation per iteration; the camera's log counts the bytes both ways.
template <class Op>
void wire_bytes(benchmark::State& state, Op op) {
    Session& s = session();
    if (!s.ok) {
        state.SkipWithError("fixture plug-in not available");
        return;
    }
    size_t bytes = 0;
    int i = 0;
    for (auto _ : state) {
        // Clearing before each operation makes the log size the cost of that operation alone; 3
        // operations of 10 bytes add up to 30 and are reported as 10.
        s.camera->clear_log();
        op(s, i++);
        bytes += s.camera->log().size();
    }
    report_wire_bytes(state, bytes);
}

void BM_WireBytesChangedIntWrite(benchmark::State& state) {
    wire_bytes(state, [](Session& s, int i) {
        static const PropertyToken t = s.parse(0, "RawCtrl");
        // The mask keeps the value within the 2 bytes written, and successive iterations differ:
        // 65535 is followed by 0.
        VZValue v{{.ui = static_cast<uint32_t>(i & 0xFFFF)}, VZ_REGISTER, 2};
        s.set(0, t, &v);
    });
}
BENCHMARK(BM_WireBytesChangedIntWrite);

void BM_WireBytesBitFieldToggle(benchmark::State& state) {
    wire_bytes(state, [](Session& s, int i) {
        static const PropertyToken t = s.parse(0, "Trigger.Enable");
        // Alternates 0, 1, 0, 1, so within a run no write repeats the value before it.
        VZValue v{{.i = i & 1}, VZ_BOOL, 0};
        s.set(0, t, &v);
    });
}
BENCHMARK(BM_WireBytesBitFieldToggle);

void BM_WireBytesVolatileRead(benchmark::State& state) {
    wire_bytes(state, [](Session& s, int) {
        static const PropertyToken t = s.parse(0, "Status");
        VZValue v{};
        s.get(0, t, &v);
    });
}
BENCHMARK(BM_WireBytesVolatileRead);

void BM_WireBytesBufferWrite(benchmark::State& state) {
    wire_bytes(state, [](Session& s, int i) {
        static const PropertyToken t = s.parse(0, "LutData");
        // Only the first byte changes with i, wrapping after 255, which is enough to make
        // successive blocks differ. An E-link request carries at most 31 data bytes, so 40 bytes
        // take two requests, and the count covers the framing and answers of both.
        uint8_t block[40] = {static_cast<uint8_t>(i)};
        VZValue v{{.p = block}, VZ_BUFFER, 40};
        s.set(0, t, &v);
    });
}
BENCHMARK(BM_WireBytesBufferWrite);

} // namespace

BENCHMARK_MAIN();
