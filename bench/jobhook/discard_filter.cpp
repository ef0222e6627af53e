// A filter library that takes every call and discards the data, so the
// benchmark measures the hook and its host, not a renderer.
#include <cstdint>

#define DISCARD_EXPORT extern "C" __attribute__((visibility("default"))) uintptr_t

namespace {

constexpr uintptr_t kFilterJob = 1;

}  // namespace

DISCARD_EXPORT DrvFBStartDoc(uintptr_t, uintptr_t, uintptr_t, uintptr_t, uintptr_t, uintptr_t)
{
    return kFilterJob;
}

DISCARD_EXPORT DrvFBStartPage(uintptr_t, uintptr_t, uintptr_t, uintptr_t, uintptr_t, uintptr_t)
{
    return 1;
}

DISCARD_EXPORT DrvFBEndPage(uintptr_t, uintptr_t, uintptr_t, uintptr_t, uintptr_t, uintptr_t)
{
    return 1;
}

DISCARD_EXPORT DrvFBEndDoc(uintptr_t, uintptr_t, uintptr_t, uintptr_t, uintptr_t, uintptr_t)
{
    return 1;
}

DISCARD_EXPORT DrvFBWritePrinter(uintptr_t, uintptr_t, uintptr_t, uintptr_t, uintptr_t, uintptr_t)
{
    return 1;
}
