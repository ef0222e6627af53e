// A small text language for job streams, one block per line:
//
//   # comment
//   start   [bytes...]           command 1 (start document)
//   page    [bytes...]           command 2 (start page)
//   endpage <word>               command 3 (end page)
//   end                          command 4 (end document)
//   pinfo   [bytes...]           command 5 (update print information)
//   abort   <word>               command 6
//   command <number> [bytes...]  any command number
//   data <unit> <bytes...> [| <unit> <bytes...>]...   one data block
//   raw  <bytes...>              bytes as they stand (broken streams)
//
// Bytes are written as "text" (escapes \n \r \t \\ \" \xHH), 0x<hex pairs>,
// u32:<number> (four little-endian bytes) or <count>*<byte>, e.g. 4096*0x41.
// Numbers are decimal or 0x hexadecimal.
#pragma once

#include "job_stream_writer.h"

#include <istream>
#include <string>

namespace jobhook {

// Appends the described blocks to `writer`. Returns an empty text on success,
// else "line N: what is wrong".
std::string WriteDescribedStream(std::istream& description, JobStreamWriter& writer);

}  // namespace jobhook
