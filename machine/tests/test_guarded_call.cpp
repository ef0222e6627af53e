/*
 * Checks that a guarded call turns exceptions and fatal signals into an outcome, and that the
 * thread can go on working afterwards. One table of faults is run on the main thread and on
 * several threads at once; further tests cover nested guards and a fault outside a guard.
 */
#include "machine/guarded_call.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <stdexcept>
#include <thread>
#include <vector>

namespace {

using machine::CallOutcome;
using machine::GuardedCall;

void WriteThroughBadPointer()
{
    // Being volatile, the address is unknown to the optimiser, which therefore has to keep the
    // faulting store.
    volatile uintptr_t bad = 16;
    *reinterpret_cast<volatile int*>(bad) = 1;
}

// Recursion far deeper than any stack, which the optimiser cannot turn
// into a loop.
int Recurse(int depth)
{
    if (depth > 1'000'000'000)
        return 0;
    volatile char frame[4096];
    frame[0] = static_cast<char>(depth);
    // The addition after the call keeps this from being a tail call, so each level needs its own
    // frame of more than 4096 bytes.
    return Recurse(depth + frame[0] + 1) + frame[1];
}

struct FaultCase {
    const char* name;
    void (*fault)();
    CallOutcome expected;
};

const FaultCase kFaults[] = {
    {"exception", [] { throw std::runtime_error("x"); }, CallOutcome::kException},
    {"bad pointer", WriteThroughBadPointer, CallOutcome::kFault},
    {"abort", [] { std::abort(); }, CallOutcome::kFault},
    {"bus error", [] { raise(SIGBUS); }, CallOutcome::kFault},
    {"floating point", [] { raise(SIGFPE); }, CallOutcome::kFault},
    {"illegal instruction", [] { raise(SIGILL); }, CallOutcome::kFault},
    {"stack overflow", [] { Recurse(0); }, CallOutcome::kFault},
};

// Each fault twice, each followed by a call that must still work.
std::vector<std::string> RunAllFaults()
{
    std::vector<std::string> failures;
    // The second round shows that recovering from a fault leaves the guard able to catch the same
    // fault again.
    for (int round = 0; round < 2; ++round) {
        for (const FaultCase& c : kFaults) {
            if (GuardedCall(c.fault) != c.expected)
                failures.push_back(c.name);
            int value = 0;
            if (GuardedCall([&] { value = 42; }) != CallOutcome::kReturned || value != 42)
                failures.push_back(std::string("call after ") + c.name);
        }
    }
    return failures;
}

TEST(GuardedCall, ContainsEveryFaultOnTheMainThread)
{
    const std::vector<std::string> failures = RunAllFaults();
    EXPECT_TRUE(failures.empty()) << ::testing::PrintToString(failures);
}

TEST(GuardedCall, ContainsEveryFaultOnSeveralThreadsAtOnce)
{
    // Sized before the threads start, so that the references they hold stay valid and each thread
    // writes to its own list.
    std::vector<std::vector<std::string>> failures(3);
    std::vector<std::thread> threads;
    for (auto& list : failures)
        threads.emplace_back([&list] { list = RunAllFaults(); });
    for (std::thread& thread : threads)
        thread.join();
    for (const auto& list : failures) {
        EXPECT_TRUE(list.empty()) << ::testing::PrintToString(list);
    }
}

TEST(GuardedCall, NestedGuardsRecoverToTheInnermost)
{
    CallOutcome inner = CallOutcome::kReturned;
    const CallOutcome outer = GuardedCall([&] { inner = GuardedCall(WriteThroughBadPointer); });
    EXPECT_EQ(inner, CallOutcome::kFault);
    // The outer guard sees a normal return because the inner one has already dealt with the fault.
    EXPECT_EQ(outer, CallOutcome::kReturned);
}

TEST(GuardedCallDeathTest, AFaultOutsideAGuardStillEndsTheProcess)
{
    // Installing the handlers first makes the test show that they let an unguarded fault through.
    GuardedCall([] {});  // handlers installed
    EXPECT_DEATH(WriteThroughBadPointer(), "");
}

}  // namespace
