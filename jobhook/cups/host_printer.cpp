/*
 * Implements the hook's two spooler services on top of a file descriptor and a parsed CUPS option
 * list. HostSpooler hands out two plain functions that cast the opaque printer handle back to a
 * HostPrinter and forward to it, so the handle must point to a live HostPrinter.
 */
#include "host_printer.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

namespace jobhook {
namespace {

constexpr uint32_t kValueMissing = 2;       // as the spooler reports a missing value
constexpr uint32_t kValueInvalid = 13;
constexpr uint32_t kBufferTooSmall = 122;

int32_t WritePort(void* printer, const void* buffer, uint32_t size, uint32_t* written)
{
    const bool ok = static_cast<HostPrinter*>(printer)->write(buffer, size);
    *written = ok ? size : 0;
    return ok;
}

uint32_t ReadValue(void* printer, const char* name, void* data, uint32_t size, uint32_t* needed)
{
    const auto* host = static_cast<const HostPrinter*>(printer);
    if (host == nullptr || name == nullptr || !host->hasOption(name))
        return kValueMissing;
    // Presence was tested first, so an option with a non-numeric value, say FilePrinting=yes,
    // gives 13 and not 2.
    const std::optional<uint32_t> value = host->value(name);
    if (!value)
        return kValueInvalid;
    *needed = sizeof(uint32_t);
    if (size < sizeof(uint32_t))
        return kBufferTooSmall;
    std::memcpy(data, &*value, sizeof(uint32_t));
    return 0;
}

}  // namespace

HostPrinter::HostPrinter(int outputFd, const char* options) : outputFd_(outputFd)
{
    optionCount_ = cupsParseOptions(options, 0, &options_);
}

HostPrinter::~HostPrinter()
{
    cupsFreeOptions(optionCount_, options_);
}

bool HostPrinter::write(const void* buffer, size_t size)
{
    const auto* bytes = static_cast<const char*>(buffer);
    while (size > 0) {
        // The descriptor may accept only part of the buffer, so the loop advances by what was
        // taken. Those bytes stay counted in bytesWritten_ even if a later round fails and
        // WritePort reports 0.
        const ssize_t done = ::write(outputFd_, bytes, size);
        if (done < 0 && errno == EINTR)
            continue;
        if (done <= 0) {
            // A zero return sets no errno, so EIO stands in for it.
            writeError_ = done < 0 ? errno : EIO;
            return false;
        }
        bytes += done;
        size -= size_t(done);
        bytesWritten_ += uint64_t(done);
    }
    return true;
}

bool HostPrinter::hasOption(const char* name) const
{
    return cupsGetOption(name, optionCount_, options_) != nullptr;
}

std::optional<uint32_t> HostPrinter::value(const char* name) const
{
    const char* text = cupsGetOption(name, optionCount_, options_);
    if (text == nullptr || *text == '\0')
        return std::nullopt;
    char* end = nullptr;
    errno = 0;
    // Base 0 accepts prefixes: 0x10 gives 16 and 010 gives 8. Overflow shows only in errno, hence
    // the reset before the call.
    const unsigned long long number = std::strtoull(text, &end, 0);
    if (errno != 0 || *end != '\0' || number > UINT32_MAX)
        return std::nullopt;
    return uint32_t(number);
}

const JobHookSpooler& HostSpooler()
{
    static const JobHookSpooler spooler{&WritePort, &ReadValue};
    return spooler;
}

}  // namespace jobhook
