#pragma once
// The decoder's worker threads: one set for the whole process, started on the first decode that
// uses more than one thread, so that no decode starts a thread of its own.
#include <functional>

namespace Velzora::RVL {

// Threads one decode uses (the caller included): set by setDecodeThreads, else the processor
// count capped at 4. Relaxed atomic: any thread may set or read it at any time.
int decodeThreads();
// n < 1 goes back to the default.
void setDecodeThreads(int n);

// Runs task(i) for every i in [0, count), spread over `threads` threads (the caller and up to
// threads - 1 workers of the set), and returns when every task has ended. Calls may come from
// several threads at once. When tasks throw, the exception of the lowest such i is rethrown
// after all tasks have ended.
void parallelFor(int count, int threads, const std::function<void(int)>& task);

} // namespace Velzora::RVL
