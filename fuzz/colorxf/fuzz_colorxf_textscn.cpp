// Fuzz target: the .SCN text parser (kind 2) and its export.
#include "fuzz_text_common.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) { return fuzz_text(2, data, size); }
