// The entry points of the remote-install library. The job record carries
// an account's password; nothing of it is kept or written anywhere.
#include "common/export.h"
#include "helpers/helper_api.h"

HELPER_EXPORT int32_t DoRemoteInstall(char*, char*) { return 0; }
HELPER_EXPORT int32_t CheckRemoteAdmin(void) { return 0; }
HELPER_EXPORT int32_t CheckLogonUser(void) { return 0; }
