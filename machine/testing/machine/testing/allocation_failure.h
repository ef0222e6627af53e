// Makes every operator new on the calling thread throw std::bad_alloc while
// an AllocationFailure exists, so tests can drive the out-of-memory paths of
// a module boundary. Link the machine_allocation_failure library, which
// replaces the global operator new of the test program.
#pragma once

class AllocationFailure {
public:
    AllocationFailure();
    ~AllocationFailure();
    AllocationFailure(const AllocationFailure&) = delete;
    AllocationFailure& operator=(const AllocationFailure&) = delete;
};
