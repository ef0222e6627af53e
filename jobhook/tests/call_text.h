// Recorded filter calls as short texts, so expectations read like the calls.
#pragma once

#include "recording_filter/recording_filter.h"

#include <string>
#include <vector>

namespace jobhook::test {

// "EndPage(5ec0,16,2,0,0,0)" (filter job in hex, the rest decimal); the address argument of StartPage,
// UpdatePInfo and WritePrinter shows the bytes found there ("50*b" for a run),
// StartDoc shows only its payload bytes (its pointers are checked apart).
std::string CallText(const RecordedCall& call);
std::vector<std::string> CallTexts(const std::vector<RecordedCall>& calls);

}  // namespace jobhook::test
