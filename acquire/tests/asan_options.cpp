// The allocation-failure tests ask for more memory than any machine has; under a sanitizer such
// a request must fail the way it does without it (a null result), not end the program. The
// sanitizer presets set the same option for every test program.
extern "C" __attribute__((visibility("default"), used)) const char* __asan_default_options() {
    return "allocator_may_return_null=1";
}
extern "C" __attribute__((visibility("default"), used)) const char* __tsan_default_options() {
    return "allocator_may_return_null=1";
}
