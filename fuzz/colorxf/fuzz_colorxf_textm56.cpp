// Fuzz target: the .M56 text parser (kind 3) and its export.
#include "fuzz_text_common.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) { return fuzz_text(3, data, size); }
