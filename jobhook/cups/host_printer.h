// The printer as the hook sees it inside a CUPS filter: its port is the
// filter's standard output and its data values are the job's options.
#pragma once

#include "jobhook/jobhook.h"

#include <cups/cups.h>

#include <cstddef>
#include <cstdint>
#include <optional>

namespace jobhook {

class HostPrinter {
public:
    // `options` is the CUPS option text of the job ("FilePrinting=1 ...").
    HostPrinter(int outputFd, const char* options);
    ~HostPrinter();
    HostPrinter(const HostPrinter&) = delete;
    HostPrinter& operator=(const HostPrinter&) = delete;

    // Writes all bytes to the port; false (and errno kept) on failure.
    bool write(const void* buffer, size_t size);
    bool hasOption(const char* name) const;
    // A numeric job option; nullopt when absent or not a number.
    std::optional<uint32_t> value(const char* name) const;

    uint64_t bytesWritten() const { return bytesWritten_; }
    int writeError() const { return writeError_; }

private:
    int outputFd_;
    int optionCount_ = 0;
    cups_option_t* options_ = nullptr;
    uint64_t bytesWritten_ = 0;
    int writeError_ = 0;
};

// The spooler services for a hook whose printer handles are HostPrinters.
const JobHookSpooler& HostSpooler();

}  // namespace jobhook
