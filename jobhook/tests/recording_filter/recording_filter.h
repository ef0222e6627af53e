// A filter library for tests: it records every call the hook makes, echoes
// written data to the port, and answers with results the test chooses.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

struct RecordedCall {
    std::string entry;                // "StartDoc", "WritePrinter", ...
    std::array<uintptr_t, 6> args{};  // as passed
    std::string bytes;                // data written, or the first 4 payload bytes
};

extern "C" {
__attribute__((visibility("default"))) std::vector<RecordedCall>* RecorderCalls();
// StartDoc returns `filterJob`; every other entry point returns `result`.
__attribute__((visibility("default"))) void RecorderSetResults(uintptr_t filterJob,
                                                               uintptr_t result);
}
