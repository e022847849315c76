// Decode time of a camera-sized frame beside OpenJPEG decoding a lossless JPEG 2000 codestream of
// the very same samples, at 1 and 4 threads each, in the same run.
#include <benchmark/benchmark.h>

#include <openjpeg.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "input_cursor.h"
#include "rvl_decoder.h"
#include "rvl_test_encoder.h"
#include "worker_pool.h"

using namespace rvltest;

namespace {

// Both benchmarks use this size: 2048 * 1088 = 2,228,224 samples per component.
constexpr int kWidth = 2048;
constexpr int kHeight = 1088;

// A camera-like frame: smooth shading with fine texture, 8-bit samples.
std::vector<Plane> planes(int components) {
    std::vector<Plane> out(components, Plane(static_cast<std::size_t>(kWidth) * kHeight));
    // The fixed seed makes repeated calls return identical samples, which is what lets the two
    // codecs be compared. One generator runs on through the components, so the first plane is the
    // same whether one or three are asked for.
    std::uint32_t state = 7;
    for (int c = 0; c < components; ++c) {
        for (int y = 0; y < kHeight; ++y) {
            for (int x = 0; x < kWidth; ++x) {
                state = state * 1664525u + 1013904223u;
                // The shade lies in 0 to 199 and the top three bits of state add 0 to 7, so the
                // maximum of 206 fits 8 bits. For x = 160, y = 80, c = 1 the shade is 10 + 10 + 40
                // = 60.
                const int shade = (x / 16 + y / 8 + 40 * c) % 200;
                out[c][static_cast<std::size_t>(y) * kWidth + x] =
                    shade + static_cast<int>(state >> 29);
            }
        }
    }
    return out;
}

// Lossless RVL (QP 0) of the frame; format 1 is one component, 2 three.
std::vector<std::uint8_t> rvlStream(int format) {
    EncoderSettings s;
    s.componentFormat = format;
    s.kernel = 3;
    s.predictionMode = 1;
    s.width = kWidth;
    s.height = kHeight;
    s.qpTable = {0};
    return encodeRvl(s, planes(componentsOf(format))).bytes;
}

// An in-memory OpenJPEG stream over a growing (writing) or fixed (reading) byte vector.
struct Memory {
    std::vector<std::uint8_t> bytes;
    // One position serves reads, writes, skips and seeks.
    std::size_t at = 0;
};

// The stream keeps a pointer to m, so m must outlive it. The null free function leaves m with the
// caller, who also destroys the stream.
opj_stream_t* memoryStream(Memory& m, bool input) {
    opj_stream_t* s = opj_stream_create(1 << 16, input ? OPJ_TRUE : OPJ_FALSE);
    opj_stream_set_user_data(s, &m, nullptr);
    // The length is taken here, once, so a Memory meant for reading must be filled before this
    // call.
    opj_stream_set_user_data_length(s, m.bytes.size());
    // The callbacks capture nothing, since OpenJPEG takes plain function pointers; their Memory
    // arrives as the user pointer.
    opj_stream_set_read_function(s, [](void* buffer, OPJ_SIZE_T n, void* user) -> OPJ_SIZE_T {
        auto& mem = *static_cast<Memory*>(user);
        const std::size_t left = mem.bytes.size() - mem.at;
        // OpenJPEG expects -1, not 0, at the end of the stream.
        if (left == 0)
            return static_cast<OPJ_SIZE_T>(-1);
        n = std::min<std::size_t>(n, left);
        std::memcpy(buffer, mem.bytes.data() + mem.at, n);
        mem.at += n;
        return n;
    });
    opj_stream_set_write_function(s, [](void* buffer, OPJ_SIZE_T n, void* user) -> OPJ_SIZE_T {
        auto& mem = *static_cast<Memory*>(user);
        const auto* p = static_cast<const std::uint8_t*>(buffer);
        // The vector grows only when a write passes its end. With 100 bytes held, 20 bytes at
        // position 90 grow it to 110, while 20 bytes at position 10 overwrite in place, as happens
        // after a seek back.
        if (mem.at + n > mem.bytes.size())
            mem.bytes.resize(mem.at + n);
        std::memcpy(mem.bytes.data() + mem.at, p, n);
        mem.at += n;
        return n;
    });
    opj_stream_set_skip_function(s, [](OPJ_OFF_T n, void* user) -> OPJ_OFF_T {
        auto& mem = *static_cast<Memory*>(user);
        mem.at = static_cast<std::size_t>(static_cast<OPJ_OFF_T>(mem.at) + n);
        return n;
    });
    opj_stream_set_seek_function(s, [](OPJ_OFF_T n, void* user) -> OPJ_BOOL {
        static_cast<Memory*>(user)->at = static_cast<std::size_t>(n);
        return OPJ_TRUE;
    });
    return s;
}

// The same samples as a lossless (reversible 5/3, no rate limit) JPEG 2000 codestream.
std::vector<std::uint8_t> j2kStream(int components) {
    const std::vector<Plane> in = planes(components);
    std::vector<opj_image_cmptparm_t> params(components);
    for (auto& p : params) {
        // Zeroing also leaves the samples unsigned and the component origin at 0.
        p = opj_image_cmptparm_t{};
        p.dx = p.dy = 1;
        p.w = kWidth;
        p.h = kHeight;
        p.prec = 8;
    }
    opj_image_t* image = opj_image_create(components, params.data(), OPJ_CLRSPC_GRAY);
    // opj_image_create sizes the components only; the image's own extent has to be set separately.
    image->x1 = kWidth;
    image->y1 = kHeight;
    for (int c = 0; c < components; ++c)
        std::copy(in[c].begin(), in[c].end(), image->comps[c].data);
    opj_cparameters_t cp;
    opj_set_default_encoder_parameters(&cp);
    cp.tcp_numlayers = 1;
    cp.tcp_rates[0] = 0; // lossless
    cp.cp_disto_alloc = 1;
    opj_codec_t* codec = opj_create_compress(OPJ_CODEC_J2K);
    opj_setup_encoder(codec, &cp, image);
    Memory out;
    opj_stream_t* stream = memoryStream(out, false);
    // The chain stops at the first step that fails, and the three objects are destroyed either
    // way.
    const bool ok = opj_start_compress(codec, image, stream) && opj_encode(codec, stream) &&
                    opj_end_compress(codec, stream);
    opj_stream_destroy(stream);
    opj_destroy_codec(codec);
    opj_image_destroy(image);
    // An empty vector is the failure signal that BM_OpenJpegDecode tests for.
    return ok ? out.bytes : std::vector<std::uint8_t>{};
}

// Arguments: component format, threads.
void BM_RvlDecode(benchmark::State& state) {
    // Encoding happens before the loop and so is not timed.
    const std::vector<std::uint8_t> stream = rvlStream(static_cast<int>(state.range(0)));
    // The thread count is not set on a decoder object, so it is put back to 0 after the loop to
    // keep it from carrying over into a later benchmark.
    Velzora::RVL::setDecodeThreads(static_cast<int>(state.range(1)));
    for (auto _ : state) {
        // Each iteration starts from a new cursor and decoder, so header parsing and the release
        // of the image are part of the measured time.
        Velzora::RVL::InputCursor cursor(stream.data(), 0, stream.size());
        Velzora::RVL::RVLDecoder decoder(cursor);
        decoder.readHeader();
        Velzora::RVL::DecodedImage image = decoder.decodeImage(false);
        benchmark::DoNotOptimize(image.samples.get());
    }
    Velzora::RVL::setDecodeThreads(0);
    state.counters["stream_bytes"] = static_cast<double>(stream.size());
}

// Arguments: components (1 or 3, as the RVL formats), threads.
void BM_OpenJpegDecode(benchmark::State& state) {
    Memory in;
    in.bytes = j2kStream(static_cast<int>(state.range(0)));
    if (in.bytes.empty()) {
        state.SkipWithError("OpenJPEG could not encode the frame");
        return;
    }
    for (auto _ : state) {
        // The previous iteration moved the position forward; without this reset the next decode
        // would not start at the beginning of the codestream.
        in.at = 0;
        opj_dparameters_t dp;
        opj_set_default_decoder_parameters(&dp);
        opj_codec_t* codec = opj_create_decompress(OPJ_CODEC_J2K);
        opj_setup_decoder(codec, &dp);
        // OpenJPEG wants the thread count after opj_setup_decoder and before opj_read_header.
        opj_codec_set_threads(codec, static_cast<int>(state.range(1)));
        opj_stream_t* stream = memoryStream(in, true);
        // Stays null if the header cannot be read, which opj_image_destroy accepts.
        opj_image_t* image = nullptr;
        const bool ok = opj_read_header(stream, codec, &image) &&
                        opj_decode(codec, stream, image) && opj_end_decompress(codec, stream);
        benchmark::DoNotOptimize(image);
        opj_stream_destroy(stream);
        opj_destroy_codec(codec);
        opj_image_destroy(image);
        // Tested after the cleanup, so that leaving the loop leaks nothing.
        if (!ok) {
            state.SkipWithError("OpenJPEG decode failed");
            break;
        }
    }
    state.counters["stream_bytes"] = static_cast<double>(in.bytes.size());
}

} // namespace

// Real time is reported because the CPU time of the calling thread would miss work done on other
// threads. Formats 1 and 2 pair with 1 and 3 components below, giving four runs per codec.
BENCHMARK(BM_RvlDecode)
    ->ArgNames({"format", "threads"})
    ->ArgsProduct({{1, 2}, {1, 4}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_OpenJpegDecode)
    ->ArgNames({"components", "threads"})
    ->ArgsProduct({{1, 3}, {1, 4}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

BENCHMARK_MAIN();
