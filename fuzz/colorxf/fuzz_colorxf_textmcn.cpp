// Fuzz target: the .MCN text parser (kind 4) and its export.
#include "fuzz_text_common.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) { return fuzz_text(4, data, size); }
