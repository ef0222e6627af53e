// Several registry writes made as one change of the store.
#pragma once

#include <cstdint>
#include <memory>

namespace machine {

namespace detail {
class RegistryStore;
}

// While it lives, the registry writes of this thread (through the C API or
// RegKey) are one transaction of the current root's store: Commit keeps
// them all, and without Commit none of them is kept. A write that fails
// inside it may leave part of its change in the transaction: after a
// failed write, end it without Commit. Registry calls of
// other threads wait until it ends, so keep it short. When the store
// cannot start a transaction (busy past its timeout), the writes are made
// one by one as without it and Commit reports that error.
class RegistryTransaction {
public:
    RegistryTransaction();
    ~RegistryTransaction();
    RegistryTransaction(const RegistryTransaction&) = delete;
    RegistryTransaction& operator=(const RegistryTransaction&) = delete;

    // 0, or the store's error; the transaction is over either way.
    uint32_t Commit();

private:
    std::shared_ptr<detail::RegistryStore> store_;
    uint32_t beginError_ = 0;
    bool open_ = false;
};

}  // namespace machine
