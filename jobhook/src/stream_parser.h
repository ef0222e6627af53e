// Splits the job stream into "DMCS" command blocks and "TADS" data blocks
// and hands them to the filter library.
#pragma once

#include "spl_job_state.h"

#include <cstdint>

namespace jobhook {

// Appends `count` bytes to the job's stream buffer and runs every block that
// is complete. TRUE when the bytes were taken (then *written = count), FALSE
// when they were refused as a whole; the outcome of the blocks does not
// change the result.
int32_t ParsingLF(SplJobState* state, const void* buffer, uint32_t count, uint32_t* written);

// Runs one command block body (command number, then payload).
int32_t ParsingCmd(SplJobState* state, const uint8_t* body, uint32_t length);

// Passes the records of one data block body to the filter.
int32_t ParsingData(SplJobState* state, const uint8_t* body, uint32_t length);

}  // namespace jobhook
