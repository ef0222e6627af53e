// The local spooler: printers live in the registry store where Windows
// keeps them, so helper libraries and `machine tree` see them; a test page
// is a file in the spool folder.
#include "machine/directories.h"
#include "machine/errors.h"
#include "machine/files.h"
#include "machine/paths.h"
#include "machine/registry_transaction.h"
#include "machine/text.h"
#include "spooler_records.h"

#include <cstdio>

namespace machine::detail {
namespace {

// The name goes into the path as it stands, so a backslash in it would lead to a deeper key.
// GetPrinter and DefaultName test a name with IsValidPrinterName before they build a path from it.
std::string PrinterKey(const std::string& name)
{
    return std::string(kPrintersKey) + "\\" + name;
}

// Declares no fields: each call reads the registry afresh. A printer is a key below kPrintersKey
// for the machine plus a value below kDevicesKey for the user, and the user's default printer is
// the "Device" value of kWindowsKey. The public methods check their input and word the errors,
// while the static helpers at the end do the registry work. Adding, changing and deleting a
// printer touch several of these places and so run inside a RegistryTransaction.
class LocalSpooler final : public Spooler {
public:
    uint32_t AddPrinter(const PrinterInfo& printer) override
    {
        if (const uint32_t error = Check(printer))
            return error;
        if (Exists(printer.printerName))
            return Fail(kPrinterAlreadyExists, "A printer named " + printer.printerName + " exists already");
        // Opened only after the checks, so refused input never starts a transaction. Write touches
        // two keys, and an error in either returns without reaching Commit.
        RegistryTransaction transaction;
        if (const uint32_t error = Write(printer))
            return error;
        return transaction.Commit();
    }

    // `name` picks the printer and `printer` holds its complete new state; a different printerName
    // in it renames the printer. A rename removes the old key and writes a new one.
    uint32_t SetPrinter(const std::string& name, const PrinterInfo& printer) override
    {
        PrinterInfo old;
        if (const uint32_t error = GetPrinter(name, old))
            return error;
        if (const uint32_t error = Check(printer))
            return error;
        // A change of case alone is no rename: going from "Laser" to "LASER" skips both the Exists
        // test and Remove, and Write just sets the values again.
        const bool renamed = !text::EqualNoCase(old.printerName, printer.printerName);
        if (renamed && Exists(printer.printerName))
            return Fail(kPrinterAlreadyExists, "A printer named " + printer.printerName + " exists already");
        RegistryTransaction transaction;
        if (renamed)
            if (const uint32_t error = Remove(old.printerName))
                return error;
        if (const uint32_t error = Write(printer))
            return error;
        // `old` was read before Remove, which drops the default entry of a renamed printer, so its
        // flag still tells that the entry is due. It is written without a rename too, because it
        // also holds the port, which may have changed.
        if (old.attributes & kPrinterAttributeDefault)
            if (const uint32_t error = WriteDefault(printer))
                return error;
        return transaction.Commit();
    }

    // Also the existence test of the other methods: changing, deleting, choosing as default and
    // printing a test page all begin here and pass its kInvalidPrinterName on.
    uint32_t GetPrinter(const std::string& name, PrinterInfo& printer) override
    {
        RegKey key;
        if (!IsValidPrinterName(name) || key.Open(MKEY_LOCAL_MACHINE, PrinterKey(name).c_str()) != kSuccess)
            return Fail(kInvalidPrinterName, "No printer is named " + name);
        printer = Read(key, name);
        return kSuccess;
    }

    uint32_t DeletePrinter(const std::string& name) override
    {
        PrinterInfo printer;
        if (const uint32_t error = GetPrinter(name, printer))
            return error;
        RegistryTransaction transaction;
        if (const uint32_t error = Remove(printer.printerName))
            return error;
        return transaction.Commit();
    }

    uint32_t EnumPrinters(std::vector<PrinterInfo>& printers) override
    {
        printers.clear();
        RegKey all;
        // Without the key there are no printers, which is an empty list and not an error.
        if (all.Open(MKEY_LOCAL_MACHINE, kPrintersKey) != kSuccess)
            return kSuccess;
        for (const std::string& name : all.SubkeyNames()) {
            RegKey key;
            if (key.Open(all.get(), name.c_str()) == kSuccess)
                printers.push_back(Read(key, name));
        }
        return kSuccess;
    }

    uint32_t GetDefaultPrinter(std::string& name) override
    {
        name = DefaultName();
        return name.empty() ? kFileNotFound : kSuccess;
    }

    // The entry is written from the record GetPrinter found, so it gets the stored spelling of the
    // name and the current port.
    uint32_t SetDefaultPrinter(const std::string& name) override
    {
        PrinterInfo printer;
        if (const uint32_t error = GetPrinter(name, printer))
            return error;
        return WriteDefault(printer);
    }

    uint32_t AddPort(const std::string& name) override
    {
        const uint32_t error = AddPortRecord(name);
        return error ? Fail(error, "The port " + name + " cannot be added") : kSuccess;
    }

    uint32_t DeletePort(const std::string& name) override
    {
        // A port that a printer still uses is refused with kBusy. The result of EnumPrinters needs
        // no test, as it returns kSuccess on every path.
        std::vector<PrinterInfo> printers;
        EnumPrinters(printers);
        for (const PrinterInfo& printer : printers)
            if (text::EqualNoCase(printer.portName, name))
                return Fail(kBusy, "The printer " + printer.printerName + " uses the port " + name);
        const uint32_t error = DeletePortRecord(name);
        return error ? Fail(error, "The port " + name + " cannot be deleted") : kSuccess;
    }

    uint32_t EnumPorts(std::vector<PortInfo>& ports) override
    {
        ports = PortRecords();
        return kSuccess;
    }

    uint32_t EnumSharedPrinters(std::vector<SharedPrinter>& shared) override
    {
        std::vector<PrinterInfo> printers;
        if (const uint32_t error = EnumPrinters(printers))
            return error;
        shared.clear();
        const std::string computer = ThisComputerName();
        for (const PrinterInfo& printer : printers)
            if (printer.attributes & kPrinterAttributeShared)
                AddSharedPrinter(shared, computer, printer.shareName, printer.comment);
        return kSuccess;
    }

    uint32_t PrintTestPage(const std::string& printerName) override
    {
        PrinterInfo printer;
        if (const uint32_t error = GetPrinter(printerName, printer))
            return error;
        const std::string folder = SystemDirectory() + "\\spool\\PRINTERS";
        if (const uint32_t error = CreateDirectoryPath(folder))
            return Fail(error, "The spool folder " + folder + " cannot be created");
        // CreateNewFile both tests and claims a name: with TestPage00001.txt and TestPage00002.txt
        // present, the third round makes TestPage00003.txt. Only kFileExists leads to another
        // round, so any other error ends the loop.
        for (unsigned number = 1;; ++number) {
            // Five digits are the least, not the most: a ten-digit number makes 23 characters and
            // the final null, which still fits.
            char name[32];
            std::snprintf(name, sizeof name, "\\TestPage%05u.txt", number);
            const uint32_t error = CreateNewFile(folder + name);
            if (error == kFileExists)
                continue;
            if (error == kSuccess)
                if (const uint32_t written = ReplaceFileContent(folder + name, TestPageText(printer)))
                    return Fail(written, std::string("The test page cannot be written to ") + folder + name);
            return error ? Fail(error, "No test page file can be made in " + folder) : kSuccess;
        }
    }

private:
    // Stops at the first refusal, in the order name, driver, port, share name. The share name
    // matters only with the shared attribute set, so an unshared printer may leave it empty.
    uint32_t Check(const PrinterInfo& printer)
    {
        if (!IsValidPrinterName(printer.printerName))
            return Fail(kInvalidPrinterName, "The printer name \"" + printer.printerName + "\" is not allowed");
        DriverInfo driver;
        if (FindDriverRecord(printer.driverName, driver) != kSuccess)
            return Fail(kUnknownPrinterDriver, "No driver is named " + printer.driverName);
        if (!PortRecordExists(printer.portName))
            return Fail(kUnknownPort, "No port is named " + printer.portName);
        if ((printer.attributes & kPrinterAttributeShared) && !IsValidShareName(printer.shareName))
            return Fail(kInvalidShareName, "The share name \"" + printer.shareName + "\" is not allowed");
        return kSuccess;
    }

    static bool Exists(const std::string& name)
    {
        RegKey key;
        return key.Open(MKEY_LOCAL_MACHINE, PrinterKey(name).c_str()) == kSuccess;
    }

    static std::string DefaultName()
    {
        RegKey windows;
        if (windows.Open(MKEY_CURRENT_USER, kWindowsKey) != kSuccess)
            return {};
        const std::string device = GetText(windows, "Device");
        // "Laser,winspool,LPT1:" gives "Laser"; a text without a comma is taken whole.
        const std::string name = device.substr(0, device.find(','));
        // An entry that names a printer no longer there counts as no default at all.
        return IsValidPrinterName(name) && Exists(name) ? name : std::string();
    }

    // A key written by someone else may lack its name value: the key's name
    // stands in.
    static PrinterInfo Read(const RegKey& key, const std::string& keyName)
    {
        // The values are matched to the fields by position, so this order has to follow the one in
        // PrinterInfo.
        PrinterInfo printer{GetText(key, "Name"),        GetText(key, "Share Name"),
                            GetText(key, "Port"),        GetText(key, "Printer Driver"),
                            GetText(key, "Description"), GetText(key, "Location"),
                            GetNumber(key, "Attributes")};
        if (printer.printerName.empty())
            printer.printerName = keyName;
        // The default flag is worked out on each read and not stored: Write keeps only the shared
        // bit of the attributes. The name must be filled in before this, or a nameless printer
        // would equal the empty DefaultName of a user without a default.
        if (text::EqualNoCase(printer.printerName, DefaultName()))
            printer.attributes |= kPrinterAttributeDefault;
        return printer;
    }

    // The printer's key and its line in the user's device list.
    static uint32_t Write(const PrinterInfo& printer)
    {
        RegKey key, devices;
        if (const uint32_t error = key.Create(MKEY_LOCAL_MACHINE, PrinterKey(printer.printerName).c_str()))
            return error;
        if (const uint32_t error = devices.Create(MKEY_CURRENT_USER, kDevicesKey))
            return error;
        // Building the list makes all eight calls before the loop looks at the first result, so
        // one failed value does not stop the later ones from being tried. The first error in list
        // order is returned.
        for (uint32_t error :
             {SetText(key, "Name", printer.printerName), SetText(key, "Share Name", printer.shareName),
              SetText(key, "Port", printer.portName), SetText(key, "Printer Driver", printer.driverName),
              SetText(key, "Description", printer.comment), SetText(key, "Location", printer.location),
              SetNumber(key, "Attributes", printer.attributes & kPrinterAttributeShared),
              SetText(devices, printer.printerName.c_str(), "winspool," + printer.portName)})
            if (error != kSuccess)
                return error;
        return kSuccess;
    }

    static uint32_t WriteDefault(const PrinterInfo& printer)
    {
        RegKey windows;
        if (const uint32_t error = windows.Create(MKEY_CURRENT_USER, kWindowsKey))
            return error;
        // DefaultName reads this form back and relies on the name standing before the first comma.
        return SetText(windows, "Device", printer.printerName + ",winspool," + printer.portName);
    }

    // The printer's key, its device line and, when it was the default, the
    // default entry.
    static uint32_t Remove(const std::string& name)
    {
        // Has to be asked before the key goes: DefaultName gives an empty string once the printer
        // no longer exists, and the default entry would then stay behind.
        const bool wasDefault = text::EqualNoCase(name, DefaultName());
        if (const uint32_t error = DeleteKeyTree(MKEY_LOCAL_MACHINE, PrinterKey(name)))
            return error;
        RegKey devices, windows;
        // A user without these keys or values is no failure, so the results of the deletions are
        // not looked at.
        if (devices.Open(MKEY_CURRENT_USER, kDevicesKey) == kSuccess)
            MachineRegDeleteValue(devices.get(), name.c_str());
        if (wasDefault && windows.Open(MKEY_CURRENT_USER, kWindowsKey) == kSuccess)
            MachineRegDeleteValue(windows.get(), "Device");
        // Both handles are given up before the keys they refer to may be deleted below.
        devices.Close();
        windows.Close();
        // The last printer leaves no empty keys behind.
        DeleteEmptyKeys(MKEY_LOCAL_MACHINE, kPrintersKey);
        DeleteEmptyKeys(MKEY_CURRENT_USER, kDevicesKey);
        DeleteEmptyKeys(MKEY_CURRENT_USER, kWindowsKey);
        return kSuccess;
    }
};

}  // namespace

std::unique_ptr<Spooler> MakeLocalSpooler()
{
    return std::make_unique<LocalSpooler>();
}

}  // namespace machine::detail
