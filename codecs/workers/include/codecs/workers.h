#pragma once
// One set of worker threads for the whole process, started on the first call that asks for more
// than one thread, so that no decode starts a thread of its own.
#include <functional>

namespace codecs {

// Runs task(i) for every i in [0, count), spread over `threads` threads (the caller and up to
// threads - 1 workers of the set), and returns when every task has ended. Tasks are claimed one
// at a time, lowest index first. Calls may come from several threads at once. When tasks throw,
// the exception of the lowest such i is rethrown after all tasks have ended (on one thread the
// first exception ends the call, as in a plain loop). A worker that cannot be started leaves its
// share to the caller and the other workers.
void parallelFor(int count, int threads, const std::function<void(int)>& task);

} // namespace codecs
