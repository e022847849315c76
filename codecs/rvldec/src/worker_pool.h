#pragma once
// How many threads the decoder spreads one decode over; the threads are the process-wide set of
// codecs::parallelFor, so that no decode starts a thread of its own.
#include "codecs/workers.h"

namespace Velzora::RVL {

// Threads one decode uses (the caller included): set by setDecodeThreads, else the number of
// processors the calling thread may run on, capped at 4. Relaxed atomic: any thread may set or
// read it at any time.
int decodeThreads();
// n < 1 goes back to the default.
void setDecodeThreads(int n);

using codecs::parallelFor;

} // namespace Velzora::RVL
