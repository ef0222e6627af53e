// The colour adjustments of the pipeline: contrast,
// brightness, saturation, red/green/blue balance, midtone and tone curve.
// The midtone exponent and the tone-curve coefficients are cached per
// thread, so two threads with different adjustments never see each
// other's curve.
#include "internal.h"

#include <cmath>
#include <cstdlib>

namespace colorxf {

// T[i] = (i - 50) * 65535 / 50, truncating toward zero.
const int32_t kOffsetTable[101] = {
#define T(i) static_cast<int32_t>(((i) - 50) * 65535 / 50)
    T(0), T(1), T(2), T(3), T(4), T(5), T(6), T(7), T(8), T(9), T(10), T(11), T(12), T(13), T(14), T(15), T(16),
    T(17), T(18), T(19), T(20), T(21), T(22), T(23), T(24), T(25), T(26), T(27), T(28), T(29), T(30), T(31), T(32),
    T(33), T(34), T(35), T(36), T(37), T(38), T(39), T(40), T(41), T(42), T(43), T(44), T(45), T(46), T(47), T(48),
    T(49), T(50), T(51), T(52), T(53), T(54), T(55), T(56), T(57), T(58), T(59), T(60), T(61), T(62), T(63), T(64),
    T(65), T(66), T(67), T(68), T(69), T(70), T(71), T(72), T(73), T(74), T(75), T(76), T(77), T(78), T(79), T(80),
    T(81), T(82), T(83), T(84), T(85), T(86), T(87), T(88), T(89), T(90), T(91), T(92), T(93), T(94), T(95), T(96),
    T(97), T(98), T(99), T(100)
#undef T
};

// Shrinks the distance of each field from the neutral 50 and copies the rest, tone curve included,
// unchanged. Division truncates toward zero, so small settings vanish: 43 to 57 become 50 under
// div8.
KtAdjustments rescale_adjustments(const KtAdjustments& a)
{
    KtAdjustments s = a;
    // Widened to 64 bits so that the subtraction cannot overflow near INT32_MIN. 100 becomes 56
    // and 0 becomes 44; an out-of-range input is not clamped here.
    auto div8 = [](int32_t v) { return static_cast<int32_t>((static_cast<int64_t>(v) - 50) / 8 + 50); };
    auto div16 = [](int32_t v) {
        return static_cast<int32_t>(clamp64((static_cast<int64_t>(v) - 50) / 16 + 50, 0, 100));
    };
    s.brightness = div8(a.brightness);
    s.contrast = div8(a.contrast);
    s.saturation = div8(a.saturation);
    s.red = div16(a.red);
    s.green = div16(a.green);
    s.blue = div16(a.blue);
    return s;
}

// Works in 64 bits in a fixed order: contrast, brightness, then saturation on the result. The
// brightness sum may leave 0..65535 and reaches the saturation step that way; only the end clamps
// it.
void apply_contrast_brightness_saturation(const KtAdjustments& s, int32_t rgb[3])
{
    int64_t x[3] = {rgb[0], rgb[1], rgb[2]};
    if (s.contrast != 50) {
        int64_t a = clamp64(s.contrast, 0, 100);
        if (a < 50) {
            // Pulls values toward the middle, so no clamp is needed: at 25, 65535 becomes 49151,
            // and at 0 everything becomes 32767.
            for (auto& v : x)
                v = (v - 32767) * a / 50 + 32767;
        } else {
            // Here a is 51..100, so the index runs from 100 down to 51 and the divisor is never
            // zero. 51 gives a gain of 1; 75 reads entry 76, 34078, and moves 40000 to 46676.
            int64_t t = kOffsetTable[151 - a];
            for (auto& v : x)
                v = clamp64((v - 32767) * 65535 / t + 32767, 0, 65535);
        }
    }
    if (s.brightness != 50) {
        int64_t t = offset_t(s.brightness);
        for (auto& v : x)
            v += t;
    }
    if (s.saturation != 50) {
        int hi = 0, lo = 0;
        if (x[1] > x[0])
            hi = 1;
        if (x[2] > x[hi])
            hi = 2;
        if (x[1] < x[0])
            lo = 1;
        if (x[2] < x[lo])
            lo = 2;
        // Equal extremes mean a grey, which has no spread to scale and is left alone.
        if (x[hi] != x[lo]) {
            if (s.saturation <= 0) {
                int64_t g = (x[hi] + x[lo]) >> 1;
                x[0] = x[1] = x[2] = g;
            } else {
                int64_t c = s.saturation > 100 ? 100 : s.saturation;
                double sc = c / 50.0;
                int64_t L = x[hi] + x[lo];
                int64_t D = x[hi] - x[lo];
                // D / W is the HSL saturation: the divisor is the distance of the sum from black
                // or from white, whichever is nearer.
                int64_t W = L < 65535 ? L : 131070 - L;
                double ratio = (static_cast<double>(D) / static_cast<double>(W)) * sc;
                // Above 50 the factor applies twice, so the spread grows with its square: 2.25
                // times at 75, 4 times at 100.
                if (c > 50)
                    ratio *= sc;
                int64_t E = trunc_i32(static_cast<double>(W) * ratio);
                // Moving both extremes by half the change keeps their sum; the third channel stays
                // put. At 75, extremes 20480 and 12288 have D 8192 and E 18432, so delta is 5120
                // and they become 25600 and 7168.
                int64_t delta = (E - D) / 2;
                x[hi] += delta;
                x[lo] -= delta;
            }
        }
    }
    for (int i = 0; i < 3; ++i)
        rgb[i] = clamp16(x[i]);
}

void apply_rgb_balance(const KtAdjustments& s, int32_t rgb[3])
{
    rgb[0] = clamp16(static_cast<int64_t>(rgb[0]) + offset_t(s.red));
    rgb[1] = clamp16(static_cast<int64_t>(rgb[1]) + offset_t(s.green));
    rgb[2] = clamp16(static_cast<int64_t>(rgb[2]) + offset_t(s.blue));
}

namespace {

struct MidtoneCache {
    // Matches no real key, since apply_midtone clamps to 0..100, so the first call on a thread
    // computes the exponent.
    int32_t m = -1;
    double g = 1.0;
};
thread_local MidtoneCache t_midtone;

double midtone_exponent(int32_t m)
{
    if (m != t_midtone.m) {
        double b = (std::abs(m - 50) / 50.0 * 0.3) / 1.4;
        t_midtone.g = m < 50 ? std::log(0.5 - b) / std::log(0.5 + b) : std::log(0.5 + b) / std::log(0.5 - b);
        t_midtone.m = m;
    }
    return t_midtone.g;
}

// The lower-case points and flags are the raw cache key; the upper-case points are their 16-bit
// positions, from which curve_value works.
struct Curve {
    bool valid = false;
    uint32_t flags = 0;
    int32_t x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    bool identity = true;
    bool smooth = false;
    int32_t X1 = 0, Y1 = 0, X2 = 0, Y2 = 0;
    double A = 0, B = 0, C = 0;
    double S = 0;
    bool lower = false, upper = false;
    double lowerRatio = 0, upperRatio = 0;
};
thread_local Curve t_curve;

void build_curve(Curve& k, uint32_t flags, int32_t x1, int32_t y1, int32_t x2, int32_t y2)
{
    // Clears what the previous curve left behind, such as smooth, which the paths below only ever
    // set to true.
    k = Curve{};
    k.valid = true;
    k.flags = flags;
    k.x1 = x1;
    k.y1 = y1;
    k.x2 = x2;
    k.y2 = y2;
    if (x1 == y1 && x2 == y2)
        return;   // identity
    k.identity = false;
    k.X1 = trunc_i32(x1 * 257.0);
    k.Y1 = trunc_i32(y1 * 257.0);
    // The high point is counted down from white: x2 = 10 gives 65535 - 2570 = 62965.
    k.X2 = static_cast<int32_t>(65535 - static_cast<int64_t>(trunc_i32(x2 * 257.0)));
    k.Y2 = static_cast<int32_t>(65535 - static_cast<int64_t>(trunc_i32(y2 * 257.0)));
    // Fits A*t^3 + B*t^2 + C*t through both points; C = 1 - A - B makes it also meet (1, 1). A
    // zero x1 would make r zero.
    if ((flags & KT_CURVE_SMOOTH) && x1 != 0 && y1 != 0 && x2 != 0 && y2 != 0) {
        double m = k.X1 / 65535.0;
        double l = k.X2 / 65535.0;
        double o = k.Y1 / 65535.0 - m;
        double r = m * m - m;
        double s3 = m * m * m - m;
        double A = (k.Y2 / 65535.0 - l - (l * l - l) * o / r) / (l * l * l - l - (l * l - l) * s3 / r);
        double B = (o - A * s3) / r;
        double C = 1 - A - B;
        bool ok = true;
        for (double t = m; t < l; t += 0.01) {
            // The cubic must keep rising between the points, sampled every 0.01. The negated test
            // also rejects NaN; a rejected cubic falls back to the straight segments below.
            if (!(3 * A * t * t + 2 * B * t + C >= 0.00001)) {
                ok = false;
                break;
            }
        }
        if (ok) {
            k.smooth = true;
            k.A = A;
            k.B = B;
            k.C = C;
            return;
        }
    }
    // With X1 equal to X2 this divides by zero, but curve_value then takes one of its outer
    // branches for any input and does not read S.
    k.S = static_cast<double>(k.Y2 - k.Y1) / static_cast<double>(k.X2 - k.X1);
    // Without a ratio, the end segment is flat at its point's output value.
    k.lower = x1 != 0 && y1 != 0;
    if (k.lower)
        k.lowerRatio = static_cast<double>(y1) / static_cast<double>(x1);
    k.upper = x2 != 0 && y2 != 0;
    if (k.upper)
        k.upperRatio = static_cast<double>(y2) / static_cast<double>(x2);
}

int32_t curve_value(const Curve& k, int32_t X)
{
    int64_t v;
    // Exact hits come first, so truncation in the cubic cannot shift the two points.
    if (X == k.X1)
        v = k.Y1;
    else if (X == k.X2)
        v = k.Y2;
    else if (k.smooth) {
        double t = X / 65535.0;
        v = trunc_i32((k.A * t * t * t + k.B * t * t + k.C * t) * 65535);
    } else if (X <= k.X1)
        v = k.lower ? trunc_i32(X * k.lowerRatio) : k.Y1;
    else if (X >= k.X2)
        v = k.upper ? 65535 - static_cast<int64_t>(trunc_i32((65535 - X) * k.upperRatio)) : k.Y2;
    else
        v = static_cast<int64_t>(trunc_i32((X - k.X1) * k.S)) + k.Y1;
    return clamp16(v);
}

} // namespace

void apply_midtone(int32_t midtone, int32_t rgb[3])
{
    int32_t m = static_cast<int32_t>(clamp64(midtone, 0, 100));
    if (m == 50)
        return;
    double g = midtone_exponent(m);
    for (int i = 0; i < 3; ++i)
        rgb[i] = clamp16(trunc_i32(std::pow(rgb[i] / 65535.0, g) * 65535));
}

void apply_tone_curve(const KtAdjustments& a, int32_t rgb[3])
{
    Curve& k = t_curve;
    // The key holds the full values: their low 8 bits alone would reuse a
    // stale curve for out-of-range values.
    if (!k.valid || k.flags != a.curveFlags || k.x1 != a.curveInLow || k.y1 != a.curveOutLow ||
        k.x2 != a.curveInHigh || k.y2 != a.curveOutHigh)
        build_curve(k, a.curveFlags, a.curveInLow, a.curveOutLow, a.curveInHigh, a.curveOutHigh);
    // An identity curve leaves X1 to Y2 at zero, so going on would turn every channel to 0.
    if (k.identity)
        return;
    for (int i = 0; i < 3; ++i)
        rgb[i] = curve_value(k, rgb[i]);
}

} // namespace colorxf
