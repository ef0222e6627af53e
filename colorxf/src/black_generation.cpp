// Black generation from C, M, Y (step 4 of KT_DoICCTransform,
// also used by the table pipeline without a context).
#include "internal.h"

namespace colorxf {

void black_generation(int32_t kind, int32_t& c, int32_t& m, int32_t& y, int32_t& k)
{
    switch (kind) {
    case 3: {   // CMYK: K = min(C, M, Y), C, M, Y rescaled
        if (c == 0 && m == 0 && y == 0) {
            k = 0;
            return;
        }
        int32_t kk = c < m ? c : m;
        if (y < kk)
            kk = y;
        k = kk;
        if (kk == 65535) {
            c = m = y = 0;
            return;
        }
        const double scale = 65535.0;
        c = trunc_i32(static_cast<double>(c - kk) * scale / static_cast<double>(65535 - kk));
        m = trunc_i32(static_cast<double>(m - kk) * scale / static_cast<double>(65535 - kk));
        y = trunc_i32(static_cast<double>(y - kk) * scale / static_cast<double>(65535 - kk));
        return;
    }
    case 4:   // black only
        k = static_cast<int32_t>((static_cast<int64_t>(c) + m + y) / 3);
        c = m = y = 0;
        return;
    case 5:   // pure black for near-black colours only
        if (c >= 0xFFF0 && m >= 0xFFF0 && y >= 0xFFF0) {
            c = m = y = 0;
            k = 0xFFFF;
        }
        return;
    default:
        return;
    }
}

} // namespace colorxf
