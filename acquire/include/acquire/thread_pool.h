#pragma once
// A small pool of named worker threads for application programs. Each posted task runs on an
// idle worker; a task's optional sequential part runs after its first part, one at a time and
// in posting order. The pool holds at most one task per worker.
//
// Threads: post and post_sequential may be called on several threads at once; wait and delete
// must not overlap any other call on the pool. The caller owns the pool (delete frees it) and
// whatever its tasks' arguments point to, which must live until the task has run.
#include <cstdint>

#include "acquire/orv3d_error.h"
#include "platform/export.h"

namespace orv3d::core {
class ThreadPool;
} // namespace orv3d::core

extern "C" {

typedef void (*orv3d_task_fn)(void* arg);

// Workers are named <name><index> ("pool0", "pool1", ... for a null name).
VZ_EXPORT int orv3d_threadpool_new(int32_t threads, orv3d::core::ThreadPool** out, const char* name,
                                   orv3d_error* err);
// Runs the tasks already handed to workers, stops and joins the workers, frees the pool and
// sets *pool to null.
VZ_EXPORT int orv3d_threadpool_delete(orv3d::core::ThreadPool** pool, orv3d_error* err);
// wait 0: fail with -47 when no worker is idle; otherwise wait for one.
VZ_EXPORT int orv3d_threadpool_post(orv3d::core::ThreadPool* pool, orv3d_task_fn fn, void* arg,
                                    int32_t wait, orv3d_error* err);
VZ_EXPORT int orv3d_threadpool_post_sequential(orv3d::core::ThreadPool* pool, orv3d_task_fn fn,
                                               void* arg, orv3d_task_fn seq_fn, void* seq_arg,
                                               int32_t wait, orv3d_error* err);
VZ_EXPORT int orv3d_threadpool_wait(orv3d::core::ThreadPool* pool, orv3d_error* err);
// -16 with an empty text when a worker is still busy at the deadline.
VZ_EXPORT int orv3d_threadpool_wait_timeout(orv3d::core::ThreadPool* pool, int32_t milliseconds,
                                            orv3d_error* err);
VZ_EXPORT int orv3d_threadpool_check_validity(const void* pool, orv3d_error* err);

} // extern "C"
