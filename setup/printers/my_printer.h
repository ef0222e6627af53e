// The printer list of the run and every operation on the machine's
// printers that the installer needs: one record per printer-driver item
// (at most 10), filled by the item list, edited by the port and naming
// pages and applied after the installation run — port, name, share and
// default printer — through the machine's spooler (machine/spooler.h,
// local or CUPS). Also the INF preparation of a driver, the driver
// installer's parameter texts and the enumerations the pages show.
//
// Printers are opened by the name they have now: the driver name right
// after the driver installation, the printer name once renamed. Only the
// installation's own printers are touched: one the run made, or one with
// the record's driver. A printer that has such a name but another driver
// is someone else's and stays as it is; ours is then made, or named, under
// the next free copy name ("<name> (2)" ...), and the log says so. On a
// spooler that keeps a name in another form (CUPS: "_" for blanks) names
// are compared in that form. Every change the run makes to the spooler is
// recorded in the install journal first (CPrinterLinks), so rollback and
// removal undo it; a name is journaled only while no printer has it.
//
// One spooler serves the whole run, opened when first needed (the machine
// root is known by then).
//
// Threads: used from the wizard thread and from the installation run,
// never at the same time; no lock.
#pragma once

#include "items/item_links.h"
#include "printers/printer_data.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class CInstallEnv;
class CLog;
namespace machine {
class Spooler;
struct PrinterInfo;
}

class CMyPrinter : public CItemPrinterList {
public:
    static constexpr int kMaxPrinters = 10;
    static constexpr size_t kListSize = 16384;
    static constexpr size_t kNameSize = 260;
    // The highest copy number a printer name gets beside another
    // printer's of the same name ("<name> (2)" ...).
    static constexpr int kMaxCopyNumber = 99;

    explicit CMyPrinter(CInstallEnv& env);
    ~CMyPrinter() override;

    void SetLinks(CPrinterLinks links) { links_ = std::move(links); }

    // The item list's hand-over (CItemPrinterList).
    void Clear() override { ClearPrinters(); }
    void Add(const ItemPrinterRecord& record) override;
    std::string PrinterNameFor(int32_t itemIndex) const override;
    std::string CommandParams(const ITEM_ENTRY& entry, int32_t itemIndex, bool uninstall) const override;

    // The list.
    bool ClearPrinters();
    bool AddPrinter(const PrinterData* record);
    bool GetPrinterData(int position, PrinterData& record) const;
    bool PutPrinterData(const PrinterData& record);
    int Count() const { return count_; }
    bool SetAllPorts(const std::string& port, bool setPort);
    const std::string& AllPorts() const { return allPorts_; }
    void ClearSetPort();
    bool MarkPrinterFound(const std::string& driverName);
    bool RenamePrinterRecord(const std::string& currentName, const std::string& newName);
    bool IsPrinterNameUsed(const std::string& name, const std::string& ownName) const;
    bool GetPort(int32_t itemIndex, std::string& port) const;
    std::string GetDefaultPrinterName() const;
    std::string GetDefaultDriverName() const;
    // The printer names of the found records, each followed by a zero byte;
    // their number, or -1 when they pass 16 KB.
    int MyGetInstalledPrinter(std::string& list) const;
    // Notes the system's default printer at the start of the run (once the
    // machine root is known; making the object touches nothing).
    void RememberStartDefault();
    const std::string& StartDefaultPrinter() const { return startDefault_; }

    // One row of the naming page's list: the printer as it is to be.
    struct PrinterRow {
        int32_t itemIndex = -1;
        std::string name;
        std::string port;
        bool isDefault = false;
        bool share = false;
        std::string shareName;
    };
    std::vector<PrinterRow> Rows() const;

    // After a printer-driver item's installer succeeded: the record is
    // found, and when the driver installer left no printer of the item's
    // driver, the driver (its INF's data file, on CUPS the queue's PPD) and
    // the printer are added under the driver name, or its first free copy
    // name. False, with the spooler's words in the log, when the printer
    // cannot be there: the item then counts as failed.
    bool PrinterItemInstalled(int32_t itemIndex);

    // The machine's printers.
    bool SetDefaultPrinter(const std::string& name);
    bool ApplyDefault(bool afterInstall);
    bool ApplyPorts();
    bool ApplyNames();
    bool ApplyShares();
    bool SetPrinterPort(const std::string& printer, const std::string& port);
    bool SetPrinterName(const std::string& printer, const std::string& newName);
    bool SharePrinter(const std::string& printer, const std::string& shareName);
    // The printer names of the machine, each followed by a zero byte; their
    // number, or -1.
    int MyGetPrinterInPC(std::string& list) const;
    bool MyGetDefaultPrinter(std::string& name) const;
    // The port names in upper case without the serial (COM) ports, each
    // followed by a zero byte.
    bool GetPortList(std::string& list, int& count) const;
    bool PortExists(const std::string& name) const;
    // The driver installer's parameters: "INF" /M"model" /V"VID/PID"
    // /L"language" /N"printer" [/D] [/S"share"] /P"port" (FILE: when the
    // port is not to be set); the item's language, else the run's.
    bool GetInstallParam(int32_t itemIndex, std::string& text, const std::string& languageAbbr = {}) const;
    bool GetUninstallParam(int32_t itemIndex, std::string& text) const;
    bool RunDiagnosis();

    // The driver's INF file (printer_inf.cpp).
    bool CopyOemInf(const std::string& infPath, const std::string& portText);
    bool IsInfSigned(const std::string& infPath) const;
    bool CopyDriverSource(const std::string& infPath);
    uint32_t SetSourcePath(const std::string& path);
    uint32_t RestoreSourcePath();
    // The data file the INF names for a driver (full Windows-form path),
    // empty when it names none.
    static std::string DriverDataFile(const std::string& infPath, const std::string& driverName);

private:

    // The machine's spooler, opened at the first need and kept for the
    // run; null, logged, when the root's setting names none.
    machine::Spooler* SystemSpooler() const;
    void LogSpoolerFailure(uint32_t error, const machine::Spooler& spooler) const;
    PrinterData* FindByItem(int32_t itemIndex);
    const PrinterData* FindByItem(int32_t itemIndex) const;
    bool ListPrinters(machine::Spooler& spooler, std::vector<machine::PrinterInfo>& printers) const;
    const machine::PrinterInfo* FindPrinter(const machine::Spooler& spooler,
                                            const std::vector<machine::PrinterInfo>& printers,
                                            const std::string& name) const;
    // The name the record's printer has on the machine now: the one the
    // run found or made it under, else its driver or printer name (or a
    // copy name of them) held by a printer with the record's driver. Empty
    // when there is none: a printer of such a name with another driver is
    // someone else's.
    std::string OwnPrinterName(const machine::Spooler& spooler, const std::vector<machine::PrinterInfo>& printers,
                               const PrinterData& record) const;
    // OwnPrinterName on the spooler as it is now, logged when empty.
    std::string CurrentName(const PrinterData& record) const;
    // `name`, else its first copy name ("<name> (2)" ...) that no printer
    // but `own` holds; empty when all are taken.
    std::string FreeName(const machine::Spooler& spooler, const std::vector<machine::PrinterInfo>& printers,
                         const std::string& name, const std::string& own) const;
    // A printer of a driver of the list, or one the run found or made.
    bool IsOwnPrinter(const machine::Spooler& spooler, const machine::PrinterInfo& printer) const;
    // Reads `printer`; false, logged, when it cannot be read or is not ours.
    bool ReadOwnPrinter(machine::Spooler& spooler, const std::string& printer, machine::PrinterInfo& info) const;
    // Reads our `printer`, lets `change` alter it and writes it back.
    bool ChangeOwnPrinter(machine::Spooler& spooler, const std::string& printer,
                          const std::function<void(machine::PrinterInfo&)>& change) const;
    void ApplyName(PrinterData& record);
    bool SameName(const machine::Spooler& spooler, const std::string& a, const std::string& b) const;
    bool AddItemDriver(machine::Spooler& spooler, const PrinterData& record, bool& added);

    CInstallEnv& env_;
    CLog& log_;
    PrinterData records_[kMaxPrinters];
    int count_ = 0;
    std::string allPorts_;
    std::string startDefault_;
    CPrinterLinks links_;
    mutable std::unique_ptr<machine::Spooler> spooler_;
};
