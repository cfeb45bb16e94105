// Leak-checker defaults linked into every Qt test program (they act only in sanitizer builds).
//
// Two allocations of Qt itself outlive the leak check at exit:
// - the offscreen platform plug-in never frees the screen it creates with the application;
// - a pool thread's thread data is released by the exiting thread's own clean-up, which can
//   still be running when the process reaches the check.
// Full stack unwinding lets the suppressions match these allocations by the Qt functions that
// make them, so that leaks of the code under test are still reported.
#if defined(__SANITIZE_ADDRESS__)
extern "C" const char* __asan_default_options()
{
    return "fast_unwind_on_malloc=0";
}

extern "C" const char* __lsan_default_suppressions()
{
    return "leak:QGuiApplicationPrivate::createPlatformIntegration\n"
           "leak:QThreadPoolPrivate::startThread\n";
}
#endif
