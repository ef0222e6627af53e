// A machine root that already holds what a user had before the demo
// package came: files the package overwrites (its colour profile in the
// colour folder, its user guide in the destination folder), the user's own
// files beside them (in the destination folder and its Install folder, in
// the colour folder, in another program's folder below Program Files),
// registry values the package overwrites beside values it never wrote
// (the uninstall entry of the product), another vendor's driver, the
// TCP/IP port of the printer the install is pointed at with another
// vendor's printer on it as the default printer, and a printer with the
// product's printer name but another driver.
//
// Whatever a run does, after its removal (or its rollback) the root must
// hold exactly this again.
#pragma once

#include <filesystem>
#include <string>

namespace occupied {

// The names the scenarios look for.
inline constexpr const char* kOtherDriver = "Other Vendor Office Driver";
inline constexpr const char* kOtherPrinter = "Other Office Printer";
inline constexpr const char* kProductPrinter = "Korvane LX-200";

// The port name of a TCP/IP printer at `address`.
std::string PortOf(const std::string& address);

}  // namespace occupied

// Fills the new root `root` with everything above; `printerAddress` is
// where the install's printer answers. Empty on success, else why not.
std::string FillOccupiedRoot(const std::filesystem::path& root, const std::string& printerAddress);
