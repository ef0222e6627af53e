// What the helper bridge needs to know about the package to find its
// helpers: settings of the data file, its platform variants and how a
// configured file name becomes a full path. The installer environment
// provides it; tests may provide their own.
#pragma once

#include <string>

class CHelperConfig {
public:
    virtual ~CHelperConfig() = default;

    // The value of `key` in `section` of the data file with its macros
    // expanded; false when the section or key is missing.
    virtual bool ReadSetting(const std::string& section, const std::string& key,
                             std::string& value) const = 0;

    // The most specific platform variant of `section` that exists; the name
    // itself when there is none.
    virtual std::string PlatformSection(const std::string& section) const = 0;

    // A full path for a configured file name; empty when `mustExist` is set
    // and the file cannot be opened (which the environment logs).
    virtual std::string ResolveFileName(const std::string& name, bool mustExist) const = 0;
};
