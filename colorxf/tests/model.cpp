/*
 * Turns an 8-bit RGB colour into up to six 16-bit ink values, and builds and reads lookup tables
 * of them. pipeline applies the adjustments, converts to ink through an Icc callable or by plain
 * inversion, then adds the ink offsets; an IccModel filled by make_icc can serve as that callable.
 * table samples pipeline on a coarse RGB grid and interp reads one such plane back, so the two
 * must agree on axis order and scaling.
 */
#include "model.h"

#include <lcms2.h>

#include <algorithm>
#include <cmath>

namespace model {
namespace {

// Maps a 0 to 100 setting to a signed offset with 50 as neutral: 0 gives -65535, 51 gives 1310 and
// 100 gives 65535.
int64_t T(int64_t i)
{
    i = std::clamp<int64_t>(i, 0, 100);
    return (i - 50) * 65535 / 50;
}
int64_t c16(int64_t v) { return std::clamp<int64_t>(v, 0, 65535); }
// Truncates toward zero. NaN and values outside the 32-bit range become INT32_MIN, which a later
// c16 turns into 0.
int64_t tr(double d) { return (d > -2147483649.0 && d < 2147483648.0) ? static_cast<int64_t>(d) : INT32_MIN; }

} // namespace

// Rewrites the inks in place. Kind 3 moves the shared gray part into k, kind 4 leaves only the
// average in k, kind 5 replaces only near-solid black, and other kinds change nothing.
void black(int kind, int64_t& c, int64_t& m, int64_t& y, int64_t& k)
{
    if (kind == 3) {
        if (c == 0 && m == 0 && y == 0) {
            k = 0;
            return;
        }
        k = std::min({c, m, y});
        // At 65535 the divisor 65535 - k would be zero, so solid black is settled here.
        if (k == 65535) {
            c = m = y = 0;
            return;
        }
        // For 30000, 20000 and 10000, k is 10000 and the remainders stretch by 65535/55535 to
        // 23601, 11800 and 0.
        c = tr((c - k) * 65535.0 / (65535 - k));
        m = tr((m - k) * 65535.0 / (65535 - k));
        y = tr((y - k) * 65535.0 / (65535 - k));
    } else if (kind == 4) {
        k = (c + m + y) / 3;
        c = m = y = 0;
    } else if (kind == 5) {
        if (c >= 0xFFF0 && m >= 0xFFF0 && y >= 0xFFF0) {
            c = m = y = 0;
            k = 0xFFFF;
        }
    }
}

std::array<uint16_t, 6> IccModel::operator()(uint16_t r, uint16_t g, uint16_t b) const
{
    uint16_t in16[3] = {r, g, b};
    uint16_t o[6] = {0, 0, 0, 0, 0, 0};
    cmsDoTransform(static_cast<cmsHTRANSFORM>(xf), in16, o, 1);
    int kind = profileKind;
    // RGB output becomes CMY by subtraction from 0xFFF0. White at 65535 would go negative, so it
    // is held at 0.
    if (kind == 1) {
        for (int i = 0; i < 3; ++i)
            o[i] = o[i] < 0xFFF0 ? 0xFFF0 - o[i] : 0;
        kind = 2;
    }
    // For CMY and RGB profiles finalKind is 2 unless another kind was requested, so equality means
    // there is no black to generate.
    if ((kind == 2) && kind != finalKind && !(flags & 2)) {
        int64_t c = o[0], m = o[1], y = o[2], k = o[3];
        black(requested, c, m, y, k);
        o[0] = uint16_t(c), o[1] = uint16_t(m), o[2] = uint16_t(y), o[3] = uint16_t(k);
    }
    return {o[0], o[1], o[2], o[3], o[4], o[5]};
}

IccModel::~IccModel()
{
    if (xf)
        cmsDeleteTransform(static_cast<cmsHTRANSFORM>(xf));
    // Without a separate output profile, in and out hold the same handle, which may be closed only
    // once.
    if (out && out != in)
        cmsCloseProfile(static_cast<cmsHPROFILE>(out));
    if (in)
        cmsCloseProfile(static_cast<cmsHPROFILE>(in));
}

// m owns the handles even when this returns false, and its destructor releases whatever was
// opened. The input profile must open even if the output is a device link, which then does the
// conversion alone.
bool make_icc(IccModel& m, const std::string& input, const std::string& output, uint32_t flags, int requested)
{
    m.in = cmsOpenProfileFromFile(input.c_str(), "r");
    m.out = output.empty() ? m.in : cmsOpenProfileFromFile(output.c_str(), "r");
    if (!m.in || !m.out)
        return false;
    cmsHPROFILE o = static_cast<cmsHPROFILE>(m.out);
    bool link = cmsGetDeviceClass(o) == cmsSigLinkClass;
    // A device link keeps its output colour space in the PCS field; its colour space field
    // describes the input side.
    uint32_t space = link ? cmsGetPCS(o) : cmsGetColorSpace(o);
    m.profileKind = space == cmsSigCmyData ? 2 : space == cmsSigCmykData ? 3 : space == 0x36434C52u ? 6
                    : space == cmsSigRgbData ? 1 : 0;
    m.flags = flags;
    m.requested = requested;
    m.finalKind = ((flags & 2) || requested == 0) ? m.profileKind : requested;
    if (m.finalKind == 1)
        m.finalKind = 2;
    cmsUInt32Number fmt = m.profileKind == 1 ? TYPE_RGB_16 : m.profileKind == 2 ? TYPE_CMY_16
                          : m.profileKind == 3 ? TYPE_CMYK_16 : (CHANNELS_SH(6) | BYTES_SH(2));
    m.xf = link ? cmsCreateTransform(o, TYPE_RGB_16, nullptr, fmt, INTENT_RELATIVE_COLORIMETRIC, cmsFLAGS_NOOPTIMIZE)
                : cmsCreateTransform(m.in, TYPE_RGB_16, o, fmt, INTENT_RELATIVE_COLORIMETRIC, cmsFLAGS_NOOPTIMIZE);
    return m.xf != nullptr;
}

std::array<int64_t, 6> pipeline(const KtAdjustments* adj, const Icc* icc, uint8_t r8, uint8_t g8, uint8_t b8)
{
    int64_t x[3] = {r8 * 257, g8 * 257, b8 * 257};
    if (adj) {
        const KtAdjustments& a = *adj;
        // Integer division weakens the settings: 0 to 100 becomes 44 to 56 here and 47 to 53 for
        // the balance, so a change of less than 8, or 16, has no effect.
        int64_t bri = (int64_t(a.brightness) - 50) / 8 + 50;
        int64_t con = (int64_t(a.contrast) - 50) / 8 + 50;
        int64_t sat = (int64_t(a.saturation) - 50) / 8 + 50;
        int64_t bal[3] = {std::clamp<int64_t>((int64_t(a.red) - 50) / 16 + 50, 0, 100),
                          std::clamp<int64_t>((int64_t(a.green) - 50) / 16 + 50, 0, 100),
                          std::clamp<int64_t>((int64_t(a.blue) - 50) / 16 + 50, 0, 100)};
        if (!(a.flags & 0x02)) {
            if (con != 50) {
                int64_t c = std::clamp<int64_t>(con, 0, 100);
                // Contrast pivots on 32767. Using 151 - c keeps the divisor above zero: c = 51
                // gives a gain of 1, and c = 100 divides by T(51) = 1310.
                for (auto& v : x)
                    v = c < 50 ? (v - 32767) * c / 50 + 32767 : c16((v - 32767) * 65535 / T(151 - c) + 32767);
            }
            // Sums may leave the 16-bit range here; clamping waits until after the saturation
            // step.
            if (bri != 50)
                for (auto& v : x)
                    v += T(bri);
            if (sat != 50) {
                int mx = 0, mn = 0;
                for (int i = 1; i < 3; ++i) {
                    if (x[i] > x[mx])
                        mx = i;
                    if (x[i] < x[mn])
                        mn = i;
                }
                if (x[mx] != x[mn]) {
                    if (sat <= 0) {
                        int64_t avg = (x[mx] + x[mn]) >> 1;
                        x[0] = x[1] = x[2] = avg;
                    } else {
                        double s = std::min<int64_t>(sat, 100) / 50.0;
                        int64_t L = x[mx] + x[mn], D = x[mx] - x[mn];
                        int64_t W = L < 65535 ? L : 131070 - L;
                        double ratio = (double(D) / double(W)) * s;
                        // Settings above 50 scale twice: 56 gives s = 1.12 and a factor of 1.2544.
                        // With extremes 40000 and 20000, W is 60000 and the spread grows to about
                        // 25088. Each end takes half the change, which keeps their sum.
                        if (std::min<int64_t>(sat, 100) > 50)
                            ratio *= s;
                        int64_t E = tr(double(W) * ratio);
                        int64_t delta = (E - D) / 2;
                        x[mx] += delta;
                        x[mn] -= delta;
                    }
                }
            }
            for (auto& v : x)
                v = c16(v);
        }
        if (!(a.flags & 0x04))
            for (int i = 0; i < 3; ++i)
                x[i] = c16(x[i] + T(bal[i]));
        if (!(a.flags & 0x10)) {
            int64_t m = std::clamp<int64_t>(a.midtone, 0, 100);
            if (m != 50) {
                double bb = (std::abs(m - 50) / 50.0 * 0.3) / 1.4;
                // A midtone of 0 gives an exponent near 3.72, which darkens; 100 gives about 0.27,
                // which lightens. Black and white stay fixed.
                double g = m < 50 ? std::log(0.5 - bb) / std::log(0.5 + bb) : std::log(0.5 + bb) / std::log(0.5 - bb);
                for (auto& v : x)
                    v = c16(tr(std::pow(v / 65535.0, g) * 65535));
            }
        }
        if (!(a.flags & 0x20)) {
            int64_t x1 = a.curveInLow, y1 = a.curveOutLow, x2 = a.curveInHigh, y2 = a.curveOutHigh;
            if (!(x1 == y1 && x2 == y2)) {
                // Low points are measured from black and high points from white, so x2 = 0 puts X2
                // at 65535.
                int64_t X1 = tr(x1 * 257.0), Y1 = tr(y1 * 257.0);
                int64_t X2 = 65535 - tr(x2 * 257.0), Y2 = 65535 - tr(y2 * 257.0);
                bool smooth = false;
                double A = 0, B = 0, C = 0;
                if ((a.curveFlags & 1) && x1 && y1 && x2 && y2) {
                    double m = X1 / 65535.0, l = X2 / 65535.0, o = Y1 / 65535.0 - m, r = m * m - m,
                           s3 = m * m * m - m;
                    // Solves for the cubic through (0,0), (1,1) and both curve points; C = 1 - A -
                    // B pins the white end.
                    A = (Y2 / 65535.0 - l - (l * l - l) * o / r) / (l * l * l - l - (l * l - l) * s3 / r);
                    B = (o - A * s3) / r;
                    C = 1 - A - B;
                    smooth = true;
                    // The cubic is kept only while its sampled slope stays positive. The negated
                    // test also rejects NaN, and the straight segments then take over.
                    for (double t = m; t < l; t += 0.01)
                        if (!(3 * A * t * t + 2 * B * t + C >= 0.00001))
                            smooth = false;
                }
                // When X2 <= X1 this slope is meaningless but unused, because an earlier branch
                // below catches every value.
                double S = double(Y2 - Y1) / double(X2 - X1);
                for (auto& v : x) {
                    int64_t X = v, o;
                    if (X == X1)
                        o = Y1;
                    else if (X == X2)
                        o = Y2;
                    else if (smooth) {
                        double t = X / 65535.0;
                        o = tr((A * t * t * t + B * t * t + C * t) * 65535);
                    } else if (X <= X1)
                        o = (x1 && y1) ? tr(X * (double(y1) / double(x1))) : Y1;
                    else if (X >= X2)
                        o = (x2 && y2) ? 65535 - tr((65535 - X) * (double(y2) / double(x2))) : Y2;
                    else
                        o = tr((X - X1) * S) + Y1;
                    v = c16(o);
                }
            }
        }
    }
    std::array<int64_t, 6> out{};
    if (icc) {
        auto o = (*icc)(uint16_t(x[0]), uint16_t(x[1]), uint16_t(x[2]));
        for (int i = 0; i < 6; ++i)
            out[i] = o[i];
    } else {
        for (int i = 0; i < 3; ++i)
            out[i] = x[i] < 65520 ? 65520 - x[i] : 0;
        if (!adj)
            return out;
        // With an Icc, black generation is left to the callable, so only the plain inversion needs
        // it here.
        if (!(adj->flags & 0x40))
            black(adj->outputSettings.finalKind, out[0], out[1], out[2], out[3]);
    }
    if (adj && !(adj->flags & 0x08)) {
        out[0] += T(adj->cyan);
        out[1] += T(adj->magenta);
        out[2] += T(adj->yellow);
    }
    for (auto& v : out)
        v = c16(v);
    return out;
}

std::vector<std::vector<int16_t>> table(const KtAdjustments* adj, const Icc* icc, int channels)
{
    std::vector<std::vector<int16_t>> planes(channels, std::vector<int16_t>(4913));
    for (int n = 0; n < 4913; ++n) {
        int x = n % 17, y = (n / 17) % 17, z = n / 289;
        // Nodes are 16 apart, and the last would be 256, so it is held at 255.
        auto lvl = [](int k) { return uint8_t(std::min(16 * k, 255)); };
        auto o = pipeline(adj, icc, lvl(x), lvl(y), lvl(z));
        for (int c = 0; c < channels; ++c) {
            // The factor is 1/4, which leaves 8-bit levels with six fraction bits: 65520 becomes
            // 16380. A single-channel table holds black.
            double v = (channels == 1 ? o[3] : o[c]) * 0.00390625 * 64;
            planes[c][n] = int16_t(std::min<int64_t>(int64_t(v), 0x7FFF));
        }
    }
    return planes;
}

// Walks from the cell's base node to its opposite corner, one axis at a time, largest fraction
// first. The farthest corner is index 4912, the last entry.
int interp(const int16_t* p, uint8_t r, uint8_t g, uint8_t b)
{
    int f[3] = {r & 15, g & 15, b & 15};
    int base = (r >> 4) + 17 * (g >> 4) + 289 * (b >> 4);
    const int step[3] = {1, 17, 289};
    // The six tetrahedron orders, written as axis lists.
    int order[3];
    auto set = [&](int a, int bb, int c) { order[0] = a, order[1] = bb, order[2] = c; };
    int fx = f[0], fy = f[1], fz = f[2];
    if (fx >= fy && fy >= fz) set(0, 1, 2);
    else if (fx >= fz && fz > fy) set(0, 2, 1);
    else if (fz > fx && fx >= fy) set(2, 0, 1);
    else if (fy > fx && fx >= fz) set(1, 0, 2);
    else if (fy >= fz && fz > fx) set(1, 2, 0);
    else set(2, 1, 0);
    int node = base, sum = 0;
    for (int i = 0; i < 3; ++i) {
        int next = node + step[order[i]];
        sum += (p[next] - p[node]) * f[order[i]];
        node = next;
    }
    // With 16380 at the base, 12284 at the next node and a fraction of 8, sum is -32768, and
    // (-2048 + 16380) >> 6 gives 223.
    int v = ((sum >> 4) + p[base]) >> 6;
    return std::clamp(v, 0, 255);
}

// The flags skip balance, black generation and ink offsets, so o[0] carries the tone steps alone.
// The scale is inverted: with neutral settings 0 maps to 255 and 255 to 0.
std::array<int, 256> tone_pos(KtAdjustments a)
{
    a.flags = 0x4C;
    a.saturation = 50;
    std::array<int, 256> pos{};
    for (int v = 0; v < 256; ++v) {
        auto o = pipeline(&a, nullptr, uint8_t(v), uint8_t(v), uint8_t(v));
        pos[v] = std::clamp(int(o[0] * 0.00390625), 0, 255);
    }
    return pos;
}

} // namespace model
