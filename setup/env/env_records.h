// The plain records of the installer environment.
#pragma once

#include <string>

// One switch per option of the data file's OPTION section.
struct CInstallOptions {
    bool usbOnly = false;
    bool network = false;
    bool wireless = false;
    bool remoteInstall = false;  // set by a command, never read from OPTION
    bool deviceInstall = true;
    bool showInstallError = false;
    bool rightAlign = false;
    bool precreateDialogs = true;
    bool mainOnly = false;
    bool autoPrinterCommand = false;
    bool setSourcePath = false;
    bool usePublicOid = false;
    bool useIpx = false;
    bool stopFirewall = false;
    bool zeru = false;
    bool zeruGiven = false;
};

// The system's directories in Windows form, without trailing backslash.
struct CSystemDirs {
    std::string windows;
    std::string system;
    std::string inf;
    std::string programFiles;
    std::string temp;
    bool is64Bit = false;  // running under 64-bit emulation
};

// The model the package is for (section PROGRAM_INFO of the data file).
struct CModelInfo {
    static constexpr const char* kDefaultProgramName = "Korvane Printer Installer Program";

    std::string manufacturer;  // MFG
    std::string model;         // MDL
    std::string vidPid;        // VIDPID
    std::string programName = kDefaultProgramName;
};

// Where the install records live, below HKEY_LOCAL_MACHINE.
struct CRegistryKeys {
    std::string installing;
    std::string installingHistory;
    std::string installed;
    std::string installedHistory;
    std::string uninstallInfo;
};
