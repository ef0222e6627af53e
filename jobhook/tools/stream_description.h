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
//
// A few characters can ask for a great deal of memory (1000000*0x41), so a
// description is held to limits far above any test stream: lines of at most
// kMaxDescriptionLine bytes, and a stream of at most kMaxDescribedStream bytes.
#pragma once

#include "job_stream_writer.h"

#include <cstddef>
#include <istream>
#include <string>

namespace jobhook {

inline constexpr size_t kMaxDescriptionLine = size_t(1) << 20;   // 1 MiB
inline constexpr size_t kMaxDescribedStream = size_t(64) << 20;  // 64 MiB

// Appends the described blocks to `writer`. Returns an empty text on success,
// else "line N: what is wrong" (or why the description could not be read).
std::string WriteDescribedStream(std::istream& description, JobStreamWriter& writer);

}  // namespace jobhook
