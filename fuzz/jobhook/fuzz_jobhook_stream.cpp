// Fuzzes the job stream parser: random blocks arriving in random write
// sizes, against a filter that checks every address it is handed lies in
// the job's stream buffer.
//
// Input: two bytes seed the write sizes, one places the first write near the
// end of the buffer (so that short inputs reach the move of an unparsed rest
// to the front), the rest is the stream.
#include "spl_job_state.h"
#include "stream_parser.h"

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <cstring>

namespace {

using namespace jobhook;

SplJobState* g_state = nullptr;
uint32_t g_calls = 0;

// Every second call fails, so failure paths are walked too.
uintptr_t Outcome()
{
    return ++g_calls % 2;
}

void CheckInBuffer(uintptr_t address, uintptr_t size)
{
    const auto begin = reinterpret_cast<uintptr_t>(g_state->buffer);
    if (address < begin || size > kStreamBufferSize || address - begin > kStreamBufferSize - size)
        std::abort();
}

uintptr_t StartDoc(uintptr_t, uintptr_t, uintptr_t, uintptr_t, uintptr_t, uintptr_t payload)
{
    CheckInBuffer(payload, 0);
    return Outcome() == 0 ? 0 : 0x10B;
}

uintptr_t WithPayload(uintptr_t job, uintptr_t, uintptr_t, uintptr_t, uintptr_t, uintptr_t payload)
{
    if (job == 0)
        std::abort();
    CheckInBuffer(payload, 0);
    return Outcome();
}

uintptr_t WithoutPayload(uintptr_t job, uintptr_t, uintptr_t, uintptr_t, uintptr_t, uintptr_t)
{
    if (job == 0)
        std::abort();
    return Outcome();
}

uintptr_t Write(uintptr_t job, uintptr_t count, uintptr_t, uintptr_t, uintptr_t, uintptr_t data)
{
    if (job == 0)
        std::abort();
    CheckInBuffer(data, count);
    return Outcome();
}

// A small generator of write sizes, mostly short, sometimes large.
uint32_t NextWriteSize(uint32_t& seed)
{
    seed = seed * 1103515245u + 12345u;
    const uint32_t roll = seed >> 16;
    return roll % 8 == 0 ? 1 + roll % 4096 : 1 + roll % 24;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 3)
        return 0;
    uint32_t seed = uint32_t(data[0]) << 8 | data[1];
    const uint32_t distanceFromEnd = 1 + uint32_t(data[2]) * 8;
    data += 3;
    size -= 3;

    // One state for every input (a fresh 1 MiB block per input would slow
    // the fuzzer tenfold); everything but the buffer's bytes starts afresh.
    static auto* state = static_cast<SplJobState*>(AllocSplMem(sizeof(SplJobState)));
    g_state = state;
    std::memset(g_state, 0, offsetof(SplJobState, buffer));
    std::memset(&g_state->buffered, 0, sizeof(SplJobState) - offsetof(SplJobState, buffered));
    InitJobState(*g_state, g_state, 1);
    g_state->unparsed = uint32_t(kStreamBufferSize) - distanceFromEnd;
    g_state->filter = FilterEntries{&StartDoc, &WithoutPayload, &WithPayload, &WithoutPayload,
                                    &Write, &WithoutPayload, &WithPayload};
    while (size > 0) {
        uint32_t count = uint32_t(std::min<size_t>(NextWriteSize(seed), size));
        const uint32_t before = g_state->buffered;
        uint32_t written = 0;
        if (ParsingLF(g_state, data, count, &written)) {
            if (written != count)
                std::abort();
        } else if (g_state->buffered != before || before + count <= kStreamBufferSize) {
            std::abort();  // refused although it fitted, or changed the buffer
        }
        if (g_state->buffered > kStreamBufferSize)
            std::abort();
        data += count;
        size -= count;
    }
    return 0;
}
