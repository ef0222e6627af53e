/*
 * Keeps the installer's list of printer records and carries their settings over to the machine's
 * spooler. Items enter the list through Add; PrinterItemInstalled then finds or makes the printer
 * for an item and stores its actual name in the record's machineName. The Apply methods run over
 * the list afterwards, look up each printer's present name and go through SetDefaultPrinter,
 * SetPrinterPort, SetPrinterName or SharePrinter. Changes to a printer's own settings pass an
 * ownership check first, so printers of other drivers are left alone. Where the links_ callbacks
 * are set, they are told of a new driver, printer name or default before the spooler is, and a
 * refusal stops the step.
 */
#include "printers/my_printer.h"

#include "env/install_env.h"
#include "log/log.h"
#include "machine/errors.h"
#include "machine/spooler.h"
#include "profile/text.h"

#include <algorithm>
#include <cctype>
#include <functional>

namespace {

// Appends `name` and its zero byte to a list of at most 16 KB; false when
// it would pass the end.
bool AppendToList(std::string& list, const std::string& name)
{
    // The zero byte counts towards the limit, so a name that fills the list exactly still fits. A
    // refused name leaves the list as it was.
    if (list.size() + name.size() + 1 > CMyPrinter::kListSize)
        return false;
    list += name;
    list += '\0';
    return true;
}

}  // namespace

CMyPrinter::CMyPrinter(CInstallEnv& env) : env_(env), log_(env.Log())
{
    ClearPrinters();
}

CMyPrinter::~CMyPrinter() = default;

// Clears the name first because MyGetDefaultPrinter leaves its argument alone when it fails. An
// empty result therefore means that no default printer could be read.
void CMyPrinter::RememberStartDefault()
{
    startDefault_.clear();
    MyGetDefaultPrinter(startDefault_);
}

// ---- the list ----

bool CMyPrinter::ClearPrinters()
{
    for (PrinterData& record : records_)
        record = PrinterData{};
    count_ = 0;
    return true;
}

// Copies the record into the next slot and overwrites its number with the slot's index, so the
// third record gets number 2 whatever the caller had put there. PutPrinterData relies on that
// number to find the slot again.
bool CMyPrinter::AddPrinter(const PrinterData* record)
{
    if (record == nullptr || count_ >= kMaxPrinters)
        return false;
    records_[count_] = *record;
    records_[count_].number = count_;
    ++count_;
    return true;
}

void CMyPrinter::Add(const ItemPrinterRecord& item)
{
    PrinterData record;
    record.driverName = item.driverName;
    record.printerName = item.printerName;
    record.port = item.portName;
    record.infFile = item.destInfFile;
    record.sourceInfFile = item.sourceInfFile;
    record.shareName = item.shareName;
    record.portText = item.portText;
    record.isDefault = item.defaultPrinter;
    record.share = item.sharePrinter;
    record.setPort = item.portKnown;
    record.itemIndex = item.itemIndex;
    AddPrinter(&record);
}

// The limit is the size of the array, not the number of records in use: a position beyond the last
// record but inside the array still returns true, with what that slot holds. Outside the array the
// caller gets a blank record whose number and item index are 0.
bool CMyPrinter::GetPrinterData(int position, PrinterData& record) const
{
    if (position < 0 || position >= kMaxPrinters) {
        record = PrinterData{};
        record.number = record.itemIndex = 0;
        return false;
    }
    record = records_[position];
    return true;
}

// Writes the record back to the slot its number names, as GetPrinterData handed it out. The count
// does not change, so this replaces records and does not add them.
bool CMyPrinter::PutPrinterData(const PrinterData& record)
{
    if (record.number < 0 || record.number >= kMaxPrinters)
        return false;
    records_[record.number] = record;
    return true;
}

bool CMyPrinter::SetAllPorts(const std::string& port, bool setPort)
{
    if (port.empty())
        return false;
    allPorts_ = port.substr(0, kNameSize - 1);
    log_.Write("Set all printer port as %s , %d", allPorts_.c_str(), setPort ? 1 : 0);
    for (int i = 0; i < count_; ++i) {
        records_[i].port = port;
        records_[i].setPort = setPort;
    }
    return true;
}

void CMyPrinter::ClearSetPort()
{
    for (PrinterData& record : records_)
        record.setPort = false;
}

bool CMyPrinter::MarkPrinterFound(const std::string& driverName)
{
    for (int i = 0; i < count_; ++i)
        if (profile_text::EqualNoCase(records_[i].driverName, driverName)) {
            records_[i].found = true;
            return true;
        }
    return false;
}

bool CMyPrinter::RenamePrinterRecord(const std::string& currentName, const std::string& newName)
{
    for (int i = 0; i < count_; ++i)
        if (!records_[i].printerName.empty() && profile_text::EqualNoCase(records_[i].printerName, currentName)) {
            records_[i].printerName = newName;
            return true;
        }
    return false;
}

// Looks first at the drivers of the records already found, then at the machine's printers. A match
// with ownName is not a clash, so a printer may keep the name it has. When the spooler cannot be
// reached or listed, only the records decide.
bool CMyPrinter::IsPrinterNameUsed(const std::string& name, const std::string& ownName) const
{
    const auto usedBy = [&](const std::string& other) {
        return profile_text::EqualNoCase(other, name) && !profile_text::EqualNoCase(other, ownName);
    };
    for (int i = 0; i < count_; ++i)
        if (records_[i].found && usedBy(records_[i].driverName))
            return true;
    machine::Spooler* spooler = SystemSpooler();
    std::vector<machine::PrinterInfo> printers;
    if (!spooler || spooler->EnumPrinters(printers) != machine::kSuccess)
        return false;
    // The spooler may keep a printer under a changed form of the name asked for, so both names are
    // converted before they are compared with its list.
    const std::string systemName = spooler->SystemName(name);
    const std::string ownSystemName = spooler->SystemName(ownName);
    return std::any_of(printers.begin(), printers.end(), [&](const machine::PrinterInfo& printer) {
        return profile_text::EqualNoCase(printer.printerName, systemName) &&
               !profile_text::EqualNoCase(printer.printerName, ownSystemName);
    });
}

bool CMyPrinter::GetPort(int32_t itemIndex, std::string& port) const
{
    const PrinterData* record = FindByItem(itemIndex);
    if (record == nullptr)
        return false;
    port = record->port;
    return true;
}

std::string CMyPrinter::GetDefaultPrinterName() const
{
    for (int i = 0; i < count_; ++i)
        if (records_[i].isDefault)
            return records_[i].printerName;
    return {};
}

// Prefers the name the printer really got on the machine, which differs from the driver name after
// a clash or a rename. Without a default record that has a driver name, the first slot's printer
// name is returned, and that slot exists even when the list is empty.
std::string CMyPrinter::GetDefaultDriverName() const
{
    for (int i = 0; i < count_; ++i)
        if (records_[i].isDefault && !records_[i].driverName.empty())
            return records_[i].machineName.empty() ? records_[i].driverName : records_[i].machineName;
    return records_[0].printerName;
}

// Collects the printer names of the found records as zero-terminated strings, one after another.
// The result is the number of names, or -1 when the next one does not fit; the list then still
// holds those that did.
int CMyPrinter::MyGetInstalledPrinter(std::string& list) const
{
    list.clear();
    int number = 0;
    for (int i = 0; i < count_; ++i) {
        if (records_[i].driverName.empty() || !records_[i].found)
            continue;
        if (!AppendToList(list, records_[i].printerName))
            return -1;
        ++number;
    }
    return number;
}

std::vector<CMyPrinter::PrinterRow> CMyPrinter::Rows() const
{
    std::vector<PrinterRow> rows;
    for (int i = 0; i < count_; ++i) {
        const PrinterData& record = records_[i];
        rows.push_back({record.itemIndex, record.printerName, record.port, record.isDefault, record.share,
                        record.shareName});
    }
    return rows;
}

std::string CMyPrinter::PrinterNameFor(int32_t itemIndex) const
{
    const PrinterData* record = FindByItem(itemIndex);
    return record ? record->printerName : std::string();
}

std::string CMyPrinter::CommandParams(const ITEM_ENTRY& entry, int32_t itemIndex, bool uninstall) const
{
    std::string text;
    const bool built = uninstall ? GetUninstallParam(itemIndex, text) : GetInstallParam(itemIndex, text, entry.LangAbbr);
    return built ? text : std::string();
}

// Builds the INF path in quotes followed by switches whose values touch them, such as "x.inf"
// /M"model" /V"id" /L"en" /N"name" /D /S"share" /P"FILE:". /D and /S appear only for a default or
// shared printer. An empty language argument falls back to the environment's language, and without
// a chosen port the printer is sent to FILE:.
bool CMyPrinter::GetInstallParam(int32_t itemIndex, std::string& text, const std::string& languageAbbr) const
{
    const PrinterData* record = FindByItem(itemIndex);
    if (record == nullptr)
        return false;
    const CModelInfo& model = env_.Model();
    const auto quoted = [](const std::string& value) { return "\"" + value + "\""; };
    text = quoted(record->infFile) + " /M" + quoted(model.model) + " /V" + quoted(model.vidPid) + " /L" +
           quoted(languageAbbr.empty() ? env_.Language().abbreviation : languageAbbr) + " /N" + quoted(record->printerName);
    if (record->isDefault)
        text += " /D";
    if (record->share)
        text += " /S" + quoted(record->shareName);
    text += " /P" + quoted(record->setPort ? record->port : std::string("FILE:"));
    return true;
}

bool CMyPrinter::GetUninstallParam(int32_t itemIndex, std::string& text) const
{
    const PrinterData* record = FindByItem(itemIndex);
    if (record == nullptr)
        return false;
    text = "\"" + record->infFile + "\" /U";
    return true;
}

PrinterData* CMyPrinter::FindByItem(int32_t itemIndex)
{
    for (int i = 0; i < count_; ++i)
        if (records_[i].itemIndex == itemIndex)
            return &records_[i];
    return nullptr;
}

const PrinterData* CMyPrinter::FindByItem(int32_t itemIndex) const
{
    // The other overload only searches, so casting const away modifies nothing and the search is
    // written once.
    return const_cast<CMyPrinter*>(this)->FindByItem(itemIndex);
}

// ---- the machine's printers ----

machine::Spooler* CMyPrinter::SystemSpooler() const
{
    // The spooler is opened at first use and kept for later calls. After a failure the pointer is
    // reset, so the next call tries again, and callers have to handle a null result.
    if (spooler_)
        return spooler_.get();
    std::string why;
    if (const uint32_t error = machine::OpenSpooler(spooler_, why)) {
        log_.WriteError(error, "Open spooler fail: %s", why.c_str());
        spooler_.reset();
    }
    return spooler_.get();
}

void CMyPrinter::LogSpoolerFailure(uint32_t error, const machine::Spooler& spooler) const
{
    log_.WriteError(error, "%s", spooler.lastMessage().c_str());
}

bool CMyPrinter::SameName(const machine::Spooler& spooler, const std::string& a, const std::string& b) const
{
    return profile_text::EqualNoCase(spooler.SystemName(a), spooler.SystemName(b));
}

// Compares by the spooler's form of the name, ignoring case. The result points into the caller's
// vector and is good only as long as that vector is neither changed nor destroyed. An empty name
// finds nothing, which lets callers pass a machineName that is not set yet.
const machine::PrinterInfo* CMyPrinter::FindPrinter(const machine::Spooler& spooler,
                                                    const std::vector<machine::PrinterInfo>& printers,
                                                    const std::string& name) const
{
    if (name.empty())
        return nullptr;
    const std::string systemName = spooler.SystemName(name);
    const auto found = std::find_if(printers.begin(), printers.end(), [&](const machine::PrinterInfo& printer) {
        return profile_text::EqualNoCase(printer.printerName, systemName);
    });
    return found == printers.end() ? nullptr : &*found;
}

// The names a printer may have been given: the name itself, then the
// copies a clash with another printer's name leaves ("<name> (2)" ...).
static std::vector<std::string> NameAndCopies(const std::string& name)
{
    // For "Laser" this gives "Laser", "Laser (2)", "Laser (3)" and so on up to kMaxCopyNumber.
    // Searching for a printer and choosing a free name both use this order, so a copy made here
    // can be found again.
    std::vector<std::string> names{name};
    for (int copy = 2; copy <= CMyPrinter::kMaxCopyNumber; ++copy)
        names.push_back(name + " (" + std::to_string(copy) + ")");
    return names;
}

// Finds which of the machine's printers belongs to the record. A known machineName wins if it
// still exists; otherwise the driver name and then the printer name are tried with their copies,
// and the driver has to match. If "Laser" uses another driver but "Laser (2)" uses this record's,
// the result is "Laser (2)". An empty result means there is none.
std::string CMyPrinter::OwnPrinterName(const machine::Spooler& spooler,
                                       const std::vector<machine::PrinterInfo>& printers,
                                       const PrinterData& record) const
{
    if (FindPrinter(spooler, printers, record.machineName))
        return record.machineName;
    for (const std::string* base : {&record.driverName, &record.printerName}) {
        if (base->empty())
            continue;
        for (const std::string& name : NameAndCopies(*base)) {
            const machine::PrinterInfo* printer = FindPrinter(spooler, printers, name);
            if (printer && profile_text::EqualNoCase(printer->driverName, record.driverName))
                return name;
        }
    }
    return {};
}

// A candidate is free when no printer has it or when it is the printer's own present name; without
// the second case, renaming a printer to the name it already has would push it on to a copy name.
// Returns an empty string when the name and its copies are all taken.
std::string CMyPrinter::FreeName(const machine::Spooler& spooler, const std::vector<machine::PrinterInfo>& printers,
                                 const std::string& name, const std::string& own) const
{
    for (const std::string& candidate : NameAndCopies(name))
        if (!FindPrinter(spooler, printers, candidate) || (!own.empty() && SameName(spooler, candidate, own)))
            return candidate;
    return {};
}

bool CMyPrinter::ListPrinters(machine::Spooler& spooler, std::vector<machine::PrinterInfo>& printers) const
{
    if (const uint32_t error = spooler.EnumPrinters(printers)) {
        LogSpoolerFailure(error, spooler);
        return false;
    }
    return true;
}

// Lists the printers anew at each call, because an earlier step may have renamed them. Callers may
// pass the empty result straight on: the setters refuse an empty printer name.
std::string CMyPrinter::CurrentName(const PrinterData& record) const
{
    machine::Spooler* spooler = SystemSpooler();
    std::vector<machine::PrinterInfo> printers;
    if (!spooler || !ListPrinters(*spooler, printers))
        return {};
    const std::string name = OwnPrinterName(*spooler, printers, record);
    if (name.empty())
        log_.Write("No printer of the driver %s is on the machine: its settings are not applied",
                   record.driverName.c_str());
    return name;
}

// A printer counts as this installation's when it uses the driver of a record or bears the machine
// name stored in one. Either is enough.
bool CMyPrinter::IsOwnPrinter(const machine::Spooler& spooler, const machine::PrinterInfo& printer) const
{
    for (int i = 0; i < count_; ++i)
        if (profile_text::EqualNoCase(printer.driverName, records_[i].driverName) ||
            (!records_[i].machineName.empty() && SameName(spooler, printer.printerName, records_[i].machineName)))
            return true;
    return false;
}

// Makes sure the item's printer exists. A printer that is already there is adopted; otherwise a
// free name is chosen and checked, the driver is added if missing, the new name is reported
// through the callback, and only then is the printer created. machineName is set only once the
// printer is there.
bool CMyPrinter::PrinterItemInstalled(int32_t itemIndex)
{
    PrinterData* record = FindByItem(itemIndex);
    if (record == nullptr)
        return false;
    record->found = true;
    machine::Spooler* spooler = SystemSpooler();
    std::vector<machine::PrinterInfo> printers;
    if (!spooler || !ListPrinters(*spooler, printers))
        return false;
    if (const std::string own = OwnPrinterName(*spooler, printers, *record); !own.empty()) {
        record->machineName = own;
        return true;  // the driver installer, or an earlier run, made it
    }
    // A printer of that name with another driver is someone else's: it
    // stays as it is, and this one gets the next free copy name.
    const std::string name = FreeName(*spooler, printers, record->driverName, {});
    if (name.empty() || !machine::IsValidPrinterName(name)) {
        log_.Write("The printer name \"%s\" is refused by the spooler",
                   (name.empty() ? record->driverName : name).c_str());
        return false;
    }
    if (name != record->driverName)
        log_.Write("The printer %s has another driver and is left as it is; this printer is made as %s",
                   record->driverName.c_str(), name.c_str());
    bool driverAdded = false;
    if (!AddItemDriver(*spooler, *record, driverAdded))
        return false;
    std::string uri;
    machine::PrinterInfo printer;
    printer.printerName = name;
    printer.driverName = record->driverName;
    // The wanted port is used only if it was chosen and a device URI can be formed for it.
    // Otherwise the printer is still made, but on FILE:.
    printer.portName = record->setPort && machine::DeviceUriForPort(record->port, uri) ? record->port : "FILE:";
    if (spooler->SystemName(printer.printerName) != printer.printerName)
        log_.Write("The printer %s is named %s by the spooler", printer.printerName.c_str(),
                   spooler->SystemName(printer.printerName).c_str());
    // The name is reported before the spooler acts, so no printer is created that could not be
    // recorded. Without a callback it counts as recorded. A refused report leaves the error at
    // success, and so both values are tested below.
    const bool recorded = !links_.printerAdded || links_.printerAdded(printer.printerName);
    const uint32_t error = recorded ? spooler->AddPrinter(printer) : machine::kSuccess;
    if (!recorded || error) {
        log_.Write("Add printer %s fail%s", printer.printerName.c_str(), recorded ? "" : ": it cannot be recorded");
        if (error)
            LogSpoolerFailure(error, *spooler);
        // Only a driver added by this call is taken out again; one that was there before may serve
        // other printers.
        if (driverAdded)  // nothing of the printer stays
            spooler->DeletePrinterDriver(record->driverName);
        return false;
    }
    record->machineName = name;
    log_.Write("Add printer %s success (port %s)", printer.printerName.c_str(), printer.portName.c_str());
    return true;
}

// Returns true both when the driver was already there and when it has just been added. The added
// flag tells the two apart, and PrinterItemInstalled needs it to know what to undo.
bool CMyPrinter::AddItemDriver(machine::Spooler& spooler, const PrinterData& record, bool& added)
{
    added = false;
    std::vector<machine::DriverInfo> drivers;
    spooler.EnumPrinterDrivers(drivers);
    if (std::any_of(drivers.begin(), drivers.end(), [&](const machine::DriverInfo& driver) {
            return profile_text::EqualNoCase(driver.name, record.driverName);
        }))
        return true;
    machine::DriverInfo driver;
    driver.name = record.driverName;
    // The install copy's INF where the item has one, else the package's.
    driver.dataFile = DriverDataFile(record.infFile, record.driverName);
    if (driver.dataFile.empty())
        driver.dataFile = DriverDataFile(record.sourceInfFile, record.driverName);
    if (links_.driverAdded && !links_.driverAdded(driver.name)) {
        log_.Write("Add printer driver %s fail: it cannot be recorded", driver.name.c_str());
        return false;
    }
    if (const uint32_t error = spooler.AddPrinterDriver(driver)) {
        LogSpoolerFailure(error, spooler);
        return false;
    }
    added = true;
    return true;
}

bool CMyPrinter::SetDefaultPrinter(const std::string& name)
{
    if (name.empty())
        return false;
    machine::Spooler* spooler = SystemSpooler();
    std::string previous;
    // If the printer already is the default, nothing is reported or changed. This comparison is
    // exact, unlike the case-blind ones elsewhere.
    if (spooler && spooler->GetDefaultPrinter(previous) == machine::kSuccess && previous == name)
        return true;
    // The callback gets the previous default's name while that is still in force; after the change
    // it could no longer be read from the spooler.
    if (spooler && links_.defaultChanging && !links_.defaultChanging(previous)) {
        log_.Write("Set Default Printer (%s) fail: the change cannot be recorded", name.c_str());
        return false;
    }
    const uint32_t error = spooler ? spooler->SetDefaultPrinter(name) : machine::kServerUnavailable;
    if (error != machine::kSuccess) {
        if (spooler)
            LogSpoolerFailure(error, *spooler);
        log_.Write("Set Default Printer (%s) fail", name.c_str());
        return false;
    }
    log_.Write("Set Default Printer (%s) Success", name.c_str());
    return true;
}

// If several found records are marked as default, the last one is used. The result says whether
// such a record exists, not whether the spooler accepted it: a failure there is only logged.
bool CMyPrinter::ApplyDefault(bool afterInstall)
{
    const PrinterData* chosen = nullptr;
    for (int i = 0; i < count_; ++i)
        if (records_[i].isDefault && records_[i].found)
            chosen = &records_[i];
    if (chosen == nullptr)
        return false;
    if (const std::string name = CurrentName(*chosen); !name.empty())
        SetDefaultPrinter(name);
    if (!afterInstall)
        CopyOemInf(chosen->infFile, chosen->portText);
    return true;
}

// Each port is set on the printer's present machine name, not on the name in the record. When no
// printer is found, the empty name makes SetPrinterPort return false, which leads to the log line
// here. One failure does not stop the others.
bool CMyPrinter::ApplyPorts()
{
    for (int i = 0; i < count_; ++i) {
        const PrinterData& record = records_[i];
        if (record.setPort && !SetPrinterPort(CurrentName(record), record.port))
            log_.Write("Set %s printer port to %s => fail", record.driverName.c_str(), record.port.c_str());
    }
    return true;
}

bool CMyPrinter::ApplyNames()
{
    for (int i = 0; i < count_; ++i)
        if (records_[i].found && !records_[i].printerName.empty())
            ApplyName(records_[i]);
    return true;
}

// The printer takes the record's printer name, or the next free copy name
// when another printer has it; the record then holds the name it got.
void CMyPrinter::ApplyName(PrinterData& record)
{
    machine::Spooler* spooler = SystemSpooler();
    std::vector<machine::PrinterInfo> printers;
    if (!spooler || !ListPrinters(*spooler, printers))
        return;
    const std::string current = OwnPrinterName(*spooler, printers, record);
    if (current.empty()) {
        log_.Write("No printer of the driver %s is on the machine: it is not named %s", record.driverName.c_str(),
                   record.printerName.c_str());
        return;
    }
    // Passing the current name lets the printer keep it. If the record wants "Office" and another
    // printer has that name, the result is "Office (2)", even when this printer already bears it
    // from an earlier run.
    const std::string name = FreeName(*spooler, printers, record.printerName, current);
    if (name.empty()) {
        log_.Write("The printer name %s and its copies are other printers': %s keeps its name",
                   record.printerName.c_str(), current.c_str());
        return;
    }
    if (name != record.printerName)
        log_.Write("The printer name %s is another printer's, which is left as it is; this printer is named %s",
                   record.printerName.c_str(), name.c_str());
    // The record takes the new name only after the spooler has accepted it, so a failed rename
    // leaves the requested name in place.
    if (SetPrinterName(current, name))
        record.printerName = name;
}

bool CMyPrinter::ApplyShares()
{
    for (int i = 0; i < count_; ++i)
        if (records_[i].share && records_[i].found && !records_[i].shareName.empty())
            SharePrinter(CurrentName(records_[i]), records_[i].shareName);
    return true;
}

// Reads a printer and refuses it unless IsOwnPrinter accepts it. The port, name and share setters
// all come through here, which keeps them off other people's printers.
bool CMyPrinter::ReadOwnPrinter(machine::Spooler& spooler, const std::string& printer,
                                machine::PrinterInfo& info) const
{
    if (const uint32_t error = spooler.GetPrinter(printer, info)) {
        log_.WriteError(error, "%s", printer.c_str());
        log_.WriteError(error, "%s", spooler.lastMessage().c_str());
        return false;
    }
    if (!IsOwnPrinter(spooler, info)) {
        log_.Write("The printer %s has the driver %s, not this installation's: it is left as it is", printer.c_str(),
                   info.driverName.c_str());
        return false;
    }
    return true;
}

bool CMyPrinter::ChangeOwnPrinter(machine::Spooler& spooler, const std::string& printer,
                                  const std::function<void(machine::PrinterInfo&)>& change) const
{
    machine::PrinterInfo info;
    if (!ReadOwnPrinter(spooler, printer, info))
        return false;
    // The change is made on the data just read and the whole set is written back, so fields the
    // callback does not touch keep their values.
    change(info);
    if (const uint32_t error = spooler.SetPrinter(printer, info)) {
        log_.WriteError(error, "%s", printer.c_str());
        log_.WriteError(error, "%s", spooler.lastMessage().c_str());
        return false;
    }
    return true;
}

bool CMyPrinter::SetPrinterPort(const std::string& printer, const std::string& port)
{
    if (printer.empty() || port.empty())
        return false;
    machine::Spooler* spooler = SystemSpooler();
    if (!spooler ||
        !ChangeOwnPrinter(*spooler, printer, [&](machine::PrinterInfo& info) { info.portName = port; }))
        return false;
    log_.Write("Set %s Printer port as %s successfully!", printer.c_str(), port.c_str());
    return true;
}

bool CMyPrinter::SetPrinterName(const std::string& printer, const std::string& newName)
{
    if (printer.empty() || newName.empty())
        return false;
    // Names that differ only in case count as equal, so such a rename returns success without
    // reaching the spooler.
    if (profile_text::EqualNoCase(printer, newName))
        return true;
    machine::Spooler* spooler = SystemSpooler();
    if (!spooler)
        return false;
    if (!machine::IsValidPrinterName(newName)) {
        log_.Write("The printer name \"%s\" is refused by the spooler", newName.c_str());
        return false;
    }
    machine::PrinterInfo own;
    if (!ReadOwnPrinter(*spooler, printer, own))
        return false;
    // The new name must be free: the journal entry made for it would take
    // a printer of that name away at removal.
    const bool sameName = SameName(*spooler, printer, newName);
    machine::PrinterInfo holder;
    // Here the invalid-name error is the wanted answer: no printer has the new name. When both
    // names are the same to the spooler, a lookup would find this very printer, so it is skipped
    // and the name taken as free. Any other error leaves the question open, and the rename is
    // refused.
    if (const uint32_t lookup = sameName ? machine::kInvalidPrinterName : spooler->GetPrinter(newName, holder);
        lookup != machine::kInvalidPrinterName) {
        if (lookup == machine::kSuccess)
            log_.Write("The printer name %s is another printer's: %s keeps its name", newName.c_str(), printer.c_str());
        else
            LogSpoolerFailure(lookup, *spooler);
        return false;
    }
    if (spooler->SystemName(newName) != newName)
        log_.Write("The printer %s is named %s by the spooler", newName.c_str(), spooler->SystemName(newName).c_str());
    // The new name is journaled first: a rename cut short leaves an entry
    // whose undo finds nothing, a finished one a printer that removal finds.
    if (links_.printerAdded && !sameName && !links_.printerAdded(newName)) {
        log_.Write("Set %s Printer name as %s fail: it cannot be recorded", printer.c_str(), newName.c_str());
        return false;
    }
    if (!ChangeOwnPrinter(*spooler, printer, [&](machine::PrinterInfo& info) { info.printerName = newName; }))
        return false;
    // Records that pointed to the old name must follow the rename, or OwnPrinterName would no
    // longer find the printer by its machineName. This runs only after the spooler has made the
    // change.
    for (PrinterData& record : records_)
        if (!record.machineName.empty() && SameName(*spooler, record.machineName, printer))
            record.machineName = newName;
    log_.Write("Set %s Printer name as %s successfully!", printer.c_str(), newName.c_str());
    return true;
}

bool CMyPrinter::SharePrinter(const std::string& printer, const std::string& shareName)
{
    if (printer.empty() || shareName.empty())
        return false;
    machine::Spooler* spooler = SystemSpooler();
    if (!spooler || !ChangeOwnPrinter(*spooler, printer, [&](machine::PrinterInfo& info) {
            info.shareName = shareName;
            // The share name and the shared bit are set together, and the other attribute bits are
            // kept.
            info.attributes |= machine::kPrinterAttributeShared;
        }))
        return false;
    log_.Write("Share %s Printer with %s share name successfully!", printer.c_str(), shareName.c_str());
    return true;
}

// Returns -1 both when the printers cannot be listed and when their names do not fit the list,
// while 0 means that the machine has none.
int CMyPrinter::MyGetPrinterInPC(std::string& list) const
{
    list.clear();
    machine::Spooler* spooler = SystemSpooler();
    std::vector<machine::PrinterInfo> printers;
    if (!spooler || spooler->EnumPrinters(printers) != machine::kSuccess)
        return -1;
    int number = 0;
    for (const machine::PrinterInfo& printer : printers) {
        if (printer.printerName.empty())
            continue;
        if (!AppendToList(list, printer.printerName))
            return -1;
        ++number;
    }
    return number;
}

// Leaves name untouched on failure, also when the spooler reports an empty default. A longer name
// is cut to kNameSize - 1 characters.
bool CMyPrinter::MyGetDefaultPrinter(std::string& name) const
{
    machine::Spooler* spooler = SystemSpooler();
    std::string found;
    if (!spooler || spooler->GetDefaultPrinter(found) != machine::kSuccess || found.empty())
        return false;
    name = found.substr(0, kNameSize - 1);
    return true;
}

bool CMyPrinter::GetPortList(std::string& list, int& count) const
{
    list.clear();
    count = 0;
    machine::Spooler* spooler = SystemSpooler();
    std::vector<machine::PortInfo> ports;
    if (!spooler || spooler->EnumPorts(ports) != machine::kSuccess)
        return false;
    for (const machine::PortInfo& port : ports) {
        const std::string name = profile_text::UpperCase(port.name);
        // Names are in upper case by now, so "com1" is left out as well as "COM1". A name that
        // does not fit is skipped without ending the loop, and a shorter one after it may still go
        // in; the count covers only names in the list.
        if (name.find("COM") != std::string::npos || !AppendToList(list, name))
            continue;
        ++count;
    }
    return true;
}

// False can also mean that the ports could not be listed, not only that the port is absent.
bool CMyPrinter::PortExists(const std::string& name) const
{
    machine::Spooler* spooler = SystemSpooler();
    std::vector<machine::PortInfo> ports;
    if (!spooler || spooler->EnumPorts(ports) != machine::kSuccess)
        return false;
    return std::any_of(ports.begin(), ports.end(),
                       [&](const machine::PortInfo& port) { return profile_text::EqualNoCase(port.name, name); });
}

bool CMyPrinter::RunDiagnosis()
{
    const CModelInfo& model = env_.Model();
    for (int i = 0; i < count_; ++i)
        if (records_[i].found)
            env_.Bridge().DiagnosisEx(model.manufacturer, records_[i].printerName, model.model, model.vidPid, 0);
    return true;
}
