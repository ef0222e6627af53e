#include "machine/guarded_call.h"

#include <csetjmp>
#include <csignal>
#include <cstdlib>
#include <memory>
#include <mutex>

namespace machine {
namespace {

constexpr int kGuardedSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
constexpr int kSignalCount = sizeof(kGuardedSignals) / sizeof(kGuardedSignals[0]);

struct sigaction g_previous[kSignalCount];

// The innermost guard of this thread; null while no guarded call runs.
thread_local sigjmp_buf* t_recovery = nullptr;

// A fault caused by a stack overflow cannot run its handler on the faulting
// stack, so every thread that makes guarded calls gets a stack of its own
// for signal handlers. It is released when the thread ends.
class AlternateStack {
public:
    AlternateStack()
    {
        const size_t size = static_cast<size_t>(SIGSTKSZ) < 65536 ? 65536 : SIGSTKSZ;
        memory_ = std::make_unique<char[]>(size);
        stack_t stack{};
        stack.ss_sp = memory_.get();
        stack.ss_size = size;
        installed_ = sigaltstack(&stack, nullptr) == 0;
    }
    ~AlternateStack()
    {
        if (!installed_)
            return;
        stack_t off{};
        off.ss_flags = SS_DISABLE;
        sigaltstack(&off, nullptr);
    }
    AlternateStack(const AlternateStack&) = delete;
    AlternateStack& operator=(const AlternateStack&) = delete;

private:
    std::unique_ptr<char[]> memory_;
    bool installed_ = false;
};

int SignalIndex(int signo)
{
    for (int i = 0; i < kSignalCount; ++i)
        if (kGuardedSignals[i] == signo)
            return i;
    return -1;
}

// Outside a guarded call the signal means what it meant before: hand it to
// the handler that was there, or let the default action end the process.
void PassOn(int signo, siginfo_t* info, void* context)
{
    const struct sigaction& previous = g_previous[SignalIndex(signo)];
    if (previous.sa_flags & SA_SIGINFO) {
        previous.sa_sigaction(signo, info, context);
        return;
    }
    if (previous.sa_handler != SIG_DFL && previous.sa_handler != SIG_IGN) {
        previous.sa_handler(signo);
        return;
    }
    sigaction(signo, &previous, nullptr);
    raise(signo);  // delivered with the old action once this handler returns
}

void OnSignal(int signo, siginfo_t* info, void* context)
{
    if (t_recovery != nullptr)
        siglongjmp(*t_recovery, signo);
    PassOn(signo, info, context);
}

void InstallHandlers()
{
    static std::once_flag once;
    std::call_once(once, [] {
        for (int i = 0; i < kSignalCount; ++i) {
            struct sigaction action{};
            action.sa_sigaction = OnSignal;
            action.sa_flags = SA_SIGINFO | SA_ONSTACK;
            sigemptyset(&action.sa_mask);
            sigaction(kGuardedSignals[i], &action, &g_previous[i]);
        }
    });
}

void EnsureAlternateStack()
{
    thread_local AlternateStack stack;
    (void)stack;
}

// Kept apart from the setjmp frame so no local of that frame is live across
// the jump except the ones declared volatile there.
CallOutcome CallCatchingExceptions(void (*body)(void*), void* context)
{
    try {
        body(context);
        return CallOutcome::kReturned;
    } catch (...) {
        return CallOutcome::kException;
    }
}

}  // namespace

CallOutcome GuardedCall(void (*body)(void*), void* context)
{
    InstallHandlers();
    EnsureAlternateStack();

    sigjmp_buf recovery;
    sigjmp_buf* const volatile outer = t_recovery;
    if (sigsetjmp(recovery, 1) != 0) {
        t_recovery = outer;
        return CallOutcome::kFault;
    }
    t_recovery = &recovery;
    const CallOutcome outcome = CallCatchingExceptions(body, context);
    t_recovery = outer;
    return outcome;
}

}  // namespace machine
