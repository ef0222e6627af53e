/*
 * Builds the diagnosis text from a request and the USB printers listed at that moment, and stores
 * it as a file. The text is put together only once a temporary directory is known.
 */
#include "diagnosis/diagnosis_report.h"

#include "common/sysfs_printers.h"
#include "common/text.h"
#include "machine/files.h"
#include "machine/paths.h"

namespace helper {

std::string DiagnosisReportText(const DiagnosisRequest& request)
{
    std::string text = "Manufacturer=" + request.manufacturer + "\r\n" +
                       "Printer=" + request.printer + "\r\n" + "Model=" + request.model + "\r\n" +
                       "VIDPID=" + request.vidPid + "\r\n";
    const auto printers = ListUsbPrinters();
    // An unreadable tree has its own result; an empty list goes on to "Not connected".
    if (!printers)
        return text + "Result=The device tree cannot be read\r\n";
    unsigned found = 0;
    for (const UsbPrinter& printer : *printers) {
        if (!IsPrinterOf(printer, request.manufacturer, request.model, request.vidPid))
            continue;
        ++found;
        // Two matching printers give two Port and DeviceID pairs, but one Result line.
        text += "Port=" + printer.port + "\r\nDeviceID=" + printer.deviceId + "\r\n";
    }
    return text + (found ? "Result=Connected\r\n" : "Result=Not connected\r\n");
}

std::string WriteDiagnosisReport(const DiagnosisRequest& request)
{
    const std::string temp = machine::TempDirectory();
    if (temp.empty())
        return {};
    // FileNameFrom keeps the printer's name from adding folders: "A/B" gives Diagnosis_A_B.txt.
    const std::string path = temp + "Diagnosis_" + FileNameFrom(request.printer) + ".txt";
    return machine::ReplaceFileContent(path, DiagnosisReportText(request)) == 0 ? path
                                                                                : std::string();
}

}  // namespace helper
