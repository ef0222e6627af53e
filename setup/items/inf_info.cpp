/*
 * Gets the device class named in an INF file by parsing the whole file into a local CInfFile and
 * copying out one value; failures, exceptions included, come back as false and leave className as
 * it was.
 */
#include "items/inf_info.h"

#include "items/inf_file.h"
#include "items/item_entry.h"
#include "log/log.h"

bool CInfInfo::GetClass(const std::string& infPath, std::string& className) const
{
    try {
        return ReadClass(infPath, className);
    } catch (...) {
        log_.Write("GPF in  CInfInfo::GetClass()");
        return false;
    }
}

bool CInfInfo::ReadClass(const std::string& infPath, std::string& className) const
{
    CInfFile inf;
    if (const uint32_t error = inf.Read(infPath); error != 0) {
        log_.WriteError(error, "SetupOpenInfFile(%s)", infPath.c_str());
        return false;
    }
    const CInfFile::Line* line = inf.Find("Version", "Class");
    if (line == nullptr)
        return false;
    className = CutItemText(line->value, kItemShortTextSize);
    return true;
}
