#include "machine/testing/allocation_failure.h"

#include <cstdlib>
#include <new>

namespace {

thread_local bool failing = false;

}  // namespace

AllocationFailure::AllocationFailure() { failing = true; }
AllocationFailure::~AllocationFailure() { failing = false; }

void* operator new(std::size_t size)
{
    if (!failing)
        if (void* memory = std::malloc(size ? size : 1))
            return memory;
    throw std::bad_alloc();
}

void* operator new[](std::size_t size) { return ::operator new(size); }
void operator delete(void* memory) noexcept { std::free(memory); }
void operator delete[](void* memory) noexcept { std::free(memory); }
void operator delete(void* memory, std::size_t) noexcept { std::free(memory); }
void operator delete[](void* memory, std::size_t) noexcept { std::free(memory); }

// The non-throwing forms fail the same way, and every form shares the one
// allocator, so memory from any of them may be freed by any delete.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept
{
    return failing ? nullptr : std::malloc(size ? size : 1);
}
void* operator new[](std::size_t size, const std::nothrow_t& tag) noexcept { return ::operator new(size, tag); }
void operator delete(void* memory, const std::nothrow_t&) noexcept { std::free(memory); }
void operator delete[](void* memory, const std::nothrow_t&) noexcept { std::free(memory); }
