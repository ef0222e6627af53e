// The test page as a job stream of the printer driver's spooler hook
// (docs/jobhook.md): for a CUPS queue whose driver runs jobhook-filter. One
// page: the test page's text as a data record, then a raster of colour bars
// (white, red, green, blue, cyan, magenta, yellow, black) in the raster
// form of the sample filter library:
//   record "KRASTER1" u32 width u32 height, then one record per row of
//   u32 0x00RRGGBB pixels (little-endian).
#pragma once

#include "machine/spooler.h"

#include <cstdint>
#include <string>

namespace machine::detail {

inline constexpr const char* kJobStreamType = "application/vnd.korvane.jobstream";
inline constexpr uint32_t kTestPageBarWidth = 8;
inline constexpr uint32_t kTestPageBars = 8;
inline constexpr uint32_t kTestPageHeight = 8;

std::string TestPageJobStream(const PrinterInfo& printer);

}  // namespace machine::detail
