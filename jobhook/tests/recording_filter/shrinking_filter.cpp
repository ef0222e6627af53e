// A filter library that cuts the job file (named by JOBHOOK_TEST_JOB_FILE) to
// nothing when it is given the first data, as if the spool file vanished
// under a running job.
#include <cstdint>
#include <cstdlib>
#include <unistd.h>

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
    const char* file = std::getenv("JOBHOOK_TEST_JOB_FILE");
    return file != nullptr && truncate(file, 0) == 0;
}
