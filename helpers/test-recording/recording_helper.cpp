// Test helper that records every call it receives.
#include "helpers/helper_api.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <unistd.h>

namespace {

// One line per call, appended in a single write so calls from several
// threads do not interleave.
void Record(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Does nothing unless KORVANE_HELPER_RECORD names a file; the entries below give their fixed
// results either way. A failure to format, open or write loses the line without telling the
// caller. The variable is read on each call, so the target can change between two calls.
void Record(const char* format, ...)
{
    const char* path = std::getenv("KORVANE_HELPER_RECORD");
    if (!path || !*path)
        return;
    char line[4096];
    va_list args;
    va_start(args, format);
    // One byte of the buffer is held back for the newline: at most 4094 characters and a NUL are
    // written here.
    int length = std::vsnprintf(line, sizeof(line) - 1, format, args);
    va_end(args);
    if (length < 0)
        return;
    // vsnprintf returns the length the whole text would have had. For 5000 characters that is cut
    // to 4094, the newline replaces the NUL at index 4094, and 4095 bytes go to the file.
    if (length > static_cast<int>(sizeof(line)) - 2)
        length = static_cast<int>(sizeof(line)) - 2;
    line[length++] = '\n';
    // O_APPEND moves each write to the end of the file, also when several threads have it open at
    // once. Opening it for each call means no descriptor is kept between calls.
    const int fd = open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (fd < 0)
        return;
    ssize_t written = write(fd, line, static_cast<size_t>(length));
    (void)written;
    close(fd);
}

// Cuts the text to size - 1 characters and ends it with a NUL, so size has to be at least 1. The
// "%s" keeps a percent sign in the text from being read as a format.
void CopyText(char* out, size_t size, const char* text)
{
    std::snprintf(out, size, "%s", text);
}

}  // namespace

extern "C" {

HelperBool GetDevicePort(const char* manufacturer, const char* model, const char* vidPid,
                         char* ports, uint32_t* portCount)
{
    Record("GetDevicePort(%s,%s,%s)", manufacturer, model, vidPid);
    // Two ports with an extra NUL between them, as some helpers write.
    static const char kPorts[] = "USB001\0\0USB002";
    // sizeof counts the NULs inside and the one at the end: 6 + 2 + 6 + 1 = 15 bytes, with the
    // second name at offset 8. The caller's buffer has to hold them all, as no size is passed in.
    std::memcpy(ports, kPorts, sizeof(kPorts));
    *portCount = 2;
    return 1;
}

// No state is kept, so whether a start was paired with an end shows only in the order of the
// recorded lines.
HelperBool StartPreventPnP(const char* param)
{
    Record("StartPreventPnP(%s)", param);
    return 1;
}

HelperBool EndPreventPnP(const char* param)
{
    Record("EndPreventPnP(%s)", param);
    return 1;
}

HelperBool RemoveHardwareWizardDialog(void)
{
    Record("RemoveHardwareWizardDialog()");
    return 1;
}

HelperBool MySetForegroundNHWdDialog(void)
{
    Record("MySetForegroundNHWdDialog()");
    return 1;
}

HelperBool SystemRefresh(const char* manufacturerModel, const char* vidPid)
{
    Record("SystemRefresh(%s,%s)", manufacturerModel, vidPid);
    return 1;
}

int32_t SystemRefreshOnly(void)
{
    Record("SystemRefreshOnly()");
    return 1;
}

HelperBool RemoveUnknownDev(const char* manufacturerModel, const char* vidPid)
{
    Record("RemoveUnknownDev(%s,%s)", manufacturerModel, vidPid);
    return 1;
}

// Only the call is recorded: the result is 1 although no file is written.
int32_t SaveFile(const char* file, const char* machineKey, int32_t reserved)
{
    Record("SaveFile(%s,%s,%d)", file, machineKey, reserved);
    return 1;
}

uint32_t GetDiskFreeSpaceZN(const char* directory)
{
    Record("GetDiskFreeSpaceZN(%s)", directory);
    return 123456;
}

int32_t MyGetDeviceIDFromPort(const char* port, char* deviceId)
{
    // The output buffer is left out of the record. The same identification is given for whatever
    // port was asked.
    Record("MyGetDeviceIDFromPort(%s)", port);
    CopyText(deviceId, HELPER_DEVICE_ID_SIZE, "MFG:Korvane;MDL:KV-100;CMD:PCL;");
    return 1;
}

int32_t MyInstall(int32_t reserved, const char* installingKey, const char* itemKey,
                  int32_t installed)
{
    Record("MyInstall(%d,%s,%s,%d)", reserved, installingKey, itemKey, installed);
    return 1;
}

int32_t MyCreateShortCut(int32_t reserved, const char* installingKey, const char* shortcutKey)
{
    Record("MyCreateShortCut(%d,%s,%s)", reserved, installingKey, shortcutKey);
    return 1;
}

int32_t Diagnosis(const char* manufacturer, const char* printer, const char* model,
                  const char* vidPid)
{
    Record("Diagnosis(%s,%s,%s,%s)", manufacturer, printer, model, vidPid);
    // 0 here but 1 from DiagnosisEx, so the result alone tells which of the two answered.
    return 0;
}

int32_t DiagnosisEx(const char* manufacturer, const char* printer, const char* model,
                    const char* vidPid, int32_t reserved)
{
    Record("DiagnosisEx(%s,%s,%s,%s,%d)", manufacturer, printer, model, vidPid, reserved);
    return 1;
}

int32_t PrintTestPage(const char* printer, const char* param2, const char* param3,
                      const char* resourceLibrary, const char* param4)
{
    Record("PrintTestPage(%s,%s,%s,%s,%s)", printer, param2, param3, resourceLibrary, param4);
    // For the printing entries 0 is the good result; the tests of the sample package expect it for
    // a page that was written.
    return 0;
}

int32_t MetaTestPage(const char* printer, const char* param2)
{
    Record("MetaTestPage(%s,%s)", printer, param2);
    return 0;
}

int32_t PrintPrnFile(const char* printer, const char* param2)
{
    Record("PrintPrnFile(%s,%s)", printer, param2);
    return 0;
}

int32_t MyGetPrinterDesc(const char* address, char* description, int32_t flag)
{
    Record("MyGetPrinterDesc(%s,%d)", address, flag);
    CopyText(description, HELPER_PRINTER_DESC_SIZE, "Korvane KV-100 network printer");
    // 0 goes with a filled description, as in the network-management library.
    return 0;
}

int32_t MyGetIPX(const char* ipAddress, char* ipxAddress)
{
    Record("MyGetIPX(%s)", ipAddress);
    CopyText(ipxAddress, HELPER_IPX_ADDRESS_SIZE, "00000001:0000C0A80001");
    return 1;
}

int32_t MySetNetworkPort(const char* port, const char* ipAddress, const char* text1,
                         const char* text2, const char* text3, int32_t flag)
{
    Record("MySetNetworkPort(%s,%s,%s,%s,%s,%d)", port, ipAddress, text1, text2, text3, flag);
    return 1;
}

int32_t MySetNetworkPortEx(const char* port, const char* ipAddress, const char* callerText,
                           const char* ipxAddress, const char* text1, const char* text2,
                           const char* text3, int32_t flag)
{
    // callerText and ipxAddress stand between the IP address and the three texts, so these texts
    // sit two places later than in MySetNetworkPort.
    Record("MySetNetworkPortEx(%s,%s,%s,%s,%s,%s,%s,%d)", port, ipAddress, callerText,
           ipxAddress, text1, text2, text3, flag);
    return 1;
}

int32_t MyDelNetworkPort(const char* port, const char* text, int32_t flag)
{
    Record("MyDelNetworkPort(%s,%s,%d)", port, text, flag);
    return 1;
}

int32_t GetNetworkPrinter(void)
{
    Record("GetNetworkPrinter()");
    return 0;
}

int32_t MyDelNetworkMonitor(void)
{
    Record("MyDelNetworkMonitor()");
    return 1;
}

int32_t MyVerifyPrinter(void)
{
    Record("MyVerifyPrinter()");
    return 1;
}

int32_t Preinstall(const char* commandLine, void* window)
{
    // %p writes the value of the pointer, which can differ from run to run; a test can compare
    // this line exactly only if it knows the pointer.
    Record("Preinstall(%s,%p)", commandLine, window);
    return 1;
}

int32_t DoRemoteInstall(char* computer, char* computerAgain)
{
    // Both arguments are written, so the line shows whether the caller passed the same text twice.
    Record("DoRemoteInstall(%s,%s)", computer, computerAgain);
    return 1;
}

int32_t CheckRemoteAdmin(void)
{
    Record("CheckRemoteAdmin()");
    return 1;
}

int32_t CheckLogonUser(void)
{
    Record("CheckLogonUser()");
    return 1;
}

uint32_t SetIP(const char* text1, const char* text2, const char* text3, const char* text4)
{
    Record("SetIP(%s,%s,%s,%s)", text1, text2, text3, text4);
    return 0;
}

// One printer, "KV-100" at 192.168.0.20/255.255.255.0 via 192.168.0.1.
int32_t GetNetPrinter(void* records, uint32_t* size, uint32_t* count)
{
    // *size is read before any check, so it has to be set even for a call without a buffer.
    Record("GetNetPrinter(%s,%u)", records ? "buffer" : "null", *size);
    *count = 1;
    // A call with null learns the size, a second one with a buffer gets the record. Both return 0
    // with a count of 1, so a buffer that was too small shows only in *size having grown.
    if (!records || *size < HELPER_NET_PRINTER_RECORD_SIZE) {
        *size = HELPER_NET_PRINTER_RECORD_SIZE;
        return 0;
    }
    auto* record = static_cast<unsigned char*>(records);
    // Zeroing first ends the name with a NUL at byte 13 and leaves 0 in the bytes not set below.
    std::memset(record, 0, HELPER_NET_PRINTER_RECORD_SIZE);
    std::memcpy(record + 7, "KV-100", 6);
    const unsigned char mac[6] = {0x00, 0x11, 0x22, 0x33, 0x44, 0x55};
    std::memcpy(record + 47, mac, sizeof(mac));
    const unsigned char addresses[12] = {192, 168, 0, 20, 255, 255, 255, 0, 192, 168, 0, 1};
    // The MAC address fills bytes 47 to 52 and the three addresses bytes 53 to 64, so the record
    // needs at least 65 bytes.
    std::memcpy(record + 53, addresses, sizeof(addresses));
    return 0;
}

int32_t VerifyNetworkPrinter(void)
{
    Record("VerifyNetworkPrinter()");
    return 1;
}

}  // extern "C"
