// Calls into code the installer does not trust (helper libraries) so that
// a fault inside it ends the call, not the process.
//
// Contained: a C++ exception escaping the call; SIGSEGV, SIGBUS, SIGFPE and
// SIGILL raised while it runs; abort() (SIGABRT). Recovery jumps back to the
// guard with siglongjmp, so whatever the faulting code held (memory, locks,
// open files) is not released; the caller only learns that it failed.
// Works on any thread, nested, and again after a fault.
#pragma once

#include <memory>
#include <type_traits>

namespace machine {

enum class CallOutcome {
    kReturned,   // the call ran to its end
    kException,  // a C++ exception escaped it
    kFault,      // a hardware fault or abort() inside it
};

CallOutcome GuardedCall(void (*body)(void*), void* context);

// Convenience form for a callable; results travel through its captures.
template <class Body>
CallOutcome GuardedCall(Body&& body)
{
    using Plain = std::remove_reference_t<Body>;
    if constexpr (std::is_function_v<Plain>) {
        auto call = [&body] { body(); };
        return GuardedCall(call);
    } else {
        const void* target = std::addressof(body);
        return GuardedCall([](void* context) { (*static_cast<Plain*>(context))(); },
                           const_cast<void*>(target));
    }
}

}  // namespace machine
