// Entry points of a helper library: C names, visible outside the library
// (everything else is hidden), and no exception ever leaves them.
#pragma once

#define HELPER_EXPORT extern "C" __attribute__((visibility("default")))

namespace helper {

// The result of `body`, or `failed` when it throws.
template <class Result, class Body>
Result Guarded(Result failed, Body&& body) noexcept
{
    try {
        return body();
    } catch (...) {
        return failed;
    }
}

}  // namespace helper
