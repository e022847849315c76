// One decode call: header, packets, then band by band the entropy decoding and the inverse
// wavelet with the clamp, whose sample rows go to the output or to planes for the later stages.
#include "rvl_decoder.h"

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <vector>

#include "cell_wavelet.h"
#include "codestream_parser.h"
#include "colour_output.h"
#include "entropy_decoder.h"
#include "image_memory.h"
#include "rate_control.h"
#include "rvl_error.h"
#include "wavelet.h"
#include "worker_pool.h"

namespace Velzora::RVL {
namespace {

// Cell rows a band holds on one thread: what a band touches stays in the caches.
constexpr int kBandRows = 4;
// Bands of an image decoded on several threads, each ending on all of them.
constexpr int kThreadBands = 4;

} // namespace

void FreeDeleter::operator()(std::uint8_t* p) const {
    std::free(p);
}

const RvlMainHeader& RVLDecoder::readHeader() {
    header_ = ParseRvlMainHeader(input_);
    return header_;
}

DecodedImage RVLDecoder::decodeImage(bool interleaved) {
    const RvlMainHeader& h = header_;
    if (h.lutFlag == 1) {
        fail("Missing LUT!");
    }
    checkMainHeader(h);
    if (outputSampleCount(h) > kMaxImageSamples) {
        fail("Error: Image too large");
    }
    const int C = h.components;
    const int W = h.width;
    const int H = h.height;
    image_memory::checkSizes(C, W, H, h.kernel == 6 ? 2 : 1);

    // One plane after the other, with no colour transform: the clamped sample rows are the
    // output's, and fill all of it. Other layouts and transforms take them from planes.
    const bool direct = h.bayerMode == 0 && h.componentFormat != 3 && !interleaved &&
                        !(h.componentFormat == 2 && h.colourMode != 0);
    DecodedImage image;
    image.bytes = 2 * outputSampleCount(h);
    // Half-rate chroma and Bayer mosaics leave the buffer's end as it was: zeros.
    const bool partly = h.bayerMode != 0 || h.componentFormat == 3;
    image.samples.reset(static_cast<std::uint8_t*>(partly ? std::calloc(image.bytes, 1)
                                                          : std::malloc(image.bytes)));
    if (!image.samples) {
        fail("ERROR: malloc failed");
    }
    std::unique_ptr<image_memory> planes;
    if (!direct) {
        // Every sample is written by the wavelet's rows.
        planes = std::make_unique<image_memory>(C, W, H, 0, false);
    }

    QZTRvlDemultiplexer demux;
    RateControl rate(h, &demux.longestChunks());
    demux.parse(h, input_);
    const int threads = decodeThreads();
    const int cellRows = h.kernel == 6 ? H : H / 4;
    const int cellColumns = h.kernel == 6 ? W / 16 : W / 4;
    std::vector<CellWavelet> wavelets;
    wavelets.reserve(static_cast<std::size_t>(C));
    for (int c = 0; c < C; ++c) {
        const SampleRows target =
            direct ? SampleRows{nullptr,
                                image.samples.get() + 2 * static_cast<std::size_t>(c) * W * H, W}
                   : SampleRows{planes->plane(c), nullptr, W};
        wavelets.emplace_back(h.kernel, cellColumns, cellRows, 0,
                              maximumSample(c, h.bitDepth, h.colourMode, h.kernel), target);
    }
    // Cell rows [r0, r1) of component c, decoded by `entropy`, through its wavelet.
    const auto transform = [&](const EntropyDecoder& entropy, int c, int r0, int r1) {
        const std::int16_t* rows[16];
        for (int r = r0; r < r1; ++r) {
            for (int b = 0; b < 16; ++b) {
                rows[b] = entropy.row(16 * c + b, r);
            }
            wavelets[static_cast<std::size_t>(c)].push(rows);
        }
        if (r1 == cellRows) {
            wavelets[static_cast<std::size_t>(c)].finish();
        }
    };

    if (threads > 1 && C > 1 && !h.rateControlOn()) {
        // Without drain the QPs follow from the steps alone: each component goes through all its
        // bands on a thread of its own, and the rate control only counts the packets afterwards,
        // over every subband's word boundaries, which can still end the decode.
        std::vector<std::unique_ptr<EntropyDecoder>> decoders;
        for (int c = 0; c < C; ++c) {
            decoders.push_back(std::make_unique<EntropyDecoder>(h, demux, rate, kBandRows, c));
        }
        parallelFor(C, threads, [&](int c) {
            EntropyDecoder& entropy = *decoders[static_cast<std::size_t>(c)];
            for (int r0 = 0; r0 < cellRows; r0 += kBandRows) {
                const int r1 = std::min(cellRows, r0 + kBandRows);
                entropy.decodeRows(r0, r1, 1);
                transform(entropy, c, r0, r1);
            }
        });
        const std::uint32_t* boundaries[kMaxSubbands];
        std::size_t counts[kMaxSubbands];
        for (int g = 0; g < 16 * C; ++g) {
            const std::vector<std::uint32_t>& steps =
                decoders[static_cast<std::size_t>(g / 16)]->boundaries(g);
            boundaries[g] = steps.data();
            counts[g] = steps.size();
        }
        std::vector<int> qp(static_cast<std::size_t>(cellColumns) * cellRows);
        rate.stepsWithoutDrain(qp.size(), boundaries, counts, qp.data());
    } else {
        // On several threads a few bands: the subbands of a band share out over them, and each
        // band's buffers stay small.
        const int bandRows = threads > 1
                                 ? std::max(kBandRows, (cellRows + kThreadBands - 1) / kThreadBands)
                                 : kBandRows;
        EntropyDecoder entropy(h, demux, rate, bandRows);
        for (int r0 = 0; r0 < cellRows; r0 += bandRows) {
            const int r1 = std::min(cellRows, r0 + bandRows);
            entropy.decodeRows(r0, r1, threads);
            parallelFor(C, threads, [&](int c) { transform(entropy, c, r0, r1); });
        }
    }

    if (!direct) {
        if (h.componentFormat == 2 && h.colourMode != 0) {
            colourTransform(*planes, h.colourMode, h.bitDepth, h.kernel);
        }
        writeOutput(h, *planes, interleaved, image.samples.get());
    }
    return image;
}

} // namespace Velzora::RVL
