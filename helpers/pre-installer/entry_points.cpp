// The entry point of the pre-installer library.
#include "common/export.h"
#include "helpers/helper_api.h"

HELPER_EXPORT int32_t Preinstall(const char*, void*) { return 1; }
