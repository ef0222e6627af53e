// The copy of a silent run: the copy list that CT_WRITE_ITEM_INFO wrote
// under the installing key, copied without a page.
#include "app/setup_app.h"

bool CSetupApp::CopyFilesOfCopyList()
{
    // The copy engine that works off the list is not part of this build;
    // the list's writer has logged each section it could not take.
    return !copyWanted_;
}
