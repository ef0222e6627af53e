/*
 * Logs the refused command's type and reports failure to the caller.
 */
#include "commands/install_records_port.h"

#include "log/log.h"

bool CNoInstallRecords::Unavailable(const CommandRecord& record)
{
    log_.Write("%s : nothing is installed yet", record.type.c_str());
    return false;
}
