// The messages of the network printer area: COMMON_MESSAGES of the
// configure file, each with one "%s".
#include "printers/network_printer.h"

#include "env/env_text.h"
#include "env/install_env.h"
#include "profile/text.h"
#include "ui/ui_port.h"

namespace {

// The Message enum value is the index into this table, so both keep the same order: kSetIpConfirm
// is 4 and picks FIXED_SETIP_CONFIRM_MSG. The assertion below compares only the number of entries,
// not their order.
constexpr const char* kMessageKeys[] = {"FIXED_UNC_ERROR",         "FIXED_IP_ERROR",          "FIXED_PRINT_NOT_MACHED",
                                        "FIXED_MONITOR_ERROR",     "FIXED_SETIP_CONFIRM_MSG", "FIXED_SETIP_SUCCESS_MSG",
                                        "FIXED_SETIP_FAIL_MSG"};
static_assert(std::size(kMessageKeys) == CNetworkPrinter::kMessageCount);

// This text has no "%s", so an argument finds no place in it; kIpError, for example, shows
// "[COMMON_MESSAGES]" and FIXED_IP_ERROR below it.
std::string MissingMessage(int message) { return std::string("[COMMON_MESSAGES]\r\n") + kMessageKeys[message]; }

}  // namespace

void CNetworkPrinter::ResetMessages()
{
    for (int i = 0; i < kMessageCount; ++i)
        messages_[i] = MissingMessage(i);
}

void CNetworkPrinter::LoadCommonMessages()
{
    // A key that cannot be read gets its fallback again, so a reload keeps no text from an earlier
    // load.
    for (int i = 0; i < kMessageCount; ++i)
        if (!env_.ConfigureProfile().GetString("COMMON_MESSAGES", kMessageKeys[i], messages_[i]))
            messages_[i] = MissingMessage(i);
}

std::string CNetworkPrinter::Formatted(Message message, const std::string& argument) const
{
    return profile_text::FilledIn(messages_[message], {IsolatedRun(argument, env_.Options().rightAlign)});
}

int CNetworkPrinter::Show(Message message, const std::string& argument, uint32_t style)
{
    return ui_.ShowMessageBox(Formatted(message, argument), env_.Model().programName, style);
}
