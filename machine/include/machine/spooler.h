// The print spooler of the machine: printers, their drivers and ports, the
// default printer and test pages, in the shape of the Windows spooler calls.
//
// Two back ends, chosen by the file `spooler` in the machine root:
//   local              (also when the file is missing) the registry store
//                      keeps everything, test pages become files;
//   cups <server>      printers are CUPS queues of the server (an address
//                      "host:port" or the absolute path of its socket).
// Every operation returns a Windows error number; lastMessage() gives the
// text of the last failure in words (CUPS's own message where it has one).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace machine {

// Results of the spooler beyond the general ones of errors.h.
enum SpoolerError : uint32_t {
    kBusy = 170,
    kInvalidShareName = 1215,
    kServerUnavailable = 1722,
    kUnknownPort = 1796,
    kUnknownPrinterDriver = 1797,
    kInvalidPrinterName = 1801,
    kPrinterAlreadyExists = 1802,
    kPrinterDriverInUse = 3001,
};

// Bits of PrinterInfo::attributes.
inline constexpr uint32_t kPrinterAttributeDefault = 0x4;
inline constexpr uint32_t kPrinterAttributeShared = 0x8;

struct PrinterInfo {
    std::string printerName;
    std::string shareName;
    std::string portName;
    std::string driverName;
    std::string comment;
    std::string location;
    uint32_t attributes = 0;  // shared is set and kept; default is reported only
};

struct DriverInfo {
    std::string name;
    std::string environment;  // empty: "Windows x64"
    std::string driverPath;
    std::string dataFile;  // the PPD of a CUPS queue (empty: a raw queue)
    std::string configFile;
};

struct PortInfo {
    std::string name;
    std::string monitor;  // "Local Port" or "Standard TCP/IP Port"
};

// A printer shared on the network, as this machine sees it.
struct SharedPrinter {
    std::string path;     // "\\server\printer", a port name DeviceUriForPort takes
    std::string comment;  // what the printer says of itself; may be empty
};

class Spooler {
public:
    virtual ~Spooler() = default;

    // The driver must have been added, the port must be one that
    // DeviceUriForPort accepts; shareName is used when the shared bit is set.
    virtual uint32_t AddPrinter(const PrinterInfo& printer) = 0;
    // Changes the printer `name` to `printer` (all fields; a different
    // printerName renames it, keeping its settings). Whether it is paused
    // or refuses jobs stays as it is.
    virtual uint32_t SetPrinter(const std::string& name, const PrinterInfo& printer) = 0;
    virtual uint32_t GetPrinter(const std::string& name, PrinterInfo& printer) = 0;
    virtual uint32_t DeletePrinter(const std::string& name) = 0;
    virtual uint32_t EnumPrinters(std::vector<PrinterInfo>& printers) = 0;

    // Empty with 2 (not found) when no printer is the default.
    virtual uint32_t GetDefaultPrinter(std::string& name) = 0;
    virtual uint32_t SetDefaultPrinter(const std::string& name) = 0;

    virtual uint32_t AddPort(const std::string& name) = 0;
    // A TCP/IP port to `address` (raw printing on port 9100) under any
    // name that IsValidTcpIpPortName takes; its record in the registry
    // store ties a name of its own to the address, for every back end.
    uint32_t AddTcpIpPort(const std::string& name, const std::string& address);
    virtual uint32_t DeletePort(const std::string& name) = 0;
    virtual uint32_t EnumPorts(std::vector<PortInfo>& ports) = 0;

    // The shared printers this machine can see, each once. CUPS: the queues
    // of other machines the server has learned of (browsed, or announced by
    // DNS-SD and made a queue), and those the server shares itself; local:
    // the printers of the store that are shared. A printer whose server or
    // share cannot be a UNC path is left out.
    virtual uint32_t EnumSharedPrinters(std::vector<SharedPrinter>& printers) = 0;

    // Drivers are kept in the registry store by every back end.
    uint32_t AddPrinterDriver(const DriverInfo& driver);
    uint32_t EnumPrinterDrivers(std::vector<DriverInfo>& drivers);
    // 1797 when no driver of that name was added.
    uint32_t DeletePrinterDriver(const std::string& name);

    // The name under which the system lists the printer `printerName`
    // (a CUPS queue has "_" for every blank).
    virtual std::string SystemName(const std::string& printerName) const { return printerName; }

    // Prints the test page described in docs/architecture.md.
    virtual uint32_t PrintTestPage(const std::string& printerName) = 0;

    const std::string& lastMessage() const { return lastMessage_; }

protected:
    uint32_t Fail(uint32_t code, std::string message)
    {
        lastMessage_ = std::move(message);
        return code;
    }

private:
    std::string lastMessage_;
};

// The spooler the machine root is set to. 13 (invalid data) with `why` set
// when the setting names no known back end.
uint32_t OpenSpooler(std::unique_ptr<Spooler>& spooler, std::string& why);

// The root's spooler setting as it stands ("local" when none is written).
std::string SpoolerSetting();
// Writes the setting: "local", or "cups" with a server ("host:port",
// "host", or the absolute path of cupsd's socket). 87 for anything else.
uint32_t WriteSpoolerSetting(const std::string& kind, const std::string& server = {});

// Names given by a package are checked before they reach a spooler.
// A printer name: 1 to 127 bytes, no control character, none of \ , / # ? ' "
// (a blank is allowed; the CUPS back end names the queue with "_" for it).
bool IsValidPrinterName(const std::string& name);
// A share name: 1 to 80 bytes, no control character or blank, none of
// " / \ [ ] : | < > + = ; , ? *.
bool IsValidShareName(const std::string& name);

// The device URI of a port: "IP_a.b.c.d" (optionally "_n" after it) →
// socket://a.b.c.d:9100, "\\server\share" → smb://server/share, "LPTn:" →
// parallel:/dev/lp<n-1>, "COMn:" → serial:/dev/ttyS<n-1>, "USBnnn" →
// usb:/dev/usb/lp<nnn-1>, "FILE:" → file:/dev/null. Names are matched
// without regard to case. Any other name is a TCP/IP port when
// AddTcpIpPort made it (socket://<its address>:<its port number>, read
// from its record, never from the name), else false: a port name never
// changes the structure of the URI.
bool DeviceUriForPort(const std::string& portName, std::string& uri);
// Whether AddTcpIpPort may make the port `name` to `address`: "IP_" with
// that address (optionally "_n" after it), or a name of its own that does
// not start with "IP_" and has no other meaning above (1 to 63 bytes, no
// control character, no "\" or ","). False when `address` is not one NormalIpv4Address takes.
bool IsValidTcpIpPortName(const std::string& name, const std::string& address);
// Whether two port names are one port: equal without regard to case, or
// leading to the same device (CUPS reports a queue's TCP/IP port by the
// address it prints to, whatever name the port was made with).
bool IsSamePort(const std::string& a, const std::string& b);
// The port name of a device URI made by DeviceUriForPort (empty for others).
std::string PortForDeviceUri(const std::string& uri);

}  // namespace machine
