// Feeds each input as a driver INF file to the readers of the installer:
// the item's device class and the data file of a driver model. The input's
// first line names the driver model to look up, the rest is the INF.
#include "items/inf_info.h"
#include "log/log.h"
#include "machine/paths.h"
#include "machine/testing/temp_root.h"
#include "printers/my_printer.h"

#include <cstddef>
#include <cstdint>
#include <fstream>
#include <string>
#include <string_view>

namespace {

constexpr const char* kInfFile = "C:\\Drivers\\fuzz.inf";

void WriteInf(std::string_view text)
{
    static const TempRoot root;  // removed when the process exits
    const std::filesystem::path host = machine::ToHostPath(kInfFile);
    std::filesystem::create_directories(host.parent_path());
    std::ofstream(host, std::ios::binary | std::ios::trunc).write(text.data(), std::streamsize(text.size()));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const size_t lineEnd = input.find('\n');
    const std::string driverName(input.substr(0, lineEnd));
    WriteInf(lineEnd == std::string_view::npos ? std::string_view() : input.substr(lineEnd + 1));

    static CLog log;
    std::string className;
    CInfInfo(log).GetClass(kInfFile, className);
    CMyPrinter::DriverDataFile(kInfFile, driverName);
    return 0;
}
