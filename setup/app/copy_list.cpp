// The copy of a silent run: the copy list that CT_WRITE_ITEM_INFO wrote
// under the installing key, copied without a page.
#include "app/setup_app.h"

#include "machine/reg_key.h"
#include "registry/registry.h"

bool CSetupApp::CopyFilesOfCopyList()
{
    const std::string key = env_.RegistryKeys().installing + "\\CopyFiles";
    machine::RegKey list;
    if (list.Open(HKEY_LOCAL_MACHINE, key.c_str()) != 0)
        return true;  // nothing to copy
    // The copy engine that works off the list is not part of this build.
    log_.Write("CT_COPY_FILE : not available");
    return false;
}
