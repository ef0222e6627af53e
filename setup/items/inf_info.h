// What the installer needs to know of a driver INF file.
#pragma once

#include <string>

class CLog;

class CInfInfo {
public:
    explicit CInfInfo(CLog& log) : log_(log) {}

    // The text of key Class in section Version (at most 259 bytes).
    bool GetClass(const std::string& infPath, std::string& className) const;

private:
    bool ReadClass(const std::string& infPath, std::string& className) const;

    CLog& log_;
};
