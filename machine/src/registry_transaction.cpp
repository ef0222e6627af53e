/*
 * Ties a store batch to an object's lifetime: the destructor rolls back unless Commit ran, and
 * after a failed begin Commit just returns that error.
 */
#include "machine/registry_transaction.h"

#include "registry_store.h"

namespace machine {

RegistryTransaction::RegistryTransaction() : store_(detail::RegistryStore::ForCurrentRoot())
{
    beginError_ = store_->BeginBatch();
    open_ = beginError_ == 0;
}

RegistryTransaction::~RegistryTransaction()
{
    if (open_)
        store_->EndBatch(false);
}

uint32_t RegistryTransaction::Commit()
{
    if (!open_)
        return beginError_;
    open_ = false;
    return store_->EndBatch(true);
}

}  // namespace machine
