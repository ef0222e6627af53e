/*
 * Forwards port writes and printer data reads to the functions the host registered. The
 * registration is loaded anew on each forwarded call.
 */
#include "port_writer.h"

#include <atomic>

namespace jobhook {
namespace {

// Set once by the host before its first job; read by every job.
std::atomic<const JobHookSpooler*> g_spooler{nullptr};

}  // namespace

void SetSpooler(const JobHookSpooler* spooler)
{
    // Only the pointer is stored, so the struct must stay valid as long as jobs may use it.
    g_spooler.store(spooler);
}

int32_t WritePrinter(void* printer, const void* buffer, uint32_t count, uint32_t* written)
{
    const JobHookSpooler* spooler = g_spooler.load();
    if (spooler == nullptr || spooler->writePrinter == nullptr)
        return 0;
    return spooler->writePrinter(printer, buffer, count, written);
}

int32_t WritePortCallback(void* printer, const void* buffer, uint32_t size)
{
    if (printer == nullptr || buffer == nullptr || size == 0)
        return 1;
    // The local size doubles as the slot for the written count, which this callback has no way to
    // return.
    return WritePrinter(printer, buffer, size, &size);
}

bool ReadPrinterValue(void* printer, const char* name, uint32_t& value)
{
    const JobHookSpooler* spooler = g_spooler.load();
    if (spooler == nullptr || spooler->getPrinterData == nullptr)
        return false;
    uint32_t needed = 0;
    return spooler->getPrinterData(printer, name, &value, sizeof value, &needed) == 0;
}

}  // namespace jobhook
