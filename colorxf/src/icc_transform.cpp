// ICC transforms: create, use and release a Little CMS transform
// held in the caller's context, and the profile information query.
#include "internal.h"

#include <lcms2.h>

#include <cstdlib>
#include <cstring>
#include <vector>

namespace colorxf {
namespace {

// Validity of (profile kind, final kind): rows 0..6, columns 0..6.
constexpr int8_t kValidity[7][7] = {
    {-2, -2, -1, -1, -1, -1, -2},
    {-2, 1, 1, 1, 1, 1, -2},
    {-2, -2, 1, 1, 1, 1, -2},
    {-2, -2, -2, 1, -2, -2, -2},
    {-2, -2, -1, -1, 1, -1, -2},
    {-2, -2, -1, -1, -1, 1, -1},
    {-2, -2, -1, -1, -1, -1, 1},
};

constexpr const char* kCaption = "Color Matching Module Error";

cmsUInt32Number output_format(int profile_kind)
{
    switch (profile_kind) {
    case 1: return TYPE_RGB_16;
    case 2: return TYPE_CMY_16;
    case 3: return TYPE_CMYK_16;
    case 6: return CHANNELS_SH(6) | BYTES_SH(2);   // colour space unspecified
    default: return 0;
    }
}

// Gives the profile kind used as a row in kValidity and as input to output_format. Zero means an
// unsupported space, which create_transform rejects.
int kind_of_space(cmsColorSpaceSignature s)
{
    switch (static_cast<uint32_t>(s)) {
    case cmsSigCmyData: return 2;
    case cmsSigCmykData: return 3;
    case 0x36434C52u: return 6;   // '6CLR'
    case cmsSigRgbData: return 1;
    default: return 0;
    }
}

// Frees whatever the context holds, so handles must be stored in it before any check that can end
// here. An empty message is passed on when there is no specific text.
int32_t fail(KtTransformContext* c, const char* message)
{
    report(kCaption, message, KT_MSG_ERROR);
    KT_ReleaseICCTransform(c);
    return 0;
}

} // namespace

// Returns 1 for a usable pair; -1 and -2 are two kinds of refusal with separate messages in
// create_transform. A CMY profile may deliver CMYK, so (2, 3) gives 1, but a CMYK profile cannot
// go back to CMY, so (3, 2) gives -2.
int validity(int profile_kind, int final_kind)
{
    if (profile_kind > 6 || profile_kind < 0)
        return -1;
    if (final_kind > 6 || final_kind < 0)
        return -2;
    return kValidity[profile_kind][final_kind];
}

// Kinds 3 and 5 both carry C, M, Y and K, while kind 4 is black alone. three_channel overrides the
// kind.
int channel_count(int kind, bool three_channel)
{
    if (three_channel)
        return 3;
    switch (kind) {
    case 3:
    case 5: return 4;
    case 4: return 1;
    case 6: return 6;
    default: return 3;
    }
}

// A device link has its output space in the PCS field of the header, and its colour space field
// describes the input side.
int profile_kind_of(void* profile)
{
    cmsHPROFILE h = profile;
    if (cmsGetDeviceClass(h) == cmsSigLinkClass)
        return kind_of_space(cmsGetPCS(h));
    return kind_of_space(cmsGetColorSpace(h));
}

} // namespace colorxf

using namespace colorxf;

namespace {

int32_t create_transform(KtTransformContext* c)
{
    cms_context();   // error action "show": the private context's log handler
    if (!c)
        return 0;
    // Lets a context be set up again without leaking its old handles. It also means that a new
    // context must be zeroed before its first use.
    KT_ReleaseICCTransform(c);

    OpenedProfile in;
    if (!open_profile_source(c->input, in))
        return fail(c, "");
    // Stored before the colour space check, so that fail() closes the profile if it is not RGB.
    c->inputProfile = in.handle;
    c->inputSize = in.size;
    c->inputMemory = in.memory;
    if (cmsGetColorSpace(static_cast<cmsHPROFILE>(in.handle)) != cmsSigRgbData)
        return fail(c, "Input profile color space must be RGB");

    OpenedProfile out;
    // Without an output source one handle serves both roles, and KT_ReleaseICCTransform relies on
    // the two being equal to close it once. outputMemory stays null from the release above.
    if (c->output.kind == KT_SOURCE_NONE) {
        out.handle = in.handle;
        out.path = in.path;
        c->outputSize = 0;
    } else {
        if (!open_profile_source(c->output, out))
            return fail(c, "");
        c->outputSize = out.size;
        c->outputMemory = out.memory;
    }
    c->outputProfile = out.handle;

    c->profileKind = profile_kind_of(out.handle);
    if (c->profileKind == 0) {
        c->finalKind = 0;
        return fail(c, "Output profile color space must be CMY, CMYK or 6CLR");
    }
    // The requested final kind applies only if the flag allows it and it is set; otherwise the
    // profile's own kind is delivered.
    if ((c->flags & KT_CTX_NO_FINAL) || c->outputSettings.finalKind == 0)
        c->finalKind = c->profileKind;
    else
        c->finalKind = c->outputSettings.finalKind;
    // Must come before the validity check. An RGB profile with no requested kind starts as (1, 1)
    // and is checked as (1, 2).
    if (c->finalKind == 1)
        c->finalKind = 2;   // RGB output is always delivered as CMY
    int v = validity(c->profileKind, c->finalKind);
    if (v == -2)
        return fail(c, "invalid final output data format");
    if (v == -1)
        return fail(c, "invalid profile output format");

    profile_description(in.handle, in.path.empty() ? nullptr : in.path.c_str(), c->inputDescription);
    profile_description(out.handle, out.path.empty() ? nullptr : out.path.c_str(), c->outputDescription);

    // Every slot uses relative colorimetric. The pipeline is evaluated as
    // it stands (no optimisation): the table is sampled from it only 4913
    // times, and the exact values matter more than speed.
    cmsContext ctx = static_cast<cmsContext>(cms_context());
    cmsUInt32Number fmt = output_format(c->profileKind);
    cmsHTRANSFORM xf;
    // A device link already holds the whole conversion, so it is passed alone, with no second
    // profile.
    if (cmsGetDeviceClass(static_cast<cmsHPROFILE>(out.handle)) == cmsSigLinkClass)
        xf = cmsCreateTransformTHR(ctx, out.handle, TYPE_RGB_16, nullptr, fmt, INTENT_RELATIVE_COLORIMETRIC,
                                   cmsFLAGS_NOOPTIMIZE);
    else
        xf = cmsCreateTransformTHR(ctx, in.handle, TYPE_RGB_16, out.handle, fmt, INTENT_RELATIVE_COLORIMETRIC,
                                   cmsFLAGS_NOOPTIMIZE);
    if (!xf)
        return fail(c, "");
    c->transform = xf;
    return 1;
}

int32_t get_profile_info(const KtProfileSource* source, KtProfileInfo* info);
void do_transform(KtTransformContext* c, const uint16_t input[3], uint16_t output[6]);
void finish_output(const KtTransformContext* c, uint16_t output[6]);

} // namespace

namespace colorxf {

// The same conversion as KT_DoICCTransform for many colours in one call
// into Little CMS: the per-call work of the transform is paid once.
void icc_transform_many(KtTransformContext* c, const uint16_t* rgb, uint16_t* out, size_t n)
{
    auto xf = static_cast<cmsHTRANSFORM>(c->transform);
    // Taken from the transform itself, because Little CMS packs its output with this many values
    // per colour, while the caller's array has a fixed stride of six.
    const size_t channels = T_CHANNELS(cmsGetTransformOutputFormat(xf));
    std::vector<uint16_t> converted(n * channels);
    cmsDoTransform(xf, rgb, converted.data(), static_cast<cmsUInt32Number>(n));
    for (size_t i = 0; i < n; ++i) {
        uint16_t* o = out + 6 * i;
        // Unused channels are set to 0. With four channels, colour 1 is read from converted[4] to
        // [7] and written to out[6] to [9], with out[10] and out[11] zero. For CMY this also gives
        // finish_output a defined K, which black generation of kind 5 may leave as it is.
        for (size_t k = 0; k < 6; ++k)
            o[k] = k < channels ? converted[i * channels + k] : 0;
        finish_output(c, o);
    }
}

} // namespace colorxf

extern "C" KT_API int32_t KT_CreateICCTransform(KtTransformContext* c)
{
    return guarded("KT_CreateICCTransform", 0, [&] {
        try {
            return create_transform(c);
        } catch (...) {
            // Rethrown after the cleanup, so that guarded still sees the failure.
            KT_ReleaseICCTransform(c);   // the profiles opened so far
            throw;
        }
    });
}

extern "C" KT_API void KT_ReleaseICCTransform(KtTransformContext* c)
{
    if (!c)
        return;
    if (c->inputProfile) {
        // When both roles share one handle, the second is cleared first, or the profile would be
        // closed twice.
        if (c->outputProfile == c->inputProfile)
            c->outputProfile = nullptr;
        cmsCloseProfile(static_cast<cmsHPROFILE>(c->inputProfile));
    }
    if (c->outputProfile)
        cmsCloseProfile(static_cast<cmsHPROFILE>(c->outputProfile));
    if (c->transform)
        cmsDeleteTransform(static_cast<cmsHTRANSFORM>(c->transform));
    std::free(c->inputMemory);
    std::free(c->outputMemory);
    // Nulling the fields makes a repeated release harmless and lets the context be reused.
    c->inputProfile = c->outputProfile = c->transform = nullptr;
    c->inputMemory = c->outputMemory = nullptr;
}

extern "C" KT_API void KT_DoICCTransform(KtTransformContext* c, const uint16_t input[3], uint16_t output[6])
{
    guarded("KT_DoICCTransform", [&] { do_transform(c, input, output); });
}

extern "C" KT_API int32_t KT_GetProfileInfo(const KtProfileSource* source, KtProfileInfo* info)
{
    return guarded("KT_GetProfileInfo", 0, [&] { return get_profile_info(source, info); });
}

namespace {

// An RGB profile's output becomes CMY; CMY is turned into the requested
// final kind by black generation.
void finish_output(const KtTransformContext* c, uint16_t output[6])
{
    int kind = c->profileKind;
    // CMYK and six-channel results are final as the profile delivers them.
    if (kind != 1 && kind != 2)
        return;
    if (kind == 1) {
        // The complement is taken from 0xFFF0 and clamped at 0, so bright values do not wrap:
        // 0xFFFF gives 0, 0x8000 gives 0x7FF0 and 0 gives 0xFFF0. Black thus just reaches the
        // 0xFFF0 threshold that kind 5 tests in black_generation.
        for (int i = 0; i < 3; ++i)
            output[i] = output[i] < 0xFFF0 ? static_cast<uint16_t>(0xFFF0 - output[i]) : 0;
        kind = 2;
    }
    if (kind == c->finalKind || (c->flags & KT_CTX_NO_FINAL))
        return;
    int32_t cc = output[0], mm = output[1], yy = output[2], kk = output[3];
    // For kind 3, C, M, Y of 20000, 30000, 40000 give K = 20000 and then C = 0, M = 14392, Y =
    // 28784: the remainders are stretched over the range that K leaves.
    black_generation(c->outputSettings.finalKind, cc, mm, yy, kk);
    output[0] = static_cast<uint16_t>(cc);
    output[1] = static_cast<uint16_t>(mm);
    output[2] = static_cast<uint16_t>(yy);
    output[3] = static_cast<uint16_t>(kk);
}

void do_transform(KtTransformContext* c, const uint16_t input[3], uint16_t output[6])
{
    if (!c || !input || !output) {
        report_argument("KT_DoICCTransform", "null argument");
        return;
    }
    if (!c->transform) {
        report_argument("KT_DoICCTransform", "context holds no transform");
        return;
    }
    uint16_t in[3] = {input[0], input[1], input[2]};
    uint16_t v[8];
    // The output array is read as well as written: channels the transform does not produce keep
    // the caller's values. With a CMY result and kind 5, K is therefore whatever the caller put in
    // output[3], unless the colour is near black.
    std::memcpy(v, output, 6 * sizeof(uint16_t));
    v[6] = v[7] = 0;
    cmsDoTransform(static_cast<cmsHTRANSFORM>(c->transform), in, v, 1);
    std::memcpy(output, v, 6 * sizeof(uint16_t));
    finish_output(c, output);
}

int32_t get_profile_info(const KtProfileSource* source, KtProfileInfo* info)
{
    if (!source || !info) {
        report_argument("KT_GetProfileInfo", "null argument");
        return 0;
    }
    cms_context();
    OpenedProfile p;
    if (!open_profile_source(*source, p))
        return 0;
    cmsHPROFILE h = static_cast<cmsHPROFILE>(p.handle);
    try {
        profile_description(h, p.path.empty() ? nullptr : p.path.c_str(), info->description);
    } catch (...) {
        // The opened profile is not closed by a destructor, so it is closed by hand here and again
        // on the normal path.
        close_opened(p);
        throw;
    }
    info->size = p.size;
    // These codes are wider than the profile kinds: gray has its own code 7, and an unknown space
    // is -1 instead of 0.
    switch (static_cast<uint32_t>(cmsGetColorSpace(h))) {
    case cmsSigRgbData: info->colorSpace = 1; break;
    case cmsSigCmyData: info->colorSpace = 2; break;
    case cmsSigCmykData: info->colorSpace = 3; break;
    case 0x36434C52u: info->colorSpace = 6; break;
    case cmsSigGrayData: info->colorSpace = 7; break;
    default: info->colorSpace = -1; break;
    }
    // The codes differ from the Little CMS intent numbers, where perceptual is 0; here 0 is kept
    // for an unknown intent.
    switch (cmsGetHeaderRenderingIntent(h)) {
    case INTENT_PERCEPTUAL: info->headerIntent = 2; break;
    case INTENT_RELATIVE_COLORIMETRIC: info->headerIntent = 3; break;
    case INTENT_SATURATION: info->headerIntent = 1; break;
    case INTENT_ABSOLUTE_COLORIMETRIC: info->headerIntent = 4; break;
    default: info->headerIntent = 0; break;
    }
    // Support is asked for the output direction, from the connection space to the device.
    info->saturationSupported = cmsIsIntentSupported(h, INTENT_SATURATION, LCMS_USED_AS_OUTPUT) ? 1 : 0;
    info->perceptualSupported = cmsIsIntentSupported(h, INTENT_PERCEPTUAL, LCMS_USED_AS_OUTPUT) ? 1 : 0;
    info->relativeSupported = cmsIsIntentSupported(h, INTENT_RELATIVE_COLORIMETRIC, LCMS_USED_AS_OUTPUT) ? 1 : 0;
    info->absoluteSupported = cmsIsIntentSupported(h, INTENT_ABSOLUTE_COLORIMETRIC, LCMS_USED_AS_OUTPUT) ? 1 : 0;
    close_opened(p);
    return 1;
}

} // namespace
