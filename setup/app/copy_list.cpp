// The copy of a silent run: the copy list that CT_WRITE_ITEM_INFO wrote
// under the installing key, copied without a page.
#include "app/setup_app.h"

#include "machine/reg_key.h"
#include "machine/registry.h"

bool CSetupApp::CopyFilesOfCopyList()
{
    // A package without copy sections writes no list: there is nothing to
    // copy, and its items still run.
    const std::string list = env_.RegistryKeys().installing + "\\CopyFiles";
    machine::RegKey key;
    if (key.Open(MKEY_LOCAL_MACHINE, list.c_str()) != 0)
        return true;
    return commands_.CopyEngine().CopyAll(list);
}
