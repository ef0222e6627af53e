// Building a 17x17x17 interpolation table from the pipeline and releasing
// it.
#include "internal.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace colorxf {

// One lock serves sampling, storing and disabling the cache. It is not recursive, so code that
// holds it must not call anything that takes it again.
std::mutex& table_lock()
{
    static std::mutex m;
    return m;
}

// Returns null when memory runs out. The block comes from calloc, so it must go back through free,
// as KT_ReleaseTransformTable does.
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

// Seventeen nodes span 0..255 in steps of 16. The last would be 256, which does not fit a byte, so
// it becomes 255: 0, 16, ... 240, 255.
uint8_t node_level(int k) { return static_cast<uint8_t>(k * 16 < 255 ? k * 16 : 255); }

// Stores one node: entries are ink levels x 64 (the 16-bit value >> 2).
void store_node(KtTable* table, int node, const int32_t v[6])
{
    // A one-channel table holds black, which is ink 3 and not ink 0.
    if (table->channels == 1) {
        table_plane(table, 0)[node] = static_cast<int16_t>(v[3] >> 2);
        return;
    }
    for (int c = 0; c < table->channels; ++c) {
        // Full scale 65535 gives 16383, well inside int16_t; the cap below stops a larger value
        // from turning negative in the cast.
        const int32_t e = v[c] >> 2;
        table_plane(table, c)[node] = static_cast<int16_t>(e > 0x7FFF ? 0x7FFF : e);
    }
}

// With an ICC transform the grid goes through it in one call: the
// adjustments first for every node, then the conversion, then the finish.
void sample_icc(KtTransformContext* context, const KtAdjustments* adjustments, KtTable* table)
{
    std::vector<uint16_t> rgb(3 * KT_TABLE_NODES), inks(6 * KT_TABLE_NODES);
    for (int node = 0; node < KT_TABLE_NODES; ++node) {
        // The first component varies fastest: node = a + 17 * b + 289 * c. Node 307 is 1 + 17 +
        // 289, so all three levels are 16. The loop in sample must use the same order.
        const uint8_t in[3] = {node_level(node % 17), node_level(node / 17 % 17), node_level(node / 289)};
        int32_t adjusted[3];
        adjusted_rgb(adjustments, in, adjusted);
        for (int k = 0; k < 3; ++k)
            rgb[3 * node + k] = static_cast<uint16_t>(adjusted[k]);
    }
    icc_transform_many(context, rgb.data(), inks.data(), KT_TABLE_NODES);
    for (int node = 0; node < KT_TABLE_NODES; ++node) {
        int32_t converted[6], v[6];
        for (int k = 0; k < 6; ++k)
            converted[k] = inks[6 * node + k];
        finished_inks(adjustments, converted, v);
        store_node(table, node, v);
    }
}

void sample(KtTransformContext* context, const KtAdjustments* adjustments, KtTable* table)
{
    // Without a transform each node takes the whole single-colour path, which then uses the simple
    // inversion.
    if (context && context->transform) {
        sample_icc(context, adjustments, table);
        return;
    }
    for (int node = 0; node < KT_TABLE_NODES; ++node) {
        const uint8_t in[3] = {node_level(node % 17), node_level(node / 17 % 17), node_level(node / 289)};
        int32_t v[6];
        gen_transform(context, adjustments, in, v);
        store_node(table, node, v);
    }
}

KtTable* create_table(KtTransformContext* context, const KtAdjustments* adjustments)
{
    // A context that names neither an input nor an output has nothing to convert; the caller gets
    // null without a report from here.
    if (context && context->input.kind == KT_SOURCE_NONE && context->output.kind == KT_SOURCE_NONE)
        return nullptr;
    // The lookup needs the global switch on and neither the adjustments nor the context asking to
    // go without the cache.
    const bool use_cache = cache_enabled() && !(adjustments && (adjustments->flags & KT_ADJ_NO_CACHE)) &&
                           !(context && (context->flags & KT_CTX_NO_CACHE));
    if (use_cache) {
        // A hit returns before any profile is opened; cache_lookup has then filled in the
        // context's descriptions and kinds.
        if (KtTable* hit = cache_lookup(context, adjustments))
            return hit;
    }

    int channels = 3;
    if (context) {
        if (!KT_CreateICCTransform(context))
            return nullptr;
        // With a context its own output settings decide the channel count; those in the
        // adjustments count only when there is no context.
        channels = channel_count(context->outputSettings.finalKind, (context->flags & KT_CTX_NO_FINAL) != 0);
    } else if (adjustments) {
        const int kind = adjustments->outputSettings.finalKind;
        const bool three = (adjustments->flags & KT_ADJ_NO_BLACK) != 0;
        // The output kind is checked only when black is to be generated; with KT_ADJ_NO_BLACK the
        // check is skipped.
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
    try {
        // Held for the whole sampling, so tables are sampled one at a time. The guard ends with
        // the try block, before the handler runs and before the store below locks the same mutex
        // again.
        std::lock_guard<std::mutex> lock(table_lock());
        sample(context, adjustments, table);
    } catch (...) {   // out of memory: neither the table nor the transform stays behind
        KT_ReleaseTransformTable(table);
        KT_ReleaseICCTransform(context);
        throw;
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

// Tables come from calloc when built and from malloc when read from the cache, so free fits both;
// null is accepted.
extern "C" KT_API void KT_ReleaseTransformTable(KtTable* table) { std::free(table); }
