#include "vzKroval/kroval_lines.h"

#include <boost/thread/thread.hpp>

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <vector>

namespace kroval {

namespace {

int32_t decode_line(LineKind kind, uint8_t* dst, const uint8_t* line, int32_t width) {
    return kind == LineKind::Mono ? DeModulateLine(dst, line, width)
                                  : DeModulateLineColor(dst, line, width);
}

int32_t decode_band(LineKind kind, const BandJob& job) {
    const int32_t count = std::max<int32_t>(job.bandCount, 1);
    const int32_t per_band = job.height / count;
    const int32_t first = job.band * per_band;
    int32_t end = job.band + 1 == count ? job.height : first + per_band;
    // Only a line of at least four bytes can carry the trailer mark.
    if (job.band + 1 == count && end > 0 && job.srcStride >= 4) {
        const uint8_t* last = job.src + static_cast<ptrdiff_t>(end - 1) * job.srcStride;
        if (IsTrailerLine(last)) {
            CopyTrailerLine(job.dst + static_cast<ptrdiff_t>(end - 1) * job.dstStride, last,
                            job.trailerCopyBytes, job.dstStride);
            --end;
        }
    }
    for (int32_t r = first; r < end; ++r) {
        if (decode_line(kind, job.dst + static_cast<ptrdiff_t>(r) * job.dstStride,
                        job.src + static_cast<ptrdiff_t>(r) * job.srcStride, job.width) != 0) {
            return -1;
        }
    }
    return 0;
}

} // namespace

int32_t ModulatedLineBytes(int32_t width, LineKind kind) {
    const double groups = std::ceil(static_cast<float>(width) / 64.0f);
    const double header = kind == LineKind::Mono ? 2.0 : 3.0;
    auto bytes = static_cast<int32_t>(groups + header + static_cast<double>(width / 2));
    if (bytes % 2 != 0) {
        ++bytes;
    }
    return bytes;
}

bool IsTrailerLine(const uint8_t* line) {
    const uint32_t mark = static_cast<uint32_t>(line[0]) | (static_cast<uint32_t>(line[1]) << 8) |
                          (static_cast<uint32_t>(line[2]) << 16) |
                          (static_cast<uint32_t>(line[3]) << 24);
    return mark == kTrailerMark;
}

void CopyTrailerLine(uint8_t* dstRow, const uint8_t* line, int32_t trailerCopyBytes,
                     int32_t dstStride) {
    if (dstStride <= 0) {
        return;
    }
    std::memset(dstRow, 0, static_cast<size_t>(dstStride));
    const int32_t copy = std::clamp(trailerCopyBytes, 0, dstStride);
    std::memcpy(dstRow, line, static_cast<size_t>(copy));
}

int32_t DeModulateBand(const BandJob& job) {
    return decode_band(LineKind::Mono, job);
}

int32_t DeModulateBandColor(const BandJob& job) {
    return decode_band(LineKind::Color, job);
}

namespace {

// The bands of one threaded decode call. It lives on the caller's stack; bands are claimed one at
// a time by the caller and by the workers that picked up one of its queue entries.
struct BandBatch {
    LineKind kind;
    int32_t count;
    std::array<BandJob, 4> jobs;
    std::array<int32_t, 4> results;
    std::atomic<int32_t> next{0};
    // Guarded by the pool mutex: bands finished and workers still holding the batch.
    int32_t finished = 0;
    int32_t holders = 0;
    std::condition_variable done;
};

// Worker threads shared by all decode calls of the process, started on the first threaded call
// and joined when the library is unloaded. Starting threads per call costs as much as decoding
// a few hundred lines.
class BandPool {
public:
    static constexpr int kThreads = 3; // the caller decodes one of at most four bands itself

    ~BandPool() {
        {
            std::lock_guard lock(mutex_);
            stop_ = true;
        }
        work_.notify_all();
        for (boost::thread& t : threads_) {
            t.join();
        }
    }

    int32_t run(BandBatch& batch) {
        const int helpers = std::min<int>(batch.count - 1, kThreads);
        if (helpers > 0) {
            std::lock_guard lock(mutex_);
            start_threads();
            if (!threads_.empty()) {
                for (int k = 0; k < helpers; ++k) {
                    queue_.push_back(&batch);
                }
            }
        }
        for (int k = 0; k < helpers; ++k) {
            work_.notify_one();
        }
        work_on(batch);
        std::unique_lock lock(mutex_);
        // Entries no worker picked up are dropped: every band has been claimed by now.
        queue_.erase(std::remove(queue_.begin(), queue_.end(), &batch), queue_.end());
        batch.done.wait(lock, [&] { return batch.finished == batch.count && batch.holders == 0; });
        int32_t result = 0;
        for (int32_t b = 0; b < batch.count; ++b) {
            if (batch.results[b] != 0) {
                result = -1;
            }
        }
        return result;
    }

private:
    // Called with the mutex held; a thread that cannot be started leaves its bands to the
    // caller.
    void start_threads() {
        if (started_) {
            return;
        }
        started_ = true;
        for (int k = 0; k < kThreads; ++k) {
            try {
                threads_.emplace_back([this] { worker(); });
            } catch (const boost::thread_resource_error&) {
                break;
            }
        }
    }

    void worker() {
        std::unique_lock lock(mutex_);
        for (;;) {
            work_.wait(lock, [this] { return stop_ || !queue_.empty(); });
            if (stop_) {
                return;
            }
            BandBatch& batch = *queue_.front();
            queue_.pop_front();
            ++batch.holders;
            lock.unlock();
            work_on(batch);
            lock.lock();
            if (--batch.holders == 0 && batch.finished == batch.count) {
                batch.done.notify_all();
            }
        }
    }

    // Claims and decodes bands of the batch until none is left.
    void work_on(BandBatch& batch) {
        for (;;) {
            const int32_t b = batch.next.fetch_add(1, std::memory_order_relaxed);
            if (b >= batch.count) {
                return;
            }
            batch.results[b] = decode_band(batch.kind, batch.jobs[b]);
            std::lock_guard lock(mutex_);
            if (++batch.finished == batch.count && batch.holders == 0) {
                batch.done.notify_all();
            }
        }
    }

    std::mutex mutex_;
    std::condition_variable work_;
    std::deque<BandBatch*> queue_;
    std::vector<boost::thread> threads_;
    bool started_ = false;
    bool stop_ = false;
};

BandPool& band_pool() {
    static BandPool pool;
    return pool;
}

} // namespace

int32_t DeModulateImageBands(LineKind kind, uint8_t* dst, const uint8_t* src, int32_t width,
                             int32_t height, int32_t trailerCopyBytes, int32_t dstStride,
                             int32_t srcStride, int32_t workers) {
    if (height <= 0) {
        return 0;
    }
    workers = std::clamp(workers, 0, 4);
    if (workers <= 1) {
        // One band on the calling thread: the trailer row is written first, then the rows up to
        // the first failing one.
        const BandJob job{dst, src, width, height, trailerCopyBytes, dstStride, srcStride, 0, 1};
        return decode_band(kind, job);
    }
    BandBatch batch;
    batch.kind = kind;
    batch.count = workers;
    batch.results.fill(0);
    for (int32_t b = 0; b < workers; ++b) {
        batch.jobs[b] = BandJob{dst,
                                src,
                                width,
                                height,
                                trailerCopyBytes,
                                dstStride,
                                srcStride,
                                static_cast<uint8_t>(b),
                                static_cast<uint8_t>(workers)};
    }
    return band_pool().run(batch);
}

} // namespace kroval
