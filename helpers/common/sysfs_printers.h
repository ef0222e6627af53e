// The USB printers the kernel's printer class driver (usblp) has found, as
// sysfs shows them: /sys/class/usbmisc/lp<N>, with the device's IEEE 1284
// identification in device/ieee1284_id and its vendor and product numbers
// in the USB device above (device/../idVendor, idProduct).
//
// KORVANE_SYSFS_ROOT names another directory to stand for /sys, so tests
// and demonstrations can describe printers that are not there.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace helper {

struct UsbPrinter {
    std::string port;      // "USB001" for lp0, "USB002" for lp1 ...
    std::string deviceId;  // "MFG:Korvane;MDL:KV-100;CMD:...;"; empty when unreadable
    std::string vidPid;    // "VID_1234&PID_0001"; empty when unreadable
};

// The printers in port order; nothing when the device tree cannot be read
// at all (a tree without the printer class simply has no printers).
std::optional<std::vector<UsbPrinter>> ListUsbPrinters();

// Whether a printer is the one a package is for: its identification holds
// the manufacturer and the model (without regard to case), or its vendor
// and product numbers are those of `vidPid` ("VID_xxxx&PID_xxxx", case and
// extra text around it do not matter).
bool IsPrinterOf(const UsbPrinter& printer, const std::string& manufacturer,
                 const std::string& model, const std::string& vidPid);

}  // namespace helper
