// Under AddressSanitizer: Qt 5's offscreen platform never frees its screens, and fontconfig keeps
// its caches; the leak check at exit would report them in every Qt test program. Full stacks are
// needed to recognise them.
#if defined(__SANITIZE_ADDRESS__)
extern "C" __attribute__((visibility("default"))) const char* __asan_default_options() {
    return "fast_unwind_on_malloc=0";
}
extern "C" __attribute__((visibility("default"))) const char* __lsan_default_suppressions() {
    return "leak:QGuiApplicationPrivate::createPlatformIntegration\n"
           "leak:QScreen::QScreen\n"
           "leak:libfontconfig.so\n";
}
#endif
