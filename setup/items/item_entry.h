// One install item of the package as the data file describes it, and the
// installer classes from which INF-based items take their commands.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// Check states of an item (DEFAULT_INST_TYPE and the per-setup-type keys).
enum : int32_t {
    kInstallTypeNo = 0,       // not offered, not installed
    kInstallTypeAll = 1,      // always installed, not offered
    kInstallTypeChk = 2,      // offered, checked
    kInstallTypeUnchk = 3,    // offered, unchecked
    kInstallTypeGrayChk = 4,  // offered, checked, not changeable
};

// Values 1, 2 and 4 mean "meant for installation".
inline bool IsMeantForInstall(int32_t installType)
{
    return installType == kInstallTypeAll || installType == kInstallTypeChk ||
           installType == kInstallTypeGrayChk;
}

// REG_WAIT_INT_DATA when the item gives none.
inline constexpr uint32_t kNoWaitRegIntData = 0xFFFF;

// Text fields hold what a 16 KB buffer holds; the language texts 260 bytes.
inline constexpr size_t kItemTextSize = 16384;
inline constexpr size_t kItemShortTextSize = 260;

// The text cut to what a buffer of `size` bytes holds with its NUL.
std::string CutItemText(std::string text, size_t size = kItemTextSize);

struct ITEM_ENTRY {
    std::string Name;  // the item's section name: its identity everywhere
    bool Selected = false;
    bool Installed = false;
    std::string DisplayName;
    std::string InstallDescription;
    std::string RemoveDescription;
    std::string RepairDescription;
    std::string Tooltip;
    std::string InstallCommand;
    std::string InstallParam;
    std::string InstallParam2;
    bool HasInstallParam2 = false;
    std::string UninstallCommand;
    std::string UninstallParam;
    std::string UninstallParam2;
    bool HasUninstallParam2 = false;
    std::string ReinstallCommand;
    std::string ReinstallParam;
    std::string ReinstallParam2;
    bool HasReinstallParam2 = false;
    std::string CopyFiles;
    std::string ItemLanguageSection;
    std::string UnsupportedPlatforms;
    std::string UninstallValueName;
    std::string ReinstallValueName;
    int32_t InstallType = kInstallTypeUnchk;
    uint32_t SuccessReturn = 0;
    std::string WaitFile;
    std::string WaitRegKey;
    std::string WaitRegValue;
    uint32_t WaitRegIntData = kNoWaitRegIntData;
    std::string WaitRegStrData;
    std::string PrinterName;
    std::string DriverName;  // non-empty: a printer-driver item
    std::string ShareName;
    std::string InfFile;
    std::string DestInfFile;
    std::string Inf9x;
    std::string InfNT;
    std::string Inf2K;
    std::string DeviceString;
    bool DefaultPrinter = false;
    bool SharePrinter = false;
    uint16_t LangCode = 0;
    std::string LangAbbr;  // at most 259 bytes
    std::string LangDir;   // at most 259 bytes
    bool FromInstallerClass = false;
    int32_t Index = -1;

    bool IsPrinterDriver() const { return !DriverName.empty(); }
};

struct INSTALLER_CLASS {
    std::string Class;
    std::string Installer;
    // Templates, kept unexpanded: "$INF$", "$SRC_INF$", "$DEST_INF$" and
    // the item's language are put in when an item's commands are built.
    std::string InstallParam;
    std::string UninstallParam;
    std::string ReinstallParam;
};

// The keyword of DEFAULT_INST_TYPE as a check state; "DEVCHK" is not a
// state and gives 0 here (the device check resolves it).
int32_t InstallTypeFromKeyword(const std::string& keyword);
