// The colour pipeline for one colour: adjustments,
// ICC conversion or simple inversion, black generation, CMY balance.
#include "internal.h"

namespace colorxf {

// Each stage changes rgb in place and works on the result of the one before, so their order
// matters. Balance and contrast take the rescaled settings, while midtone and curve take the
// caller's own.
void adjusted_rgb(const KtAdjustments* adj, const uint8_t in[3], int32_t rgb[3])
{
    // Multiplying by 257 spreads 8 bits over the full 16-bit range: 0 stays 0 and 255 becomes
    // 65535.
    rgb[0] = in[0] * 257;
    rgb[1] = in[1] * 257;
    rgb[2] = in[2] * 257;
    if (!adj)
        return;
    const KtAdjustments s = rescale_adjustments(*adj);
    if (!(adj->flags & KT_ADJ_SKIP_BCS))
        apply_contrast_brightness_saturation(s, rgb);
    if (!(adj->flags & KT_ADJ_SKIP_RGB))
        apply_rgb_balance(s, rgb);
    if (!(adj->flags & KT_ADJ_SKIP_MIDTONE))
        apply_midtone(adj->midtone, rgb);
    if (!(adj->flags & KT_ADJ_SKIP_CURVE))
        apply_tone_curve(*adj, rgb);
}

void finished_inks(const KtAdjustments* adj, const int32_t converted[6], int32_t out[6])
{
    int64_t v[6];
    for (int i = 0; i < 6; ++i)
        v[i] = converted[i];
    // Only cyan, magenta and yellow get an offset; the other inks are just clamped. The sums are
    // 64-bit, so they cannot overflow before clamp16 sees them.
    if (adj && !(adj->flags & KT_ADJ_SKIP_CMY)) {
        v[0] += offset_t(adj->cyan);
        v[1] += offset_t(adj->magenta);
        v[2] += offset_t(adj->yellow);
    }
    for (int i = 0; i < 6; ++i)
        out[i] = clamp16(v[i]);
}

void invert_rgb(const KtAdjustments* adj, const int32_t rgb[3], int32_t out[6])
{
    // Input at or above 65520 gives no ink, which keeps the result from going negative: 65535
    // gives 0, 32896 gives 32624 and 0 gives 65520.
    int32_t c = rgb[0] < 65520 ? 65520 - rgb[0] : 0;
    int32_t m = rgb[1] < 65520 ? 65520 - rgb[1] : 0;
    int32_t y = rgb[2] < 65520 ? 65520 - rgb[2] : 0;
    int32_t k = 0;
    if (adj && !(adj->flags & KT_ADJ_NO_BLACK))
        black_generation(adj->outputSettings.finalKind, c, m, y, k);
    out[0] = c;
    out[1] = m;
    out[2] = y;
    out[3] = k;
    out[4] = out[5] = 0;
}

void gen_transform(KtTransformContext* context, const KtAdjustments* adj, const uint8_t in[3], int32_t out[6])
{
    int32_t rgb[3];
    adjusted_rgb(adj, in, rgb);
    int32_t converted[6];
    if (context && context->transform) {
        // The casts keep only the low 16 bits, so the adjustment stages must leave values within
        // 0..65535.
        const uint16_t i16[3] = {static_cast<uint16_t>(rgb[0]), static_cast<uint16_t>(rgb[1]),
                                 static_cast<uint16_t>(rgb[2])};
        // Starts at zero so that inks the transform does not write read as no ink.
        uint16_t o16[6] = {0, 0, 0, 0, 0, 0};
        KT_DoICCTransform(context, i16, o16);
        for (int i = 0; i < 6; ++i)
            converted[i] = o16[i];
    } else {
        invert_rgb(adj, rgb, converted);
    }
    finished_inks(adj, converted, out);
}

} // namespace colorxf

namespace {

void gen_transform_scaled(KtTransformContext* context, const KtAdjustments* adjustments, const uint8_t input[3], double output[6])
{
    if (!input || !output) {
        colorxf::report_argument("KT_DoGenTransform", "null input or output");
        return;
    }
    int32_t v[6];
    colorxf::gen_transform(context, adjustments, input, v);
    // The factor is 1/256, which turns the 16-bit scale into 8-bit levels with a fraction: 65520
    // gives 255.9375.
    for (int i = 0; i < 6; ++i)
        output[i] = v[i] * 0.00390625;
}

} // namespace

extern "C" KT_API void KT_DoGenTransform(KtTransformContext* context, const KtAdjustments* adjustments,
                                         const uint8_t input[3], double output[6])
{
    colorxf::guarded("KT_DoGenTransform", [&] { gen_transform_scaled(context, adjustments, input, output); });
}
