// Functions on a module boundary (a C interface, a class other modules
// call) let no exception out: this runs their work and turns an exception
// into a Windows error number.
#pragma once

#include "machine/errors.h"

#include <cstdint>
#include <new>

namespace machine {

// 8 (not enough memory) for an allocation failure, `otherFailure` for any
// other exception.
template <class Work>
uint32_t ErrorBoundary(uint32_t otherFailure, Work&& work) noexcept
{
    try {
        return work();
    } catch (const std::bad_alloc&) {
        return kNotEnoughMemory;
    } catch (...) {
        return otherFailure;
    }
}

}  // namespace machine
