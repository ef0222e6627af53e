// Fuzz target: the .256 text parser (kind 1) and its export.
#include "fuzz_text_common.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) { return fuzz_text(1, data, size); }
