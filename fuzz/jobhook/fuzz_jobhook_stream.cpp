// Fuzzes the job stream parser: random blocks arriving in random write
// sizes. Every address the filter is handed must lie in the job's stream
// buffer or in the write being parsed, and the filter must see exactly the
// calls (arguments and data bytes) that a plain model gives: one that
// appends every write to a growing buffer and runs the complete blocks from
// its front.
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
#include <vector>

namespace {

using namespace jobhook;

// What the filter saw, call by call.
struct Call {
    uintptr_t entry, a1, a2, a3;
    uint64_t dataHash;
    bool operator==(const Call&) const = default;
};

SplJobState* g_state = nullptr;
const uint8_t* g_write = nullptr;  // the write being parsed, or null (the model)
size_t g_writeSize = 0;
std::vector<Call> g_calls;

// Every second call fails, so failure paths are walked too.
uintptr_t Outcome()
{
    return g_calls.size() % 2;
}

uint64_t Hash(uintptr_t address, uintptr_t size)
{
    uint64_t hash = 1469598103934665603ull;
    const auto* bytes = reinterpret_cast<const uint8_t*>(address);
    for (uintptr_t i = 0; i < size; ++i)
        hash = (hash ^ bytes[i]) * 1099511628211ull;
    return hash;
}

bool Inside(uintptr_t address, uintptr_t size, const uint8_t* block, size_t blockSize)
{
    const auto begin = reinterpret_cast<uintptr_t>(block);
    return block != nullptr && address >= begin && size <= blockSize && address - begin <= blockSize - size;
}

void CheckAddress(uintptr_t address, uintptr_t size)
{
    if (g_write == nullptr)
        return;  // the model's own buffer
    if (!Inside(address, size, g_state->buffer, kStreamBufferSize) && !Inside(address, size, g_write, g_writeSize))
        std::abort();
}

uintptr_t Record(uintptr_t entry, uintptr_t a1, uintptr_t a2, uintptr_t a3, uint64_t dataHash = 0)
{
    const uintptr_t outcome = Outcome();
    g_calls.push_back({entry, a1, a2, a3, dataHash});
    return outcome;
}

uintptr_t StartDoc(uintptr_t, uintptr_t, uintptr_t, uintptr_t, uintptr_t, uintptr_t payload)
{
    CheckAddress(payload, 0);
    return Record(1, 0, 0, 0) == 0 ? 0 : 0x10B;
}

template <uintptr_t Entry>
uintptr_t WithPayload(uintptr_t job, uintptr_t, uintptr_t, uintptr_t, uintptr_t, uintptr_t payload)
{
    if (job == 0)
        std::abort();
    CheckAddress(payload, 0);
    return Record(Entry, job, 0, 0);
}

template <uintptr_t Entry>
uintptr_t WithoutPayload(uintptr_t job, uintptr_t a2, uintptr_t a3, uintptr_t, uintptr_t, uintptr_t)
{
    if (job == 0)
        std::abort();
    return Record(Entry, job, a2, a3);
}

uintptr_t Write(uintptr_t job, uintptr_t count, uintptr_t unit, uintptr_t, uintptr_t, uintptr_t data)
{
    if (job == 0)
        std::abort();
    CheckAddress(data, count);
    return Record(7, job, count, unit, Hash(data, count));
}

// A small generator of write sizes, mostly short, sometimes large.
uint32_t NextWriteSize(uint32_t& seed)
{
    seed = seed * 1103515245u + 12345u;
    const uint32_t roll = seed >> 16;
    return roll % 8 == 0 ? 1 + roll % 4096 : 1 + roll % 24;
}

SplJobState* FreshState(SplJobState*& state)
{
    // One state each for every input (a fresh 1 MiB block per input would
    // slow the fuzzer tenfold); everything but the buffer's bytes starts afresh.
    if (state == nullptr)
        state = static_cast<SplJobState*>(AllocSplMem(sizeof(SplJobState)));
    std::memset(state, 0, offsetof(SplJobState, buffer));
    std::memset(&state->buffered, 0, sizeof(SplJobState) - offsetof(SplJobState, buffered));
    InitJobState(*state, state, 1);
    state->filter = FilterEntries{&StartDoc,           &WithoutPayload<4>, &WithPayload<2>, &WithoutPayload<3>,
                                  &Write,              &WithoutPayload<6>, &WithPayload<5>};
    return state;
}

// The parser under test; the writes it took or refused.
std::vector<bool> RunParser(const uint8_t* data, size_t size, uint32_t seed, uint32_t distanceFromEnd)
{
    static SplJobState* state = nullptr;
    g_state = FreshState(state);
    g_state->unparsed = uint32_t(kStreamBufferSize) - distanceFromEnd;
    std::vector<bool> taken;
    while (size > 0) {
        uint32_t count = uint32_t(std::min<size_t>(NextWriteSize(seed), size));
        const uint32_t before = g_state->buffered;
        uint32_t written = 0;
        g_write = data;
        g_writeSize = count;
        const bool took = ParsingLF(g_state, data, count, &written) != 0;
        g_write = nullptr;
        if (took && written != count)
            std::abort();
        if (!took && (g_state->buffered != before || before + count <= kStreamBufferSize))
            std::abort();  // refused although it fitted, or changed the buffer
        if (g_state->buffered > kStreamBufferSize)
            std::abort();
        taken.push_back(took);
        data += count;
        size -= count;
    }
    return taken;
}

uint32_t ReadLe32(const uint8_t* bytes)
{
    return uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 | uint32_t(bytes[3]) << 24;
}

// The model: append, then run every complete block from the front.
std::vector<bool> RunModel(const uint8_t* data, size_t size, uint32_t seed, SplJobState*& state)
{
    FreshState(state);
    std::vector<uint8_t> pending;
    std::vector<bool> taken;
    while (size > 0) {
        uint32_t count = uint32_t(std::min<size_t>(NextWriteSize(seed), size));
        const bool took = pending.size() + count <= kStreamBufferSize;
        if (took) {
            pending.insert(pending.end(), data, data + count);
            size_t pos = 0;
            while (pending.size() - pos >= 8) {
                const uint8_t* header = pending.data() + pos;
                const bool command = std::memcmp(header, "DMCS", 4) == 0;
                if (!command && std::memcmp(header, "TADS", 4) != 0) {
                    state->discardedBytes += uint32_t(pending.size() - pos);
                    pos = pending.size();
                    break;
                }
                const uint32_t length = ReadLe32(header + 4);
                if (length > pending.size() - pos - 8)
                    break;
                if (command)
                    ParsingCmd(state, header + 8, length);
                else
                    ParsingData(state, header + 8, length);
                pos += 8 + size_t(length);
            }
            pending.erase(pending.begin(), pending.begin() + std::ptrdiff_t(pos));
        }
        taken.push_back(took);
        data += count;
        size -= count;
    }
    state->buffered = uint32_t(pending.size());
    return taken;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 3)
        return 0;
    const uint32_t seed = uint32_t(data[0]) << 8 | data[1];
    const uint32_t distanceFromEnd = 1 + uint32_t(data[2]) * 8;
    data += 3;
    size -= 3;

    g_calls.clear();
    const std::vector<bool> taken = RunParser(data, size, seed, distanceFromEnd);
    const std::vector<Call> calls = std::move(g_calls);

    static SplJobState* model = nullptr;
    g_calls.clear();
    if (RunModel(data, size, seed, model) != taken || g_calls != calls)
        std::abort();
    const SplJobState& real = *g_state;
    if (real.buffered != model->buffered || real.discardedBytes != model->discardedBytes ||
        real.failedCommands != model->failedCommands || real.failedDataBlocks != model->failedDataBlocks ||
        real.filterJob != model->filterJob || real.unitFlag != model->unitFlag ||
        real.unitRemainder != model->unitRemainder || real.documentOpen != model->documentOpen)
        std::abort();
    return 0;
}
