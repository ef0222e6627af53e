#include "stream_parser.h"

#include "port_writer.h"

#include <cstring>

namespace jobhook {
namespace {

constexpr size_t kHeaderSize = 8;
constexpr size_t kRecordHeaderSize = 8;

enum Command : uint8_t {
    kStartDoc = 1,
    kStartPage = 2,
    kEndPage = 3,
    kEndDoc = 4,
    kUpdatePInfo = 5,
    kAbort = 6,
};

uint32_t ReadLe32(const uint8_t* bytes)
{
    return uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 |
           uint32_t(bytes[3]) << 24;
}

uintptr_t Address(const void* pointer)
{
    return reinterpret_cast<uintptr_t>(pointer);
}

// The little-endian word at the start of a payload; false when the payload
// is too short to hold one.
bool PayloadWord(const uint8_t* payload, size_t length, uint32_t& word)
{
    if (length < 4)
        return false;
    word = ReadLe32(payload);
    return true;
}

// Calls an optional entry point; a missing one counts as success.
int32_t CallOptional(DrvFBEntry* entry, uintptr_t a1, uintptr_t a2, uintptr_t a3, uintptr_t a4,
                     uintptr_t a5, uintptr_t a6)
{
    return entry == nullptr || entry(a1, a2, a3, a4, a5, a6) != 0;
}

int32_t StartDoc(SplJobState& state, const uint8_t* payload)
{
    const auto portWriter = reinterpret_cast<uintptr_t>(&WritePortCallback);
    if (state.filter.startDoc != nullptr)
        state.filterJob = state.filter.startDoc(Address(state.printer), portWriter,
                                                Address(state.printer), 0, 0, Address(payload));
    state.documentOpen = state.filterJob != 0;
    return 1;
}

// The filter decides what its job handle means after a successful end of
// the document, so the handle is kept; a filter that failed the end, or has
// no end at all, has no job left.
int32_t EndDoc(SplJobState& state)
{
    state.documentOpen = 0;
    if (state.filter.endDoc == nullptr) {
        state.filterJob = 0;
        return 1;
    }
    if (state.filter.endDoc(state.filterJob, 0, 0, 0, 0, 0) != 0)
        return 1;
    state.filterJob = 0;
    return 0;
}

// An abort ends the filter job whatever comes of it. Without its word the
// filter is not called (the word would lie beyond the block), but the job
// still ends and the command counts as failed.
int32_t Abort(SplJobState& state, const uint8_t* payload, size_t payloadLength)
{
    uint32_t word = 0;
    const bool hasWord = PayloadWord(payload, payloadLength, word);
    const int32_t ok = hasWord && CallOptional(state.filter.abort, state.filterJob, word, 0, 0, 0, 0);
    state.filterJob = 0;
    state.documentOpen = 0;
    return ok;
}

int32_t RunCommand(SplJobState& state, const uint8_t* body, uint32_t length)
{
    if (length == 0)
        return 0;  // not even a command number
    const uint8_t command = body[0];
    const uint8_t* payload = body + 1;
    const size_t payloadLength = length - 1;
    if (command == kStartDoc)
        return StartDoc(state, payload);
    if (command < kStartPage || command > kAbort)
        return 1;
    if (state.filterJob == 0)
        return 0;

    const uintptr_t job = state.filterJob;
    uint32_t word = 0;
    switch (command) {
    case kStartPage:
        return CallOptional(state.filter.startPage, job, 0, 0, 0, 0, Address(payload));
    case kEndPage:
        if (!PayloadWord(payload, payloadLength, word))
            return 0;
        return CallOptional(state.filter.endPage, job, word & 0xFFFFFFu, word >> 24, 0, 0, 0);
    case kEndDoc:
        return EndDoc(state);
    case kUpdatePInfo:
        return CallOptional(state.filter.updatePInfo, job, 0, 0, 0, 0, Address(payload));
    case kAbort:
        return Abort(state, payload, payloadLength);
    }
    return 1;
}

// Writes one record, split where the current unit ends inside it.
bool WriteRecord(SplJobState& state, const uint8_t* data, uint32_t size, uint32_t unit)
{
    DrvFBEntry* write = state.filter.writePrinter;
    if (state.filterJob == 0 || write == nullptr)
        return false;
    const uintptr_t job = state.filterJob;
    if (state.unitFlag != 0 && state.unitRemainder < size) {
        const uint32_t rest = state.unitRemainder;
        const bool first = write(job, rest, 0, 0, 0, Address(data)) != 0;
        const bool second = write(job, size - rest, unit, 0, 0, Address(data + rest)) != 0;
        return first && second;
    }
    return write(job, size, unit, 0, 0, Address(data)) != 0;
}

void AdvanceUnit(SplJobState& state, uint32_t size, uint32_t unit)
{
    if (state.unitFlag != 0 && state.unitRemainder > size) {
        state.unitRemainder -= size;
    } else {
        state.unitRemainder = unit;
        state.unitFlag = unit != 0;
    }
}

bool KnownTag(const uint8_t* header)
{
    return std::memcmp(header, "DMCS", 4) == 0 || std::memcmp(header, "TADS", 4) == 0;
}

// Runs the complete blocks among `length` bytes from `begin` and returns how
// many bytes they took; an unknown tag takes everything.
size_t ParseBlocks(SplJobState& state, const uint8_t* begin, size_t length)
{
    size_t pos = 0;
    while (length - pos >= kHeaderSize) {
        const uint8_t* header = begin + pos;
        if (!KnownTag(header)) {
            state.discardedBytes += uint32_t(length - pos);
            return length;
        }
        const uint32_t blockLength = ReadLe32(header + 4);
        if (blockLength > length - pos - kHeaderSize)
            break;  // the block waits for the rest of its body
        const uint8_t* body = header + kHeaderSize;
        if (header[0] == 'D')
            ParsingCmd(&state, body, blockLength);
        else
            ParsingData(&state, body, blockLength);
        pos += kHeaderSize + blockLength;
    }
    return pos;
}

// Appends bytes behind the waiting rest, moving the rest to the front of
// the buffer first when they would not fit behind it.
void Append(SplJobState& state, const uint8_t* bytes, size_t count)
{
    if (count > kStreamBufferSize - state.unparsed - state.buffered) {
        std::memmove(state.buffer, state.buffer + state.unparsed, state.buffered);
        state.unparsed = 0;
    }
    std::memcpy(state.buffer + state.unparsed + state.buffered, bytes, count);
    state.buffered += uint32_t(count);
}

// How many more bytes the block waiting in the buffer needs: first the rest
// of its header, then the rest of its body.
size_t MissingBytes(const SplJobState& state)
{
    if (state.buffered < kHeaderSize)
        return kHeaderSize - state.buffered;
    return kHeaderSize + size_t(ReadLe32(state.buffer + state.unparsed + 4)) - state.buffered;
}

// Feeds the block waiting in the buffer from the new bytes, only as far as
// it needs, and runs it once complete. Returns how many new bytes it took.
size_t CompleteWaitingBlock(SplJobState& state, const uint8_t* input, size_t count)
{
    size_t used = 0;
    while (state.buffered != 0) {
        if (state.buffered >= kHeaderSize && !KnownTag(state.buffer + state.unparsed)) {
            // everything buffered goes, the rest of this write with it
            state.discardedBytes += uint32_t(state.buffered + count - used);
            state.buffered = 0;
            state.unparsed = 0;
            return count;
        }
        const size_t missing = MissingBytes(state);
        if (missing == 0) {
            ParseBlocks(state, state.buffer + state.unparsed, state.buffered);
            state.buffered = 0;
            state.unparsed = 0;
            break;
        }
        if (used == count)
            break;
        const size_t take = missing < count - used ? missing : count - used;
        Append(state, input + used, take);
        used += take;
    }
    return used;
}

}  // namespace

// Blocks run from wherever they lie whole: the bytes that complete a block
// waiting in the stream buffer are copied there, the blocks after it are
// parsed straight from the caller's bytes, and only an incomplete block at
// the end is kept, so most bytes are never copied.
int32_t ParsingLF(SplJobState* state, const void* buffer, uint32_t count, uint32_t* written)
{
    if (state == nullptr || buffer == nullptr || written == nullptr || count == 0)
        return 0;
    if (count > kStreamBufferSize - state->buffered)
        return 0;
    const auto* input = static_cast<const uint8_t*>(buffer);
    size_t used = CompleteWaitingBlock(*state, input, count);
    if (used < count) {
        used += ParseBlocks(*state, input + used, count - used);
        if (used < count) {
            state->unparsed = 0;
            Append(*state, input + used, count - used);
        }
    }
    *written = count;
    return 1;
}

int32_t ParsingCmd(SplJobState* state, const uint8_t* body, uint32_t length)
{
    if (state == nullptr)
        return 0;
    const int32_t result = RunCommand(*state, body, length);
    state->unitFlag = 0;
    state->unitRemainder = 0;
    if (result == 0)
        ++state->failedCommands;
    return result;
}

int32_t ParsingData(SplJobState* state, const uint8_t* body, uint32_t length)
{
    if (state == nullptr)
        return 0;
    int32_t result = 1;
    size_t pos = 0;
    while (pos < length) {
        // A record must fit in what is left of its block; the rest of a block
        // that lies about its records is dropped.
        if (length - pos < kRecordHeaderSize) {
            result = 0;
            break;
        }
        const uint32_t size = ReadLe32(body + pos);
        const uint32_t unit = ReadLe32(body + pos + 4);
        if (size > length - pos - kRecordHeaderSize) {
            result = 0;
            break;
        }
        if (!WriteRecord(*state, body + pos + kRecordHeaderSize, size, unit))
            result = 0;
        AdvanceUnit(*state, size, unit);
        pos += kRecordHeaderSize + size;
    }
    if (result == 0)
        ++state->failedDataBlocks;
    return result;
}

}  // namespace jobhook
