// The allocation-failure tests ask for more memory than any machine has; under AddressSanitizer
// such a request must fail the way it does without it (a null result), not end the program.
extern "C" __attribute__((visibility("default"), used)) const char* __asan_default_options() {
    return "allocator_may_return_null=1";
}
