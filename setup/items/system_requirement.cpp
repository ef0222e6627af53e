/*
 * Reads the package's limits and message texts once in the constructor, then compares them with
 * the machine. A full check goes through free space, platform and, on request, the USB device; it
 * stops at the first failure after showing the message for it. Without the section there is
 * nothing to check and the full check passes. An unknown free space or a missing device helper
 * counts as passed, so a missing answer does not stop the setup.
 */
#include "items/system_requirement.h"

#include "env/env_text.h"
#include "env/install_env.h"
#include "items/item_entry.h"
#include "machine/disk_space.h"
#include "profile/text.h"
#include "ui/ui_port.h"

#include <algorithm>
#include <limits>
#include <vector>

namespace {

constexpr const char* kSection = "SYSTEM_REQUIREMENT";
constexpr uint32_t kMessageBoxOk = 0;
constexpr size_t kDirectorySize = 260;

constexpr const char* kDefaultNotSupported =
    "This Windows Version is not supported.\r\nThe Setup program will be terminated.";
constexpr const char* kDefaultNoFreeSpace =
    "The available Disk space is not enough. Please increase available disk space about \"%s\" "
    "and try again.";
constexpr const char* kDefaultUsbNotAvailable =
    "USB Devic is not available. Please check the configuration of system and BIOS then USB "
    "device as available status and try again.";

}  // namespace

CSystemRequirement::CSystemRequirement(const CInstallEnv& env, CUiPort& ui)
    : env_(env), ui_(ui), notSupportedText_(kDefaultNotSupported),
      noFreeSpaceText_(kDefaultNoFreeSpace), usbNotAvailableText_(kDefaultUsbNotAvailable)
{
    const CProfileFile& data = env_.DataProfile();
    sectionPresent_ = data.HasSection(kSection);
    // The defaults stay: a required space of 0 lets CheckFreeSpace pass with any figure.
    if (!sectionPresent_)
        return;
    DWORD size = 0;
    if (data.GetNumber(kSection, "FREE_SPACE", size))
        requiredFreeSpace_ = size;
    const struct {
        const char* key;
        std::string* text;
    } texts[] = {{"UNSUPPORTED_OS", &unsupportedPlatforms_},
                 {"MSG_NOT_SUPPORTED_OS", &notSupportedText_},
                 {"MSG_NO_FREE_SPACE", &noFreeSpaceText_},
                 {"MSG_USB_NOT_AVAILABLE", &usbNotAvailableText_}};
    for (const auto& row : texts) {
        // Read into a local first, so a key that cannot be read leaves the built-in text in place.
        std::string value;
        if (data.GetString(kSection, row.key, value))
            *row.text = CutItemText(std::move(value));
    }
}

bool CSystemRequirement::CheckSystemRequirement(bool usbOnly)
{
    if (!sectionPresent_)
        return true;
    if (!CheckFreeSpace({}, true))
        return false;
    if (IsPlatformUnsupported()) {
        ShowRequirementMessage(kNotSupported);
        return false;
    }
    // Without the utility helper there is no device answer, and no answer
    // is no failure.
    if (usbOnly && env_.Bridge().HasEntryPoint("GetDevicePort")) {
        const CModelInfo& model = env_.Model();
        std::vector<std::string> ports;
        int32_t count = 0;
        env_.Bridge().GetDevicePort(model.manufacturer, model.model, model.vidPid, ports, count);
        // Just -1 means failure here; the ports themselves are not looked at.
        if (count == -1) {
            ShowRequirementMessage(kUsbNotAvailable);
            return false;
        }
    }
    return true;
}

// Pieces of the list are separated by blanks and commas.
bool CSystemRequirement::IsPlatformUnsupported() const
{
    const std::string& platform = env_.Paths().osDefine;
    if (platform.empty())
        return false;
    const std::string list(profile_text::Trim(UpperCase(unsupportedPlatforms_), " \"\t", " \"\t"));
    size_t start = 0;
    while (start < list.size()) {
        // For the list "XP, WIN10" the pieces are "XP", an empty one between comma and blank,
        // which is skipped, and "WIN10", whose end is the list's size because no separator
        // follows.
        const size_t end = std::min(list.find_first_of(" ,", start), list.size());
        if (end > start &&
            profile_text::EqualNoCase(std::string_view(list).substr(start, end - start), platform))
            return true;
        start = end + 1;
    }
    return false;
}

// The helper library's figure when it offers one; otherwise the machine's
// own figure for the drive.
uint32_t CSystemRequirement::FreeSpaceMegabytes(const std::string& directory) const
{
    const std::string path = CutItemText(directory, kDirectorySize);
    if (env_.Bridge().HasEntryPoint("GetDiskFreeSpaceZN"))
        return env_.Bridge().GetDiskFreeSpaceZN(path);
    const std::string measured = path.empty() ? env_.Paths().destinationDir : path;
    const auto bytes = machine::FreeDiskSpace(measured);
    if (!bytes)
        return 0;
    // Rounds down: 3000000 bytes are 2 MB. The cap keeps a huge figure from wrapping around, which
    // could make it look like 0 or too little.
    const uint64_t megabytes = *bytes / (1024 * 1024);
    return static_cast<uint32_t>(
        std::min<uint64_t>(megabytes, std::numeric_limits<uint32_t>::max()));
}

bool CSystemRequirement::CheckFreeSpace(const std::string& directory, bool show)
{
    const uint32_t free = FreeSpaceMegabytes(directory);
    // 0 means no figure and passes. With 500 required, 499 fails and 500 passes.
    if (free != 0 && free < requiredFreeSpace_) {
        if (show)
            ShowRequirementMessage(kNoFreeSpace);
        return false;
    }
    return true;
}

std::string CSystemRequirement::RequirementMessage(int kind) const
{
    switch (kind) {
    case kNoFreeSpace: {
        // A requirement of 500 goes into the text as "500MB"; the unit is added here, so the text
        // should not carry one.
        return CutItemText(profile_text::FilledIn(noFreeSpaceText_, {std::to_string(requiredFreeSpace_) + "MB"}));
    }
    case kNotSupported:
        return notSupportedText_;
    case kUsbNotAvailable:
        return usbNotAvailableText_;
    default:
        return {};
    }
}

void CSystemRequirement::ShowRequirementMessage(int kind)
{
    // Relies on the kinds running from kNoFreeSpace to kUsbNotAvailable without a gap; a number
    // outside shows no box.
    if (kind < kNoFreeSpace || kind > kUsbNotAvailable)
        return;
    ui_.ShowMessageBox(RequirementMessage(kind), env_.Model().programName, kMessageBoxOk);
}
