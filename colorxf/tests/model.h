// An independent computation of the module's algorithms for the tests: written
// from the documented algorithms, sharing no code with the library.
#pragma once

#include "colorxf.h"

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace model {

// ICC step: 16-bit R, G, B -> six 16-bit values after KT_DoICCTransform.
using Icc = std::function<std::array<uint16_t, 6>(uint16_t, uint16_t, uint16_t)>;

// A Little CMS transform with the module's formats, intent and flags, plus the
// post-processing of KT_DoICCTransform. Null when it cannot be built.
struct IccModel {
    int profileKind = 0, finalKind = 0;
    uint32_t flags = 0;
    int requested = 0;
    void* xf = nullptr;
    void* in = nullptr;
    void* out = nullptr;
    std::array<uint16_t, 6> operator()(uint16_t r, uint16_t g, uint16_t b) const;
    ~IccModel();
};
// output == "" means "same as input" (kind -1).
bool make_icc(IccModel& m, const std::string& input, const std::string& output, uint32_t flags, int requested);

void black(int kind, int64_t& c, int64_t& m, int64_t& y, int64_t& k);
// The pipeline; out[] are 16-bit values (before the 1/256 scaling).
std::array<int64_t, 6> pipeline(const KtAdjustments* adj, const Icc* icc, uint8_t r, uint8_t g, uint8_t b);
// A table: planes of 4913 values.
std::vector<std::vector<int16_t>> table(const KtAdjustments* adj, const Icc* icc, int channels);
int interp(const int16_t* plane, uint8_t r, uint8_t g, uint8_t b);
// The pos() of the gray LUTs.
std::array<int, 256> tone_pos(KtAdjustments a);

} // namespace model
