// The host spooler's services as this module sees them: the port writer
// handed to the filter and the printer data values.
#pragma once

#include "jobhook/jobhook.h"

#include <cstdint>

namespace jobhook {

void SetSpooler(const JobHookSpooler* spooler);

// Writes to the printer's port through the host; see JobHookWritePort.
int32_t WritePortCallback(void* printer, const void* buffer, uint32_t size);

// The spooler's own write, unparsed, for pass-through jobs.
int32_t WritePrinter(void* printer, const void* buffer, uint32_t count, uint32_t* written);

// Reads a four-byte printer data value; false when it is not available.
bool ReadPrinterValue(void* printer, const char* name, uint32_t& value);

}  // namespace jobhook
