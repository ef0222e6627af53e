#include "machine/diagnostics.h"

#include <mutex>

namespace machine {
namespace {

struct Registration {
    DiagnosticsSink sink = nullptr;
    void* context = nullptr;
};

// Held during a call into the sink, so a sink is never removed while it
// runs; recursive, so a sink that reaches the layer again does not hang.
std::recursive_mutex& Lock()
{
    static std::recursive_mutex lock;
    return lock;
}

Registration& Current()
{
    static Registration current;
    return current;
}

}  // namespace

void SetDiagnosticsSink(DiagnosticsSink sink, void* context)
{
    std::lock_guard guard(Lock());
    Current() = Registration{sink, context};
}

void ClearDiagnosticsSink(void* context)
{
    std::lock_guard guard(Lock());
    if (Current().context == context)
        Current() = Registration{};
}

void ReportDiagnostic(std::string_view line)
{
    std::lock_guard guard(Lock());
    if (Current().sink)
        Current().sink(Current().context, line);
}

}  // namespace machine
