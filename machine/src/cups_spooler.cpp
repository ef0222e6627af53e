// The CUPS spooler: printers are the queues of a CUPS server, changed only
// through IPP requests; a port is a queue's device URI. Drivers and the
// ports added by name are kept in the registry store, as locally, so a
// driver names the PPD its queues get.
#include "machine/errors.h"
#include "machine/paths.h"
#include "machine/text.h"
#include "spooler_records.h"
#include "test_page_stream.h"

#include <cups/cups.h>

#include <algorithm>
#include <charconv>
#include <fstream>
#include <sys/mman.h>
#include <unistd.h>

namespace machine::detail {
namespace {

struct HttpClose {
    void operator()(http_t* http) const { httpClose(http); }
};
struct IppDelete {
    void operator()(ipp_t* ipp) const { ippDelete(ipp); }
};
using Http = std::unique_ptr<http_t, HttpClose>;
using Ipp = std::unique_ptr<ipp_t, IppDelete>;

const char* const kPrinterAttributes[] = {"printer-name",      "device-uri",        "printer-info",
                                          "printer-location",  "printer-is-shared", "printer-make-and-model",
                                          "printer-state",     "printer-is-accepting-jobs"};

// A queue as CUPS reports it: the printer, the device URI it prints to,
// and the state an administrator may have put it in, which every change
// of the queue keeps.
struct Queue {
    PrinterInfo printer;
    std::string deviceUri;
    bool stopped = false;
    bool accepting = true;
};

// A queue has the printer's name with "_" for every blank: CUPS refuses
// blanks in queue names.
std::string QueueName(std::string printerName)
{
    std::replace(printerName.begin(), printerName.end(), ' ', '_');
    return printerName;
}

// The queue's URI; the name is percent-encoded, so it cannot change the
// URI's structure.
std::string PrinterUri(const std::string& queue)
{
    char uri[HTTP_MAX_URI];
    httpAssembleURIf(HTTP_URI_CODING_ALL, uri, sizeof uri, "ipp", nullptr, "localhost", 0, "/printers/%s",
                     queue.c_str());
    return uri;
}

uint32_t ErrorForStatus(ipp_status_t status)
{
    switch (status) {
    case IPP_STATUS_ERROR_NOT_FOUND: return kInvalidPrinterName;
    case IPP_STATUS_ERROR_FORBIDDEN:
    case IPP_STATUS_ERROR_NOT_AUTHORIZED:
    case IPP_STATUS_ERROR_NOT_AUTHENTICATED:
    case IPP_STATUS_ERROR_CUPS_AUTHENTICATION_CANCELED: return kAccessDenied;
    case IPP_STATUS_ERROR_SERVICE_UNAVAILABLE: return kServerUnavailable;
    default: return kNotSupported;
    }
}

std::string Text(ipp_attribute_t* attribute)
{
    const char* value = ippGetString(attribute, 0, nullptr);
    return value ? value : "";
}

// The queues of a response, one per printer group.
std::vector<Queue> ReadQueues(ipp_t* response)
{
    std::vector<Queue> queues;
    bool inGroup = false;
    for (ipp_attribute_t* attribute = ippFirstAttribute(response); attribute;
         attribute = ippNextAttribute(response)) {
        const char* name = ippGetName(attribute);
        if (ippGetGroupTag(attribute) != IPP_TAG_PRINTER || name == nullptr) {
            inGroup = false;
            continue;
        }
        if (!inGroup)
            queues.emplace_back();
        inGroup = true;
        Queue& queue = queues.back();
        PrinterInfo& printer = queue.printer;
        const std::string_view key = name;
        if (key == "printer-name")
            printer.printerName = Text(attribute);
        else if (key == "device-uri")
            queue.deviceUri = Text(attribute);
        else if (key == "printer-info")
            printer.comment = Text(attribute);
        else if (key == "printer-location")
            printer.location = Text(attribute);
        else if (key == "printer-make-and-model")
            printer.driverName = Text(attribute);
        else if (key == "printer-is-shared" && ippGetBoolean(attribute, 0))
            printer.attributes |= kPrinterAttributeShared;
        else if (key == "printer-state")
            queue.stopped = ippGetInteger(attribute, 0) == IPP_PSTATE_STOPPED;
        else if (key == "printer-is-accepting-jobs")
            queue.accepting = ippGetBoolean(attribute, 0);
    }
    for (Queue& queue : queues) {
        queue.printer.portName = PortForDeviceUri(queue.deviceUri);
        if (queue.printer.attributes & kPrinterAttributeShared)
            queue.printer.shareName = queue.printer.printerName;
    }
    return queues;
}

// The default bit of a printer, from the name of the default queue.
void MarkDefault(PrinterInfo& printer, const std::string& defaultQueue)
{
    if (!defaultQueue.empty() && text::EqualNoCase(defaultQueue, printer.printerName))
        printer.attributes |= kPrinterAttributeDefault;
}

// The server and the queue of a printer URI of another machine
// ("ipp://host:631/printers/queue"); false for a URI of this server or
// of any other kind.
bool RemoteQueueOf(const std::string& uri, std::string& server, std::string& queue)
{
    char scheme[32], user[256], host[256], resource[1024];
    int port = 0;
    if (httpSeparateURI(HTTP_URI_CODING_ALL, uri.c_str(), scheme, sizeof scheme, user, sizeof user, host, sizeof host,
                        &port, resource, sizeof resource) < HTTP_URI_STATUS_OK)
        return false;
    const std::string_view kind = scheme;
    if (kind != "ipp" && kind != "ipps" && kind != "http" && kind != "https")
        return false;
    const std::string_view path = resource;
    const size_t slash = path.find_last_of('/');
    if (slash == std::string_view::npos || slash + 1 == path.size())
        return false;
    server = host;
    queue = std::string(path.substr(slash + 1));
    return true;
}

// A connection to `server` ("host:port", "host" for port 631, or the
// absolute path of a local socket); null with `why` set when it fails.
Http ConnectTo(const std::string& server, std::string& why)
{
    std::string host = server;
    int port = 0;  // an absolute path is the server's local socket
    if (host.front() != '/') {
        const size_t colon = host.rfind(':');
        port = 631;
        if (colon != std::string::npos) {
            const auto [end, error] = std::from_chars(host.data() + colon + 1, host.data() + host.size(), port);
            if (error != std::errc() || end != host.data() + host.size()) {
                why = "The CUPS server address " + server + " is not host:port";
                return nullptr;
            }
            host.resize(colon);
        }
    }
    Http http(httpConnect2(host.c_str(), port, nullptr, AF_UNSPEC, HTTP_ENCRYPTION_IF_REQUESTED, 1, 5000, nullptr));
    if (!http)
        why = "The CUPS server " + server + " cannot be reached: " + cupsLastErrorString();
    return http;
}

// A copy of a queue's PPD in memory, named by a path while the object
// lives; no path when the queue has none (a raw queue) or none is named.
class QueuePpd {
public:
    QueuePpd(const std::string& queue, const std::string& server)
    {
        std::string why;
        const Http http = queue.empty() ? nullptr : ConnectTo(server, why);
        if (!http)
            return;
        fd_ = memfd_create("queue.ppd", MFD_CLOEXEC);
        const std::string resource = PrinterUri(queue).substr(std::string_view("ipp://localhost").size()) + ".ppd";
        if (fd_ >= 0 && cupsGetFd(http.get(), resource.c_str(), fd_) == HTTP_STATUS_OK)
            path_ = "/proc/self/fd/" + std::to_string(fd_);
    }
    ~QueuePpd()
    {
        if (fd_ >= 0)
            close(fd_);
    }
    QueuePpd(const QueuePpd&) = delete;
    QueuePpd& operator=(const QueuePpd&) = delete;

    const std::string& path() const { return path_; }

private:
    int fd_ = -1;
    std::string path_;
};

class CupsSpooler final : public Spooler {
public:
    explicit CupsSpooler(std::string server) : server_(std::move(server)) {}

    std::string SystemName(const std::string& printerName) const override { return QueueName(printerName); }

    uint32_t AddPrinter(const PrinterInfo& printer) override
    {
        std::string uri, ppd;
        if (const uint32_t error = Check(printer, uri, ppd))
            return error;
        if (Exists(QueueName(printer.printerName)))
            return Fail(kPrinterAlreadyExists, "A printer named " + printer.printerName + " exists already");
        return AddQueue(QueueName(printer.printerName), printer, uri, ppd, Queue{});
    }

    // CUPS cannot rename a queue: a new name makes a new queue with the
    // printer's settings and the old queue's state, which takes over the
    // default and the waiting jobs before the old one goes; a failure on
    // the way removes the new queue again.
    uint32_t SetPrinter(const std::string& name, const PrinterInfo& printer) override
    {
        Queue old;
        if (const uint32_t error = ReadQueue(name, old))
            return error;
        // The driver GetPrinter reported stays: the queue keeps its PPD.
        const bool keepDriver = printer.driverName == old.printer.driverName;
        std::string uri, ppd;
        if (const uint32_t error = Check(printer, uri, ppd, keepDriver))
            return error;
        const std::string queue = QueueName(printer.printerName);
        const std::string& oldQueue = old.printer.printerName;
        if (text::EqualNoCase(queue, oldQueue))
            return ModifyQueue(old, printer, uri, ppd);
        if (Exists(queue))
            return Fail(kPrinterAlreadyExists, "A printer named " + printer.printerName + " exists already");
        const QueuePpd kept(keepDriver ? oldQueue : std::string(), server_);
        if (const uint32_t error = AddQueue(queue, printer, uri, keepDriver ? kept.path() : ppd, old))
            return error;
        uint32_t error = (old.printer.attributes & kPrinterAttributeDefault) ? SetDefaultPrinter(queue) : kSuccess;
        if (error == kSuccess)
            error = MoveJobs(oldQueue, queue);
        if (error == kSuccess)
            error = DeletePrinter(oldQueue);
        if (error != kSuccess) {
            const std::string why = lastMessage();
            DeletePrinter(queue);
            return Fail(error, why);
        }
        return kSuccess;
    }

    uint32_t GetPrinter(const std::string& name, PrinterInfo& printer) override
    {
        Queue queue;
        if (const uint32_t error = ReadQueue(name, queue))
            return error;
        printer = std::move(queue.printer);
        return kSuccess;
    }

    uint32_t DeletePrinter(const std::string& name) override
    {
        if (!IsValidPrinterName(name))
            return Fail(kInvalidPrinterName, "The printer name \"" + name + "\" is not allowed");
        Ipp response;
        return Send(PrinterRequest(IPP_OP_CUPS_DELETE_PRINTER, QueueName(name)), "/admin/", response,
                    "The printer " + name + " cannot be deleted");
    }

    uint32_t EnumPrinters(std::vector<PrinterInfo>& printers) override
    {
        printers.clear();
        std::vector<Queue> queues;
        if (const uint32_t error = Queues(queues))
            return error;
        const std::string defaultQueue = DefaultQueue();  // one question for the whole list
        for (Queue& queue : queues) {
            MarkDefault(queue.printer, defaultQueue);
            printers.push_back(std::move(queue.printer));
        }
        return kSuccess;
    }

    uint32_t GetDefaultPrinter(std::string& name) override
    {
        name.clear();
        ipp_t* request = ippNewRequest(IPP_OP_CUPS_GET_DEFAULT);
        const char* wanted = "printer-name";
        ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", nullptr, wanted);
        Ipp response;
        const uint32_t error = Send(request, "/", response, "No default printer");
        if (error == kInvalidPrinterName)
            return kFileNotFound;
        if (error != kSuccess)
            return error;
        name = Text(ippFindAttribute(response.get(), "printer-name", IPP_TAG_NAME));
        return name.empty() ? kFileNotFound : kSuccess;
    }

    uint32_t SetDefaultPrinter(const std::string& name) override
    {
        if (!IsValidPrinterName(name))
            return Fail(kInvalidPrinterName, "The printer name \"" + name + "\" is not allowed");
        Ipp response;
        return Send(PrinterRequest(IPP_OP_CUPS_SET_DEFAULT, QueueName(name)), "/admin/", response,
                    "The printer " + name + " cannot become the default");
    }

    uint32_t AddPort(const std::string& name) override
    {
        const uint32_t error = AddPortRecord(name);
        return error ? Fail(error, "The port " + name + " cannot be added") : kSuccess;
    }

    uint32_t DeletePort(const std::string& name) override
    {
        std::string uri;
        std::vector<Queue> queues;
        if (DeviceUriForPort(name, uri) && Queues(queues) == kSuccess)
            for (const Queue& queue : queues)
                if (text::EqualNoCase(queue.deviceUri, uri))
                    return Fail(kBusy, "The printer " + queue.printer.printerName + " uses the port " + name);
        const uint32_t error = DeletePortRecord(name);
        return error ? Fail(error, "The port " + name + " cannot be deleted") : kSuccess;
    }

    // The ports added by name and those the queues print to.
    uint32_t EnumPorts(std::vector<PortInfo>& ports) override
    {
        ports = PortRecords();
        std::vector<Queue> queues;
        if (const uint32_t error = Queues(queues))
            return error;
        for (const Queue& queue : queues) {
            const std::string& port = queue.printer.portName;
            const bool known = std::any_of(ports.begin(), ports.end(),
                                           [&port](const PortInfo& p) { return text::EqualNoCase(p.name, port); });
            if (!port.empty() && !known)
                ports.push_back({port, port.rfind("IP_", 0) == 0 ? kTcpIpPortMonitor : kLocalPortMonitor});
        }
        return kSuccess;
    }

    // A queue that prints to another machine's queue (what browsing and
    // DNS-SD discovery make) or that the server learned of from another
    // server stands for that machine's printer; a queue this server shares
    // is this machine's.
    uint32_t EnumSharedPrinters(std::vector<SharedPrinter>& shared) override
    {
        static const char* const attributes[] = {"printer-name", "device-uri", "printer-uri-supported",
                                                 "printer-info", "printer-type", "printer-is-shared"};
        ipp_t* request = ippNewRequest(IPP_OP_CUPS_GET_PRINTERS);
        ippAddStrings(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", std::size(attributes),
                      nullptr, attributes);
        Ipp response;
        shared.clear();
        const uint32_t error = Send(request, "/", response, "The shared printers cannot be listed");
        if (error == kInvalidPrinterName)  // no queue at all
            return kSuccess;
        if (error != kSuccess)
            return error;
        struct Queue {
            std::string name, deviceUri, printerUri, info;
            bool remote = false, sharedHere = false;
        };
        std::vector<Queue> queues;
        bool inGroup = false;
        for (ipp_attribute_t* attribute = ippFirstAttribute(response.get()); attribute;
             attribute = ippNextAttribute(response.get())) {
            const char* name = ippGetName(attribute);
            if (ippGetGroupTag(attribute) != IPP_TAG_PRINTER || name == nullptr) {
                inGroup = false;
                continue;
            }
            if (!inGroup)
                queues.emplace_back();
            inGroup = true;
            Queue& queue = queues.back();
            const std::string_view key = name;
            if (key == "printer-name")
                queue.name = Text(attribute);
            else if (key == "device-uri")
                queue.deviceUri = Text(attribute);
            else if (key == "printer-uri-supported")
                queue.printerUri = Text(attribute);
            else if (key == "printer-info")
                queue.info = Text(attribute);
            else if (key == "printer-type")
                queue.remote = (ippGetInteger(attribute, 0) & CUPS_PRINTER_REMOTE) != 0;
            else if (key == "printer-is-shared")
                queue.sharedHere = ippGetBoolean(attribute, 0) != 0;
        }
        const std::string computer = ThisComputerName();
        for (const Queue& queue : queues) {
            std::string server, share;
            if (RemoteQueueOf(queue.deviceUri, server, share) ||
                (queue.remote && RemoteQueueOf(queue.printerUri, server, share)))
                AddSharedPrinter(shared, server, share, queue.info);
            else if (queue.sharedHere && !queue.remote && !queue.name.empty())
                AddSharedPrinter(shared, computer, queue.name, queue.info);
        }
        return kSuccess;
    }

    // A queue whose driver takes the job stream of the spooler hook (a
    // filter line for it in the queue's PPD) gets the test page as such a
    // stream (text and colour bars), which CUPS carries through the
    // driver's filters; any other queue gets the text as it is (raw), so no
    // filter of the server has to understand it.
    uint32_t PrintTestPage(const std::string& printerName) override
    {
        PrinterInfo printer;
        if (const uint32_t error = GetPrinter(printerName, printer))
            return error;
        const bool stream = DriverTakes(printer.printerName, kJobStreamType);
        const std::string page = stream ? TestPageJobStream(printer) : TestPageText(printer);
        Http http;
        if (const uint32_t error = Connect(http))
            return error;
        ipp_t* request = PrinterRequest(IPP_OP_PRINT_JOB, printer.printerName);
        ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr, cupsUser());
        ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "job-name", nullptr, "Test Page");
        ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_MIMETYPE, "document-format", nullptr,
                     stream ? kJobStreamType : CUPS_FORMAT_RAW);
        http_status_t sent = cupsSendRequest(http.get(), request, "/", ippLength(request) + page.size());
        if (sent == HTTP_STATUS_CONTINUE)
            sent = cupsWriteRequestData(http.get(), page.data(), page.size());
        Ipp response(cupsGetResponse(http.get(), "/"));
        ippDelete(request);
        if (sent != HTTP_STATUS_CONTINUE || !response || cupsLastError() > IPP_STATUS_OK_EVENTS_COMPLETE)
            return Fail(ErrorForStatus(cupsLastError()),
                        "The test page cannot be printed on " + printerName + ": " + cupsLastErrorString());
        return kSuccess;
    }

private:
    uint32_t Check(const PrinterInfo& printer, std::string& uri, std::string& ppd, bool keepDriver = false)
    {
        if (!IsValidPrinterName(printer.printerName))
            return Fail(kInvalidPrinterName, "The printer name \"" + printer.printerName + "\" is not allowed");
        DriverInfo driver;
        if (!keepDriver && FindDriverRecord(printer.driverName, driver) != kSuccess)
            return Fail(kUnknownPrinterDriver, "No driver is named " + printer.driverName);
        if (!DeviceUriForPort(printer.portName, uri))
            return Fail(kUnknownPort, "No port is named " + printer.portName);
        if ((printer.attributes & kPrinterAttributeShared) && !IsValidShareName(printer.shareName))
            return Fail(kInvalidShareName, "The share name \"" + printer.shareName + "\" is not allowed");
        ppd = driver.dataFile.empty() ? std::string() : ToHostPath(driver.dataFile).string();
        return kSuccess;
    }

    // Makes the queue with every setting of `printer` and the state of
    // `like` (a new printer's: idle and accepting jobs; CUPS would make it
    // stopped and refusing them).
    uint32_t AddQueue(const std::string& queue, const PrinterInfo& printer, const std::string& uri,
                      const std::string& ppd, const Queue& like)
    {
        ipp_t* request = PrinterRequest(IPP_OP_CUPS_ADD_MODIFY_PRINTER, queue);
        ippAddString(request, IPP_TAG_PRINTER, IPP_TAG_URI, "device-uri", nullptr, uri.c_str());
        ippAddString(request, IPP_TAG_PRINTER, IPP_TAG_TEXT, "printer-info", nullptr, printer.comment.c_str());
        ippAddString(request, IPP_TAG_PRINTER, IPP_TAG_TEXT, "printer-location", nullptr, printer.location.c_str());
        ippAddBoolean(request, IPP_TAG_PRINTER, "printer-is-shared", (printer.attributes & kPrinterAttributeShared) != 0);
        ippAddInteger(request, IPP_TAG_PRINTER, IPP_TAG_ENUM, "printer-state",
                      like.stopped ? IPP_PSTATE_STOPPED : IPP_PSTATE_IDLE);
        ippAddBoolean(request, IPP_TAG_PRINTER, "printer-is-accepting-jobs", like.accepting);
        Ipp response;
        return Send(request, "/admin/", response, "The printer " + printer.printerName + " cannot be set up", ppd);
    }

    // Sends the settings of `printer` that differ from the queue's, and
    // nothing when none does: the queue's state, and whatever the caller
    // left as it was, stay as the administrator set them.
    uint32_t ModifyQueue(const Queue& queue, const PrinterInfo& printer, const std::string& uri,
                         const std::string& ppd)
    {
        const PrinterInfo& now = queue.printer;
        const bool shared = (printer.attributes & kPrinterAttributeShared) != 0;
        ipp_t* request = PrinterRequest(IPP_OP_CUPS_ADD_MODIFY_PRINTER, now.printerName);
        bool changed = !ppd.empty();
        if (uri != queue.deviceUri) {
            ippAddString(request, IPP_TAG_PRINTER, IPP_TAG_URI, "device-uri", nullptr, uri.c_str());
            changed = true;
        }
        if (printer.comment != now.comment) {
            ippAddString(request, IPP_TAG_PRINTER, IPP_TAG_TEXT, "printer-info", nullptr, printer.comment.c_str());
            changed = true;
        }
        if (printer.location != now.location) {
            ippAddString(request, IPP_TAG_PRINTER, IPP_TAG_TEXT, "printer-location", nullptr,
                         printer.location.c_str());
            changed = true;
        }
        if (shared != ((now.attributes & kPrinterAttributeShared) != 0)) {
            ippAddBoolean(request, IPP_TAG_PRINTER, "printer-is-shared", shared);
            changed = true;
        }
        if (!changed) {
            ippDelete(request);
            return kSuccess;
        }
        Ipp response;
        return Send(request, "/admin/", response, "The printer " + printer.printerName + " cannot be set up", ppd);
    }

    // Every job of `from` that has not started yet goes to `to`.
    uint32_t MoveJobs(const std::string& from, const std::string& to)
    {
        ipp_t* request = PrinterRequest(IPP_OP_CUPS_MOVE_JOB, from);
        ippAddString(request, IPP_TAG_JOB, IPP_TAG_URI, "job-printer-uri", nullptr, PrinterUri(to).c_str());
        Ipp response;
        const uint32_t error = Send(request, "/jobs/", response, "The jobs of " + from + " cannot be moved");
        return error == kInvalidPrinterName ? kSuccess : error;  // CUPS's answer when there is no job
    }

    // Whether the queue's PPD has a filter line for `format` (*cupsFilter2
    // or *cupsFilter with that source type). A raw queue has no PPD; it
    // would pass any format to the printer as it stands.
    bool DriverTakes(const std::string& queue, const std::string& format)
    {
        const QueuePpd ppd(queue, server_);
        std::ifstream in(ppd.path().empty() ? std::string("/nonexistent") : ppd.path());
        for (std::string line; std::getline(in, line);) {
            const bool filterLine = line.rfind("*cupsFilter2:", 0) == 0 || line.rfind("*cupsFilter:", 0) == 0;
            const size_t quote = line.find('"');
            if (filterLine && quote != std::string::npos && line.compare(quote + 1, format.size() + 1, format + " ") == 0)
                return true;
        }
        return false;
    }

    bool Exists(const std::string& queue)
    {
        Ipp response;
        return Send(PrinterRequest(IPP_OP_GET_PRINTER_ATTRIBUTES, queue), "/", response, "") == kSuccess;
    }

    // The queue the printer `name` is, with its default bit.
    uint32_t ReadQueue(const std::string& name, Queue& queue)
    {
        if (!IsValidPrinterName(name))
            return Fail(kInvalidPrinterName, "The printer name \"" + name + "\" is not allowed");
        ipp_t* request = PrinterRequest(IPP_OP_GET_PRINTER_ATTRIBUTES, QueueName(name));
        ippAddStrings(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes",
                      std::size(kPrinterAttributes), nullptr, kPrinterAttributes);
        Ipp response;
        if (const uint32_t error = Send(request, "/", response, "No printer " + name))
            return error;
        std::vector<Queue> queues = ReadQueues(response.get());
        if (queues.empty())
            return Fail(kInvalidPrinterName, "No printer is named " + name);
        queue = std::move(queues.front());
        MarkDefault(queue.printer, DefaultQueue());
        return kSuccess;
    }

    uint32_t Queues(std::vector<Queue>& queues)
    {
        ipp_t* request = ippNewRequest(IPP_OP_CUPS_GET_PRINTERS);
        ippAddStrings(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes",
                      std::size(kPrinterAttributes), nullptr, kPrinterAttributes);
        Ipp response;
        const uint32_t error = Send(request, "/", response, "The printers cannot be listed");
        if (error == kInvalidPrinterName)  // CUPS's answer when there is no queue at all
            return kSuccess;
        if (error == kSuccess)
            queues = ReadQueues(response.get());
        return error;
    }

    // The default queue's name; empty when there is none or the server
    // cannot say.
    std::string DefaultQueue()
    {
        std::string name;
        return GetDefaultPrinter(name) == kSuccess ? name : std::string();
    }

    static ipp_t* PrinterRequest(ipp_op_t operation, const std::string& queue)
    {
        ipp_t* request = ippNewRequest(operation);
        ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, PrinterUri(queue).c_str());
        return request;
    }

    uint32_t Connect(Http& http)
    {
        std::string why;
        http = ConnectTo(server_, why);
        return http ? kSuccess : Fail(kServerUnavailable, why);
    }

    // Sends the request (and takes it); the response is kept when CUPS
    // accepts it, otherwise its message becomes lastMessage().
    uint32_t Send(ipp_t* request, const char* resource, Ipp& response, const std::string& what,
                  const std::string& file = {})
    {
        Http http;
        if (const uint32_t error = Connect(http)) {
            ippDelete(request);
            return error;
        }
        response.reset(file.empty() ? cupsDoRequest(http.get(), request, resource)
                                    : cupsDoFileRequest(http.get(), request, resource, file.c_str()));
        const ipp_status_t status = cupsLastError();
        if (response && status <= IPP_STATUS_OK_EVENTS_COMPLETE)
            return kSuccess;
        return Fail(ErrorForStatus(status), what + ": " + cupsLastErrorString());
    }

    std::string server_;
};

}  // namespace

std::unique_ptr<Spooler> MakeCupsSpooler(const std::string& server)
{
    return std::make_unique<CupsSpooler>(server);
}

}  // namespace machine::detail
