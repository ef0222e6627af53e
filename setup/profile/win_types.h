// The system's value types that profiles read and write: 32-bit numbers,
// points, sizes, rectangles, with the layout callers written for the
// system expect.
#pragma once

#include <cstdint>

using DWORD = std::uint32_t;
using LONG = std::int32_t;

struct POINT {
    LONG x;
    LONG y;
};

struct SIZE {
    LONG cx;
    LONG cy;
};

struct RECT {
    LONG left;
    LONG top;
    LONG right;
    LONG bottom;
};
