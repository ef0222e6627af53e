// The one-dimensional tone response used by the gray LUTs. It is sampled
// three levels per pipeline call (86 calls);
// the channels are processed identically with these flags, so sampling
// (v, v, v) gives the same positions.
#include "internal.h"

namespace colorxf {

void tone_positions(KtAdjustments& a, uint8_t pos[256])
{
    a.flags = KT_ADJ_SKIP_RGB | KT_ADJ_SKIP_CMY | KT_ADJ_NO_BLACK;   // 0x4C
    a.saturation = 50;
    for (int i = 0; i < 86; ++i) {
        const uint8_t in[3] = {static_cast<uint8_t>(3 * i), static_cast<uint8_t>(3 * i + 1),
                               static_cast<uint8_t>(3 * i + 2)};
        int32_t v[6];
        gen_transform(nullptr, &a, in, v);
        for (int k = 0; k < 3; ++k) {
            const int level = 3 * i + k;
            if (level < 256)
                pos[level] = static_cast<uint8_t>(v[k] >> 8);   // trunc(v / 256), 0..255
        }
    }
}

} // namespace colorxf
