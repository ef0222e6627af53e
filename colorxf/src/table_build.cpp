// Building a 17x17x17 interpolation table from the pipeline and releasing
// it.
#include "internal.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace colorxf {

std::mutex& table_lock()
{
    static std::mutex m;
    return m;
}

KtTable* allocate_table(int channels)
{
    size_t bytes = KT_TABLE_BYTES(channels);
    auto* t = static_cast<KtTable*>(std::calloc(1, bytes));   // spare bytes stay zero
    if (t)
        t->channels = channels;
    return t;
}

} // namespace colorxf

using namespace colorxf;

namespace {

constexpr const char* kInitCaption = "Color Conversion Initializtion Error";

void sample(KtTransformContext* context, const KtAdjustments* adjustments, KtTable* table)
{
    const int channels = table->channels;
    int16_t* planes[6];
    for (int c = 0; c < channels; ++c)
        planes[c] = table_plane(table, c);
    for (int z = 0; z < 17; ++z)
        for (int y = 0; y < 17; ++y)
            for (int x = 0; x < 17; ++x) {
                const uint8_t in[3] = {static_cast<uint8_t>(x * 16 < 255 ? x * 16 : 255),
                                       static_cast<uint8_t>(y * 16 < 255 ? y * 16 : 255),
                                       static_cast<uint8_t>(z * 16 < 255 ? z * 16 : 255)};
                int32_t v[6];
                gen_transform(context, adjustments, in, v);
                const int node = x + 17 * y + 289 * z;
                if (channels == 1) {
                    planes[0][node] = static_cast<int16_t>(v[3] >> 2);   // trunc(K / 256 * 64)
                } else {
                    for (int c = 0; c < channels; ++c) {
                        int32_t e = v[c] >> 2;
                        planes[c][node] = static_cast<int16_t>(e > 0x7FFF ? 0x7FFF : e);
                    }
                }
            }
}

KtTable* create_table(KtTransformContext* context, const KtAdjustments* adjustments)
{
    if (context && context->input.kind == KT_SOURCE_NONE && context->output.kind == KT_SOURCE_NONE)
        return nullptr;
    const bool use_cache = cache_enabled() && !(adjustments && (adjustments->flags & KT_ADJ_NO_CACHE)) &&
                           !(context && (context->flags & KT_CTX_NO_CACHE));
    if (use_cache) {
        if (KtTable* hit = cache_lookup(context, adjustments))
            return hit;
    }

    int channels = 3;
    if (context) {
        if (!KT_CreateICCTransform(context))
            return nullptr;
        channels = channel_count(context->outputSettings.finalKind, (context->flags & KT_CTX_NO_FINAL) != 0);
    } else if (adjustments) {
        const int kind = adjustments->outputSettings.finalKind;
        const bool three = (adjustments->flags & KT_ADJ_NO_BLACK) != 0;
        if (!three && validity(2, kind) != 1) {
            report(kInitCaption, "incorrect output format for color separation", KT_MSG_ERROR);
            return nullptr;
        }
        channels = channel_count(kind, three);
    }

    KtTable* table = allocate_table(channels);
    if (!table) {
        char text[96];
        std::snprintf(text, sizeof text, "Could not allocate interpolation tables %d bytes",
                      static_cast<int>(KT_TABLE_BYTES(channels)));
        report(kInitCaption, text, KT_MSG_ERROR);
        KT_ReleaseICCTransform(context);
        return nullptr;
    }
    {
        std::lock_guard<std::mutex> lock(table_lock());
        sample(context, adjustments, table);
    }
    if (context)
        KT_ReleaseICCTransform(context);
    {
        // The switch is read and the file written under the lock that
        // disabling takes, so no store lands after a disable cleaned up.
        std::lock_guard<std::mutex> lock(table_lock());
        if (cache_enabled())
            cache_store(context, adjustments, table);
    }
    return table;
}

} // namespace

extern "C" KT_API KtTable* KT_CreateTransformTable(KtTransformContext* context, const KtAdjustments* adjustments)
{
    return guarded("KT_CreateTransformTable", static_cast<KtTable*>(nullptr),
                   [&] { return create_table(context, adjustments); });
}

extern "C" KT_API void KT_ReleaseTransformTable(KtTable* table) { std::free(table); }
