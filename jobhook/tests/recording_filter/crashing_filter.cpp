// A filter library that crashes on the first data it is given.
#include <csignal>
#include <cstdint>

// Returns a nonzero filter job and does nothing else, which leaves the crash to the first write.
extern "C" __attribute__((visibility("default"))) uintptr_t DrvFBStartDoc(uintptr_t, uintptr_t,
                                                                         uintptr_t, uintptr_t,
                                                                         uintptr_t, uintptr_t)
{
    return 1;
}

extern "C" __attribute__((visibility("default"))) uintptr_t DrvFBWritePrinter(uintptr_t, uintptr_t,
                                                                             uintptr_t, uintptr_t,
                                                                             uintptr_t, uintptr_t)
{
    // At the signal's default action this ends the whole process; the return is reached only if
    // SIGSEGV is handled or ignored.
    std::raise(SIGSEGV);
    return 0;
}
