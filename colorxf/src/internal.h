// Internal declarations shared by the sources of libcolorxf (not installed).
#pragma once

#include "colorxf.h"

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#define KT_INTERNAL

namespace colorxf {

// ---- numeric helpers -------------------------------------------------------

// Conversion of a double to int32 with the x86 (cvttsd2si) result for NaN
// and out-of-range values: 0x80000000. Keeps odd inputs deterministic.
inline int32_t trunc_i32(double d)
{
    if (!(d > -2147483649.0 && d < 2147483648.0))
        return INT32_MIN;
    return static_cast<int32_t>(d);
}
inline int64_t clamp64(int64_t v, int64_t lo, int64_t hi) { return v < lo ? lo : (v > hi ? hi : v); }
inline int32_t clamp16(int64_t v) { return static_cast<int32_t>(clamp64(v, 0, 65535)); }

// ---- messages (message.cpp) -------------------------------------------------
void report(const char* caption, const std::string& text, uint32_t kind);
void report_debug(const std::string& text);
void report_argument(const char* function, const char* what);
// Delivers one report without allocating (also from Little CMS's error
// callback: no exception may pass through the engine's C frames).
void deliver(const char* caption, const char* text, uint32_t kind) noexcept;
// Reports a failure of an export without allocating.
void report_failure(const char* function, const char* what) noexcept;

// Runs the body of an export. No exception leaves the module: one that
// escapes the body (in practice std::bad_alloc) becomes a report and the
// export's failure result.
template <class R, class F>
R guarded(const char* function, R failure, F&& body) noexcept
{
    try {
        return body();
    } catch (const std::bad_alloc&) {
        report_failure(function, "out of memory");
    } catch (...) {
        report_failure(function, "internal error");
    }
    return failure;
}
template <class F>
void guarded(const char* function, F&& body) noexcept
{
    guarded(function, 0, [&] {
        body();
        return 0;
    });
}

// ---- Little CMS bridge (lcms_bridge.cpp) ------------------------------------
void* cms_context();   // the module's private cmsContext (error handler installed)
// The "product name" and "product info" texts of a profile; path is the file
// the profile was opened from, or null when it came from memory.
KT_INTERNAL std::string product_name(void* profile);
KT_INTERNAL std::string product_info(void* profile, const char* path);
KT_INTERNAL std::string identify_white_point(double X, double Y, double Z);
// Joins name and info, applies the CR/LF rule and writes a 256-byte field.
KT_INTERNAL void write_description(const std::string& name, const std::string& info, char out[256]);
void profile_description(void* profile, const char* path, char out[256]);

// ---- profile sources (profile_source.cpp) -----------------------------------
struct OpenedProfile {
    void* handle = nullptr;
    int32_t size = 0;
    void* memory = nullptr;
    std::string path;        // file path for product info, empty for memory
};
bool open_profile_source(const KtProfileSource& source, OpenedProfile& out);
// Opens a profile from a malloc block (takes ownership of the block).
KT_INTERNAL bool open_profile_block(void* block, int32_t size, OpenedProfile& out);
void close_opened(OpenedProfile& p);

// ---- ICC transforms (icc_transform.cpp) -------------------------------------
KT_INTERNAL int validity(int profile_kind, int final_kind);   // 1, -1, -2
KT_INTERNAL int channel_count(int kind, bool three_channel);
int profile_kind_of(void* profile);   // 0 when not CMY/CMYK/6CLR/RGB
// Converts n colours (three 16-bit values each) through the context's ICC
// transform into six 16-bit values each, exactly as KT_DoICCTransform does
// one by one (the context holds a transform).
void icc_transform_many(KtTransformContext* context, const uint16_t* rgb, uint16_t* out, size_t n);

// ---- black generation (black_generation.cpp) --------------------------------
// C, M, Y, K on a 0..65535 scale; kinds 3, 4, 5 as KT_DoICCTransform defines them, others no-op.
KT_INTERNAL void black_generation(int32_t kind, int32_t& c, int32_t& m, int32_t& y, int32_t& k);

// ---- adjustments (adjustments.cpp) ------------------------------------------
extern const int32_t kOffsetTable[101];
inline int32_t offset_t(int64_t i) { return kOffsetTable[clamp64(i, 0, 100)]; }
KT_INTERNAL KtAdjustments rescale_adjustments(const KtAdjustments& a);
KT_INTERNAL void apply_contrast_brightness_saturation(const KtAdjustments& scaled, int32_t rgb[3]);
KT_INTERNAL void apply_rgb_balance(const KtAdjustments& scaled, int32_t rgb[3]);
KT_INTERNAL void apply_midtone(int32_t midtone, int32_t rgb[3]);
KT_INTERNAL void apply_tone_curve(const KtAdjustments& a, int32_t rgb[3]);

// ---- pipeline (pipeline.cpp) -------------------------------------------------
// Its steps, for callers that convert many colours at once: the input bytes
// on the 16-bit scale with the adjustments applied; the simple inversion (and
// black generation) used without an ICC transform; the cyan/magenta/yellow
// balance and the clamp applied to the converted inks.
KT_INTERNAL void adjusted_rgb(const KtAdjustments* adjustments, const uint8_t rgb[3], int32_t out[3]);
KT_INTERNAL void invert_rgb(const KtAdjustments* adjustments, const int32_t rgb[3], int32_t inks[6]);
KT_INTERNAL void finished_inks(const KtAdjustments* adjustments, const int32_t converted[6], int32_t out[6]);
// The whole pipeline for one colour; out[] are clamped 16-bit values.
KT_INTERNAL void gen_transform(KtTransformContext* context, const KtAdjustments* adjustments,
                               const uint8_t rgb[3], int32_t out[6]);

// ---- tables (table_build.cpp) -----------------------------------------------
std::mutex& table_lock();
KtTable* allocate_table(int channels);
inline bool table_channels_valid(int32_t c) { return c == 1 || c == 3 || c == 4 || c == 6; }
inline const int16_t* table_plane(const KtTable* t, int c)
{
    return reinterpret_cast<const int16_t*>(reinterpret_cast<const uint8_t*>(t) + 4) + c * KT_TABLE_NODES;
}
inline int16_t* table_plane(KtTable* t, int c)
{
    return reinterpret_cast<int16_t*>(reinterpret_cast<uint8_t*>(t) + 4) + c * KT_TABLE_NODES;
}

// ---- interpolation (interp_*.cpp) -------------------------------------------
// The exact scalar interpolation (walk order with branches).
KT_INTERNAL int interpolate_reference(const int16_t* plane, uint8_t i0, uint8_t i1, uint8_t i2);
// One pixel 0xTTRRGGBB -> packed Y | M<<8 | C<<16 | K<<24 (reference).
KT_INTERNAL uint32_t convert_pixel_reference(const KtTable* table, uint32_t px);
// Scalar reference for the bulk output: 4 bytes Y, M, C, K per pixel.
KT_INTERNAL void bulk_reference(const KtTable* table, const uint32_t* in, uint8_t* out, size_t n);
// Interleaved form of a table for the fast paths: per node the int16 values
// Y, M, C, K (missing channels zero, a one-channel table puts K last).
struct alignas(64) InterleavedTable {
    int16_t node[KT_TABLE_NODES][4];
};
KT_INTERNAL void interleave_table(const KtTable* table, InterleavedTable& out);
// Portable branch-free fast path (precomputed per-byte index/weight tables).
KT_INTERNAL void bulk_portable(const InterleavedTable& t, const uint32_t* in, uint32_t* out, size_t n);
// AVX2 fast path; only call when have_avx2().
KT_INTERNAL void bulk_avx2(const InterleavedTable& t, const uint32_t* in, uint32_t* out, size_t n);
KT_INTERNAL bool have_avx2();
// The fastest available kernel on a prepared interleaved table.
KT_INTERNAL void bulk_kernel(const InterleavedTable& t, const uint32_t* in, uint32_t* out, size_t n);
// Picks the fastest exact path. out holds n packed pixels (Y | M<<8 | C<<16 | K<<24).
KT_INTERNAL void bulk_convert_fast(const KtTable* table, const uint32_t* in, uint32_t* out, size_t n);
// Implementation switch for tests and the benchmark: 0 auto, 1 reference, 2 portable, 3 avx2.
KT_INTERNAL void set_bulk_implementation(int which);
KT_INTERNAL int bulk_implementation();

// ---- bulk set-up conversion (bulk_convert.cpp) ---------------------------------
struct BulkView {
    int32_t mode;
    const KtTable* t0;
    const KtTable* t1;
    const uint8_t* gray;      // slot 0 (KTBB_) or slot 5 (KTBB2_)
    const uint8_t* ink[4];    // output LUTs C, M, Y, K (slots 1..4)
};
// The scalar reference of the bulk conversion (modes 1..4), reusing the
// previous result per pixel class.
KT_INTERNAL void bulk_modes_reference(const BulkView& v, uint32_t* px, size_t n);
// The fast path; bit-identical to the reference.
KT_INTERNAL void bulk_modes_fast(const BulkView& v, uint32_t* px, size_t n);

// ---- gray LUTs (gray_lut.cpp) -------------------------------------------------
// pos(v) for v = 0..255 from the adjustments (which are modified: flags 0x4C,
// saturation 50).
KT_INTERNAL void tone_positions(KtAdjustments& adjustments, uint8_t pos[256]);

// ---- files (module_files.cpp) ------------------------------------------------
KT_INTERNAL std::string module_path();
KT_INTERNAL std::string archive_path();
std::string replace_extension(const std::string& path, const char* ext_without_dot);
KT_INTERNAL std::string cache_directory();   // empty when none is usable
KT_INTERNAL std::string cache_file_path(int slot);
uint32_t file_stamp(const std::string& path);   // low 32 bits of the FILETIME
uint32_t module_stamp();    // taken once per process
uint32_t archive_stamp();   // taken once per process

// ---- table cache (table_cache.cpp) ------------------------------------------
bool cache_enabled();
// Lookup and store never throw: when memory runs out the cache is skipped.
KtTable* cache_lookup(KtTransformContext* context, const KtAdjustments* adjustments) noexcept;
// Called with the table lock held.
void cache_store(const KtTransformContext* context, const KtAdjustments* adjustments, const KtTable* table) noexcept;

// ---- archive (archive.cpp) -------------------------------------------------------
KT_INTERNAL int entry_kind(std::string_view name);   // 0..4 by name
KT_INTERNAL std::string archive_entry_name(const std::string& name);   // 46/47 rule

// ---- text formats (text_formats.cpp) ---------------------------------------------
// Parses the text of kind 1..4 into its binary form; false on failure.
KT_INTERNAL bool parse_text(int kind, const uint8_t* text, size_t size, std::vector<uint8_t>& out);
// Formats the binary form of kind 1..4 as text; false when the binary form
// is inconsistent.
KT_INTERNAL bool format_text(int kind, const uint8_t* data, size_t size, std::string& out);

} // namespace colorxf
