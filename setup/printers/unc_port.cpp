// Shared printers: a local port named after the printer's UNC path
// ("\\server\printer"), kept only when the shared printer has this
// program's driver or the user accepts it.
#include "printers/network_printer.h"

#include "env/install_env.h"
#include "log/log.h"
#include "machine/errors.h"
#include "machine/spooler.h"
#include "machine/text.h"
#include "printers/my_printer.h"
#include "profile/text.h"
#include "ui/message_box_style.h"

#include <algorithm>

namespace {

// "\\server\share" with a server and a share, nothing after the share.
bool IsUncPrinterPath(const std::string& path)
{
    // Five characters are the shortest path possible, as in "\\a\b".
    if (path.size() < 5 || path.compare(0, 2, "\\\\") != 0)
        return false;
    // In "\\server\kv" this finds the backslash at 8. "\\\share" has it at 2, so the server is
    // empty; in "\\server\" nothing follows it; "\\server\a\b" has another one after it. All three
    // are refused.
    const size_t slash = path.find('\\', 2);
    return slash != std::string::npos && slash > 2 && slash + 1 < path.size() &&
           path.find('\\', slash + 1) == std::string::npos;
}

}  // namespace

// Checks the form of the path, makes sure a port of that name exists, then judges the printer
// behind it with CheckUNCPort. The port has to come first, because a printer is looked up by its
// port name as well as by its share. A refusal takes back a port made here.
bool CNetworkPrinter::ConnectUNC(const std::string& path)
{
    if (!IsUncPrinterPath(path)) {
        Show(kUncError, path, message_box::kIconWarning);
        log_.Write("The UNC path %s names no shared printer", path.c_str());
        return false;
    }
    bool added = false;
    if (!AddUncPort(path, added))
        return false;
    const int checked = CheckUNCPort(path);
    bool accepted = checked == 1;
    if (checked == 0)
        Show(kUncError, path, message_box::kIconWarning);
    else if (checked == 2)
        accepted = !messages_[kNotMatched].empty() &&
                   Show(kNotMatched, path,
                        message_box::kYesNo | message_box::kIconInformation | message_box::kDefaultButton2) ==
                       message_box::kIdYes;
    if (!accepted) {
        if (added)
            RemoveUncPort(path);
        return false;
    }
    // Comes last, so a refused shared printer leaves the recorded network ports as they were.
    DeleteNetPorts();
    return true;
}

// Returns true when the port exists afterwards. `added` is true only if this call made it, which
// tells ConnectUNC whether a refusal may delete it.
bool CNetworkPrinter::AddUncPort(const std::string& path, bool& added)
{
    added = false;
    if (PortExists(path)) {
        log_.Write("(%s) is valid port", path.c_str());
        return true;
    }
    std::unique_ptr<machine::Spooler> spooler;
    std::string why;
    uint32_t error = machine::OpenSpooler(spooler, why);
    if (error == machine::kSuccess) {
        // Recorded before it is made: if the journal refuses, no port is created, so there is none
        // that the journal does not know of.
        if (links_ && links_->portAdded && !links_->portAdded(path)) {
            log_.Write("Add Local Port fail: %s cannot be recorded", path.c_str());
            return false;
        }
        error = spooler->AddPort(path);
    }
    if (error == machine::kSuccess) {
        log_.Write("Add Local Port Success (%s)", path.c_str());
        added = true;
        return true;
    }
    log_.WriteError(error, "Add Local Port");
    // If the spooler could not be opened there may be no object to ask, and the reason is in `why`
    // instead.
    log_.WriteError(error, "%s", spooler ? spooler->lastMessage().c_str() : why.c_str());
    Show(kUncError, path, message_box::kIconWarning);
    return false;
}

// A port ConnectUNC added goes again when the shared printer is refused;
// one that was there before stays.
void CNetworkPrinter::RemoveUncPort(const std::string& path)
{
    // The outcome is not passed on; ConnectUNC answers false whether or not the port could be
    // deleted.
    std::unique_ptr<machine::Spooler> spooler;
    std::string why;
    if (machine::OpenSpooler(spooler, why) == machine::kSuccess)
        spooler->DeletePort(path);
}

// Answers 1 when the driver matches this program's, 2 when it differs or this program's driver
// name is not known, and 0 when the printers cannot be listed or none fits the path.
int CNetworkPrinter::CheckUNCPort(const std::string& name)
{
    // The shared printer is seen through a printer of this machine that
    // prints to it, or whose share it is.
    std::unique_ptr<machine::Spooler> spooler;
    std::string why;
    std::vector<machine::PrinterInfo> printers;
    if (machine::OpenSpooler(spooler, why) != machine::kSuccess || spooler->EnumPrinters(printers) != machine::kSuccess) {
        log_.WriteError(machine::kServerUnavailable, "Open Printer(%s)", name.c_str());
        return 0;
    }
    // "\\server\kv" gives "kv", to be compared with the share names of this machine's printers.
    const std::string share = name.substr(name.find_last_of('\\') + 1);
    const auto shared = std::find_if(printers.begin(), printers.end(), [&](const machine::PrinterInfo& printer) {
        return machine::text::EqualNoCase(printer.portName, name) || machine::text::EqualNoCase(printer.shareName, share);
    });
    if (shared == printers.end()) {
        log_.WriteError(machine::kInvalidPrinterName, "Open Printer(%s)", name.c_str());
        return 0;
    }
    // Upper case comes first because the suffixes below are spelled that way. They are cut
    // wherever they occur, so "KV-100 PCL6" and "KV-100 PS" both become "KV-100".
    std::string driver = profile_text::UpperCase(shared->driverName);
    for (const char* suffix : {" PCL 6", " PCL6", " PS"})
        for (size_t at; (at = driver.find(suffix)) != std::string::npos;)
            driver.erase(at, std::string_view(suffix).size());
    driver = std::string(machine::text::TrimBlanks(driver));
    std::string ours;
    // The shortened name need only be part of this program's driver name, which keeps its own
    // suffix: "KV-100" is found in "KV-100 PCL 6".
    return GetPrinterDriverName(ours) && profile_text::UpperCase(ours).find(driver) != std::string::npos ? 1 : 2;
}

// Takes the driver of the first item, index 0, to stand for the package. On false `name` is left
// untouched.
bool CNetworkPrinter::GetPrinterDriverName(std::string& name) const
{
    PrinterData first;
    if (!printers_.GetPrinterData(0, first) || first.printerName.empty())
        return false;
    name = first.driverName;
    return true;
}

std::vector<machine::SharedPrinter> CNetworkPrinter::SharedPrinters()
{
    std::unique_ptr<machine::Spooler> spooler;
    std::string why;
    std::vector<machine::SharedPrinter> printers;
    uint32_t error = machine::OpenSpooler(spooler, why);
    // `why` already holds the reason if opening failed; a failed listing has to fetch its own from
    // the spooler.
    if (error == machine::kSuccess && (error = spooler->EnumSharedPrinters(printers)) != machine::kSuccess)
        why = spooler->lastMessage();
    if (error != machine::kSuccess) {
        log_.WriteError(error, "The shared printers cannot be listed (%s)", why.c_str());
        // A list that broke off halfway is not handed out. The caller gets an empty one, the same
        // as when nothing is shared, and the log tells the two apart.
        printers.clear();
    }
    return printers;
}
