// colorxf benchmark: bulk conversion of 8-bit RGB pixels against Little
// CMS's optimised 8-bit path, side by side in one run, single thread, on
// random pixels and on a smooth photo-like image; table build against Little
// CMS creating its optimised transform; cache hit against build; memcpy of
// the same buffer as the bandwidth bound. Every fast result is checked
// bit for bit against the scalar reference.
//
//   colorxf_bench [--pixels N] [--rgb PROFILE] [--cmyk PROFILE] [--quick]
#include "internal.h"

#include <lcms2.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include <unistd.h>

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

// Runs f reps times and returns the shortest single run in seconds, so a run slowed by other work
// does not count. Whatever f leaves behind is the state after its last run, which callers rely on
// for the table, the transform and the output buffers.
double seconds_of(const std::function<void()>& f, int reps)
{
    // Larger than any real run, so the first measurement replaces it; with reps at 0 it would be
    // returned as it is.
    double best = 1e30;
    for (int r = 0; r < reps; ++r) {
        auto t0 = Clock::now();
        f();
        best = std::min(best, std::chrono::duration<double>(Clock::now() - t0).count());
    }
    return best;
}

// Takes the library's messages and drops them, so they do not mix with the printed results.
void quiet(void*, const char*, const char*, uint32_t) {}

// The fixed seed gives the same pixels in every run. The mask clears the top byte, leaving
// 0x00RRGGBB.
std::vector<uint32_t> random_pixels(size_t n)
{
    std::vector<uint32_t> v(n);
    std::mt19937 rng(12345);
    for (auto& p : v)
        p = rng() & 0x00FFFFFFu;
    return v;
}

// A smooth photo-like image: low-frequency gradients and waves, with or
// without a small noise (without it, runs of equal pixels feed Little CMS's
// one-pixel cache).
std::vector<uint32_t> smooth_pixels(size_t n, bool with_noise)
{
    // Rows are 4096 pixels wide and their number is rounded up; the n check in the inner loop cuts
    // the last one short. With n = 5000, h is 2 and the second row ends after 904 pixels.
    size_t w = 4096, h = (n + w - 1) / w;
    std::vector<uint32_t> v(n);
    std::mt19937 rng(777);
    for (size_t y = 0; y < h; ++y)
        for (size_t x = 0; x < w && y * w + x < n; ++x) {
            double fx = double(x) / w, fy = double(y) / h;
            double r = 128 + 100 * std::sin(6.0 * fx + 1.0) * std::cos(3.0 * fy);
            double g = 128 + 90 * std::sin(4.0 * fy + 2.0 * fx);
            double b = 128 + 110 * std::cos(5.0 * fx * fy + 0.5);
            // The remainder 0, 1 or 2 becomes -1, 0 or +1. It is drawn once per pixel, so the
            // three channels shift together.
            double noise = with_noise ? (rng() % 3) - 1.0 : 0.0;
            auto c = [&](double d) { return uint32_t(std::clamp(int(d + noise), 0, 255)); };
            v[y * w + x] = (c(r) << 16) | (c(g) << 8) | c(b);
        }
    return v;
}

// The temporary stream is flushed and closed at the end of the statement, so the file is complete
// before it is inserted into the archive.
void write_text(const fs::path& p, const std::string& s) { std::ofstream(p) << s; }

// An archive beside this executable (the module here is the executable, the
// library being linked statically): entries 0..2 profiles, 40..43 LUTs.
bool make_archive(const std::string& rgb, const std::string& cmyk, const fs::path& work)
{
    std::string arc = colorxf::archive_path();
    // An archive left by an earlier run must not add to this one; a file that does not exist is no
    // error here.
    fs::remove(arc);
    KtArchive a{};
    if (KT_InitICCArcHeader(&a, 0) != 1)
        return false;
    auto insert = [&](const fs::path& file) { return KT_MoveICCEntry(&a, 999, 0, (void*)file.c_str()) == 1; };
    fs::copy_file(rgb, work / "input.icc", fs::copy_options::overwrite_existing);
    fs::copy_file(cmyk, work / "output.icc", fs::copy_options::overwrite_existing);
    // Insertion order matters: the output profile goes in twice, to take up both entry 1 and entry
    // 2.
    if (!insert(work / "input.icc") || !insert(work / "output.icc") || !insert(work / "output.icc"))
        return false;
    // These 37 fillers take up entries 3 to 39, so that the first LUT lands on entry 40.
    for (int i = 3; i < 40; ++i) {
        fs::path f = work / ("dummy" + std::to_string(i) + ".bin");
        write_text(f, "x");
        if (!insert(f))
            return false;
    }
    for (int i = 40; i < 44; ++i) {
        std::string s;
        // One decimal value per line. Entry 40 multiplies by 140/140 and is the identity; entry 43
        // multiplies by 143/140, so 100 becomes 102 and inputs from 250 up end at 255.
        for (int v = 0; v < 256; ++v)
            s += std::to_string(std::min(255, v * (100 + i) / 140)) + "\n";
        fs::path f = work / ("ink" + std::to_string(i) + ".256");
        write_text(f, s);
        if (!insert(f))
            return false;
    }
    // 3 profiles, 37 fillers and 4 LUTs make 44; another count would mean the entries are not at
    // the positions planned above.
    return a.header.count == 44;
}

struct Row {
    std::string name;
    double mpx;
};

} // namespace

int main(int argc, char** argv)
{
    size_t pixels = 16u << 20;
    std::string rgb = "/usr/share/color/icc/colord/sRGB.icc";
    std::string cmyk = "/usr/share/color/icc/ghostscript/default_cmyk.icc";
    int reps = 5;
    // Options apply in order, so --quick replaces an earlier --pixels and a later --pixels
    // replaces the count set by --quick. Unknown words, and an option whose value is missing, are
    // passed over silently.
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--pixels" && i + 1 < argc)
            pixels = std::strtoull(argv[++i], nullptr, 10);
        else if (a == "--rgb" && i + 1 < argc)
            rgb = argv[++i];
        else if (a == "--cmyk" && i + 1 < argc)
            cmyk = argv[++i];
        else if (a == "--quick") {
            pixels = 1u << 20;
            reps = 2;
        }
    }
    KT_SetMessageHandler(quiet, nullptr);
    fs::path work = fs::temp_directory_path() / ("colorxf_bench." + std::to_string(getpid()));
    fs::create_directories(work);
    // Temporary files that follow TMPDIR now land in the work directory and go away with it at the
    // end. The work path itself was taken from the old setting.
    setenv("TMPDIR", work.c_str(), 1);

    std::printf("colorxf benchmark: %zu pixels, single thread, best of %d; AVX2 %s\n", pixels, reps,
                colorxf::have_avx2() ? "yes" : "no");
    std::printf("profiles: %s -> %s\n\n", rgb.c_str(), cmyk.c_str());

    // ---- table build ----
    KtTransformContext ctx{};
    ctx.input.kind = 0;
    std::snprintf(ctx.input.u.path, sizeof ctx.input.u.path, "%s", rgb.c_str());
    ctx.output.kind = 0;
    std::snprintf(ctx.output.u.path, sizeof ctx.output.u.path, "%s", cmyk.c_str());
    ctx.outputSettings.finalKind = 3;
    // With the cache on, the repetitions after the first could be hits, and the best time would
    // then be that of a hit instead of a build.
    KT_EnableTransformTableCache(0);
    KtTable* table = nullptr;
    // Each repetition releases the table of the one before, so just the last table stays alive;
    // the bulk runs below use it.
    double t_build = seconds_of([&] {
        KT_ReleaseTransformTable(table);
        table = KT_CreateTransformTable(&ctx, nullptr);
    }, 10);
    if (!table) {
        std::fprintf(stderr, "table build failed\n");
        return 1;
    }
    cmsHPROFILE hin = cmsOpenProfileFromFile(rgb.c_str(), "r");
    cmsHPROFILE hout = cmsOpenProfileFromFile(cmyk.c_str(), "r");
    cmsHTRANSFORM xf = nullptr;
    // The profiles are opened beforehand, so the time covers creating the transform and deleting
    // the previous one. The last transform is kept for the pixel runs.
    double t_lcms_create = seconds_of([&] {
        if (xf)
            cmsDeleteTransform(xf);
        // On a little-endian machine a 0x00RRGGBB pixel lies in memory as B, G, R, 0, which is
        // what TYPE_BGRA_8 reads.
        xf = cmsCreateTransform(hin, TYPE_BGRA_8, hout, TYPE_CMYK_8, INTENT_RELATIVE_COLORIMETRIC, 0);
    }, 10);
    KT_EnableTransformTableCache(1);
    KtTable* cached = KT_CreateTransformTable(&ctx, nullptr);   // stores
    KT_ReleaseTransformTable(cached);
    double t_hit = seconds_of([&] {
        cached = KT_CreateTransformTable(&ctx, nullptr);
        KT_ReleaseTransformTable(cached);
    }, 10);
    std::printf("table build (4913 nodes in one call, no precalc.):    %8.3f ms\n", t_build * 1e3);
    std::printf("Little CMS optimised transform creation:              %8.3f ms  (build/lcms %.2fx, goal <= 0.50x)\n",
                t_lcms_create * 1e3, t_build / t_lcms_create);
    std::printf("table cache hit:                                      %8.3f ms  (build/hit %.1fx)\n\n",
                t_hit * 1e3, t_build / t_hit);

    // ---- KTBB_ set-up, mode 3 ----
    bool have_bb = make_archive(rgb, cmyk, work);
    KtBulkSetup bb{};
    bb.mode = 3;
    bb.cache = 0;
    bb.brightness = bb.contrast = bb.saturation = bb.red = bb.green = bb.blue = bb.midtone = 50;
    // If the archive or these tables cannot be made, the KTBB rows are left out; this does not
    // count as a failure.
    have_bb = have_bb && KTBB_CreateTransformTables(&bb) == 1;

    int failures = 0;
    for (int image = 0; image < 3; ++image) {
        const char* labels[] = {"random", "smooth (with +-1 noise)", "smooth (no noise)"};
        const char* label = labels[image];
        std::vector<uint32_t> in = image == 0 ? random_pixels(pixels) : smooth_pixels(pixels, image == 1);
        std::vector<uint32_t> out(pixels), ref(pixels), work_px(pixels);
        std::vector<uint8_t> lcms_out(pixels * 4);
        std::vector<Row> rows;
        double t;

        t = seconds_of([&] { cmsDoTransform(xf, in.data(), lcms_out.data(), (cmsUInt32Number)pixels); }, reps);
        // Millions of pixels per second, and the divisor for every ratio of this image: 16,777,216
        // pixels in 0.1 s give 167.8.
        const double lcms = pixels / t / 1e6;
        rows.push_back({"Little CMS cmsDoTransform BGRA_8 -> CMYK_8", lcms});

        t = seconds_of([&] { std::memcpy(out.data(), in.data(), pixels * 4); }, reps);
        rows.push_back({"memcpy of the same buffer (bandwidth bound)", pixels / t / 1e6});

        // The scalar result goes to ref, which the other implementations are compared with, so
        // this run has to come first.
        colorxf::set_bulk_implementation(1);
        t = seconds_of([&] { KT_DoTransformTableBulk(table, in.data(), (uint8_t*)ref.data(), (int32_t)pixels); }, reps);
        rows.push_back({"KT_DoTransformTableBulk scalar reference", pixels / t / 1e6});

        colorxf::set_bulk_implementation(2);
        t = seconds_of([&] { KT_DoTransformTableBulk(table, in.data(), (uint8_t*)out.data(), (int32_t)pixels); }, reps);
        rows.push_back({"KT_DoTransformTableBulk portable branch-free", pixels / t / 1e6});
        if (out != ref) {
            std::printf("MISMATCH portable vs reference (%s)\n", label);
            ++failures;
        }
        colorxf::set_bulk_implementation(0);
        t = seconds_of([&] { KT_DoTransformTableBulk(table, in.data(), (uint8_t*)out.data(), (int32_t)pixels); }, reps);
        const double fast = pixels / t / 1e6;
        rows.push_back({colorxf::have_avx2() ? "KT_DoTransformTableBulk fast (AVX2)" : "KT_DoTransformTableBulk fast", fast});
        if (out != ref) {
            std::printf("MISMATCH fast vs reference (%s)\n", label);
            ++failures;
        }
        double bbfast = 0;
        if (have_bb) {
            colorxf::set_bulk_implementation(1);
            // KTBB_ConvertBulk works in place, so the reference starts from its own copy and the
            // input stays intact.
            std::vector<uint32_t> bref = in;
            KTBB_ConvertBulk(&bb, bref.data(), (int32_t)pixels);
            colorxf::set_bulk_implementation(0);
            // Each repetition has to restore the input first, or it would convert pixels that are
            // already converted.
            t = seconds_of([&] {
                std::memcpy(work_px.data(), in.data(), pixels * 4);
                KTBB_ConvertBulk(&bb, work_px.data(), (int32_t)pixels);
            }, reps);
            // the copy back into the buffer is part of each repetition; subtract it
            double tcopy = seconds_of([&] { std::memcpy(work_px.data(), in.data(), pixels * 4); }, reps);
            // The copy timing left plain input in work_px, so one more untimed conversion is
            // needed before the comparison.
            std::memcpy(work_px.data(), in.data(), pixels * 4);
            KTBB_ConvertBulk(&bb, work_px.data(), (int32_t)pixels);
            // Timing jitter can make the difference zero or negative; the floor keeps the division
            // valid.
            bbfast = pixels / std::max(1e-9, t - tcopy) / 1e6;
            rows.push_back({"KTBB_ConvertBulk mode 3 (with 4 ink LUTs)", bbfast});
            if (work_px != bref) {
                std::printf("MISMATCH KTBB_ConvertBulk fast vs reference (%s)\n", label);
                ++failures;
            }
        }
        // The same comparison on the first pixels only, which stay in the
        // cache, many short rounds: on a machine busy with other work, the
        // large buffer measures the shared memory more than either converter.
        const size_t few = std::min<size_t>(pixels, 65536);
        double t_few_lcms = 1e30, t_few_fast = 1e30;
        // The two sides take turns, so a busy spell is less likely to hit just one. Implementation
        // 0 is still selected here. The differing repetition counts do not distort the ratio,
        // since seconds_of returns the time of a single call.
        for (int round = 0; round < 4; ++round) {
            t_few_lcms = std::min(t_few_lcms, seconds_of([&] {
                cmsDoTransform(xf, in.data(), lcms_out.data(), (cmsUInt32Number)few);
            }, 10 * reps));
            t_few_fast = std::min(t_few_fast, seconds_of([&] {
                KT_DoTransformTableBulk(table, in.data(), (uint8_t*)out.data(), (int32_t)few);
            }, 50 * reps));
        }
        std::printf("%s pixels (%zu):\n", label, pixels);
        for (const Row& r : rows)
            std::printf("  %-46s %9.1f Mpixel/s  %6.2fx Little CMS\n", r.name.c_str(), r.mpx, r.mpx / lcms);
        std::printf("  in cache (first %zu pixels): Little CMS %.1f, fast %.1f Mpixel/s -> %.2fx\n", few,
                    few / t_few_lcms / 1e6, few / t_few_fast / 1e6, t_few_lcms / t_few_fast);
        const int goal = image == 0 ? 20 : 6;
        // The verdict uses the large-buffer figures, not the in-cache ones, and a missed goal does
        // not change the exit status. Without the KTBB tables the last ratio prints as 0.00x.
        std::printf("  goal: fast >= %dx Little CMS -> %s (%.2fx); KTBB mode 3 %.2fx\n\n", goal,
                    fast / lcms >= goal ? "met" : "NOT met", fast / lcms, bbfast / lcms);
    }
    KTBB_ReleaseTransformTables(&bb);
    KT_ReleaseTransformTable(table);
    cmsDeleteTransform(xf);
    cmsCloseProfile(hin);
    cmsCloseProfile(hout);
    // With an error code these removals do not throw, so a failed clean-up cannot hide the result.
    // The archive lies beside the executable, outside the work directory, and needs its own
    // removal.
    std::error_code ec;
    fs::remove_all(work, ec);
    fs::remove(colorxf::archive_path(), ec);
    std::printf("bit-identical to the scalar reference: %s\n", failures ? "NO" : "yes");
    return failures ? 1 : 0;
}
