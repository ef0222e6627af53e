#include "env/install_env.h"

#include "env/platform.h"
#include "log/log.h"

namespace {

constexpr const char* kOptionSection = "OPTION";

struct OptionRow {
    const char* key;
    bool CInstallOptions::*member;
    bool offWhenMissing;  // else a missing key leaves the option as it is
    const char* onLine;
    const char* offLine;
};

constexpr OptionRow kOptions[] = {
    {"USB_ONLY", &CInstallOptions::usbOnly, true, "USB ONLY Option is ON", "USB ONLY Option is OFF"},
    {"NETWORK", &CInstallOptions::network, true, "NETWORK Option is ON", "NETWORK Option is OFF"},
    {"WIRELESS", &CInstallOptions::wireless, true, "WIRELESS Option is ON", "WIRELESS Option is OFF"},
    {"DEVICE_INSTALL", &CInstallOptions::deviceInstall, false, "INSTALL DEVICE Option is ON",
     "INSTALL DEVICE Option is OFF"},
    {"SHOW_INST_ERROR", &CInstallOptions::showInstallError, false,
     "SHOW INSTALL ERROR Option is ON", "SHOW INSTALL ERROR Option is OFF"},
    {"RIGHT_ALIGN", &CInstallOptions::rightAlign, true, "RIGHT ALIGN Option is ON",
     "RIGHT ALIGN Option is OFF"},
    {"PRECREATE_DLG", &CInstallOptions::precreateDialogs, false, "PRECREATE DIALOG option is ON",
     "PRECREATE DIALOG option is OFF"},
    {"MAIN_ONLY", &CInstallOptions::mainOnly, false, "JUST MAIN option is ON",
     "JUST MAIN option is OFF"},
    {"AUTO_PRINTER_CMD", &CInstallOptions::autoPrinterCommand, false,
     "AUTO PRINTER COMMAND option is ON", "AUTO PRINTER COMMAND option is OFF"},
    {"SET_SOURCE_PATH", &CInstallOptions::setSourcePath, false, "SET SOURCE PATH option is ON",
     "SET SOURCE PATH option is OFF"},
    {"USE_PUBLIC_OID", &CInstallOptions::usePublicOid, false, "USE PUBLIC OID option is ON",
     "USE PUBLIC OID option is OFF"},
    {"USE_IPX", &CInstallOptions::useIpx, false, "USE IPX option is ON", "USE IPX option is OFF"},
    {"STOP_FIREWALL", &CInstallOptions::stopFirewall, false, "Stop Firewall option is ON",
     "Stop Firewall option is OFF"},
    {"ZERU", &CInstallOptions::zeru, false, "ZERU option is ON", "ZERU option is OFF"},
};

// Right-to-left layout needs a system that has it: not Windows 95 and its
// service releases, nor NT 3 and 4.
bool SystemLacksRightToLeft()
{
    uint32_t code = 0;
    uint32_t family = 0;
    if (!GetPlatformCode(code, family))
        return false;
    return code == 3 || code == 4 || code == 5 || code == 11 || code == 12;
}

}  // namespace

void CInstallEnv::ReadOptions()
{
    std::string variant;
    if (!data_.FindPlatformSection(kOptionSection, variant)) {
        log_.Write("Get Option fail");
        variant.clear();
    }
    for (const OptionRow& row : kOptions) {
        DWORD value = 0;
        const bool present = data_.GetNumber(variant.c_str(), row.key, value) ||
                             data_.GetNumber(kOptionSection, row.key, value);
        if (!present && !row.offWhenMissing)
            continue;
        bool on = present && value != 0;
        if (row.member == &CInstallOptions::rightAlign && SystemLacksRightToLeft())
            on = false;
        options_.*row.member = on;
        if (row.member == &CInstallOptions::zeru)
            options_.zeruGiven = true;
        log_.Write("%s", on ? row.onLine : row.offLine);
    }
}
