// The package's system requirements (section SYSTEM_REQUIREMENT of the data
// file): free disk space, platforms it must not run on, a USB device. A
// short-lived object: built, asked, dropped; it reads the data file each
// time it is built.
#pragma once

#include <cstdint>
#include <string>

class CInstallEnv;
class CUiPort;

class CSystemRequirement {
public:
    enum MessageKind : int { kNoFreeSpace = 1, kNotSupported = 2, kUsbNotAvailable = 3 };

    CSystemRequirement(const CInstallEnv& env, CUiPort& ui);

    // Free space, platform and (with `usbOnly`) the USB device; a failed
    // check shows its message. True without the section.
    bool CheckSystemRequirement(bool usbOnly);
    // Whether the drive of `directory` (empty: the destination directory)
    // has the required free space; shows the message when asked.
    bool CheckFreeSpace(const std::string& directory, bool show);
    void ShowRequirementMessage(int kind);

    bool SectionPresent() const { return sectionPresent_; }
    uint32_t RequiredFreeSpace() const { return requiredFreeSpace_; }
    // The free space in megabytes as the check sees it; 0 = no figure.
    uint32_t FreeSpaceMegabytes(const std::string& directory) const;
    // The text that ShowRequirementMessage shows for the kind.
    std::string RequirementMessage(int kind) const;

private:
    bool IsPlatformUnsupported() const;

    const CInstallEnv& env_;
    CUiPort& ui_;
    uint32_t requiredFreeSpace_ = 0;
    std::string unsupportedPlatforms_;
    std::string notSupportedText_;
    std::string noFreeSpaceText_;
    std::string usbNotAvailableText_;
    bool sectionPresent_ = false;
};
